// SPDX-License-Identifier: MIT
// Byte vectors held by value; storage comes from the xsys allocator.
#include "xstd.h"
#include "xsys_internal.h"

extern "C" {

// Empties, releases and reads a byte vector record that the caller owns. Construct comes first and
// frees nothing, since it overwrites data unread; destruct frees data and empties the record, so
// no stale pointer remains.
int32_t xstd_vector8_construct(xstd_vector8* vector, int32_t flags) {
    XSYS_FAULT_POINT();
    if (vector == nullptr || flags != 0) return XSTD_E_INVALIDARG;
    *vector = xstd_vector8{nullptr, 0, 0};
    return 0;
}

void xstd_vector8_destruct(void* vector) {
    if (vector == nullptr) return;
    auto* bytes = static_cast<xstd_vector8*>(vector);
    xsys_memory_free_internal(bytes->data);
    *bytes = xstd_vector8{nullptr, 0, 0};
}

int32_t xstd_vector8_getBeginSize(const xstd_vector8* vector, uint8_t** begin, int32_t* size) {
    XSYS_FAULT_POINT();
    if (vector == nullptr || begin == nullptr || size == nullptr) return XSTD_E_INVALIDARG;
    // Keeps the narrowing below exact: 2147483647 passes, 2147483648 is refused with *begin and
    // *size unwritten.
    if (vector->size < 0 || vector->size > INT32_MAX) return XSTD_E_INVALIDARG;
    *begin = vector->data;
    *size = static_cast<int32_t>(vector->size);
    return 0;
}

}  // extern "C"
