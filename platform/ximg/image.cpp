// SPDX-License-Identifier: MIT
// Image records and their storage, zero-filled: large storage is fresh pages,
// which cost nothing until written.
#include <cstdint>

#include "ximg.h"
#include "xsys_internal.h"

namespace {

constexpr int planeCount = 3;

void makeUnbound(ximg_image8& image) {
    image.width = 0;
    image.height = 0;
    image.storage = nullptr;
    image.stride = 0;
    image.isBound = 0;
}

// A plane the limit allows may still not fit a 32-bit host's address space;
// such storage is out of memory there, never a block of the size cut short.
bool fitsAddressSpace(int64_t bytes) {
    if constexpr (sizeof(size_t) < sizeof(int64_t))
        return bytes <= static_cast<int64_t>(SIZE_MAX);
    return true;
}

// Zero-filled storage of rect's size; a 0-pixel plane still gets a block.
int32_t newStorage(const xstd_rect32& rect, uint8_t** storage) {
    if (rect.width < 0 || rect.height < 0) return XIMG_E_INVALIDARG;
    const int64_t bytes = static_cast<int64_t>(rect.width) * rect.height;
    if (bytes > XIMG_MAX_PLANE_BYTES) return XIMG_E_TOOLARGE;
    if (!fitsAddressSpace(bytes)) return XSYS_E_OUTOFMEMORY;
    const auto allocated = static_cast<size_t>(bytes > 0 ? bytes : 1);
    *storage = static_cast<uint8_t*>(xsys_osAllocateStorage(allocated));
    return *storage != nullptr ? 0 : XSYS_E_OUTOFMEMORY;
}

void bindStorage(ximg_image8& image, const xstd_rect32& rect, uint8_t* storage) {
    xsys_osFreeStorage(image.storage);
    image.width = rect.width;
    image.height = rect.height;
    image.storage = storage;
    image.stride = rect.width;
    image.isBound = 1;
}

}  // namespace

extern "C" {

int32_t ximg_image8_construct(ximg_image8* image) {
    if (image == nullptr) return XIMG_E_INVALIDARG;
    makeUnbound(*image);
    image->userWord0 = 0;
    image->userWord1 = 0;
    return 0;
}

void ximg_image8_destruct(ximg_image8* image) {
    if (image == nullptr) return;
    xsys_osFreeStorage(image->storage);
    makeUnbound(*image);
}

int32_t ximg_image3Plane8_construct(ximg_image3Plane8* image) {
    if (image == nullptr) return XIMG_E_INVALIDARG;
    for (ximg_image8& plane : image->planes) (void)ximg_image8_construct(&plane);
    return 0;
}

void ximg_image3Plane8_destruct(ximg_image3Plane8* image) {
    if (image == nullptr) return;
    for (ximg_image8& plane : image->planes) ximg_image8_destruct(&plane);
}

int32_t ximg_image_getIsBound(const void* image, int32_t* isBound) {
    XSYS_FAULT_POINT();
    if (image == nullptr || isBound == nullptr) return XIMG_E_INVALIDARG;
    // A three-plane image begins with its first plane, so both read the same field.
    *isBound = static_cast<const ximg_image8*>(image)->isBound != 0 ? 1 : 0;
    return 0;
}

int32_t ximg_image8_assignNewRect(ximg_image8* image, const xstd_rect32* rect) {
    XSYS_FAULT_POINT();
    if (image == nullptr || rect == nullptr) return XIMG_E_INVALIDARG;
    uint8_t* storage = nullptr;
    const int32_t status = newStorage(*rect, &storage);
    if (status < 0) return status;
    bindStorage(*image, *rect, storage);
    return 0;
}

int32_t ximg_image3Plane8_assignNewRect(ximg_image3Plane8* image, const xstd_rect32* rect) {
    XSYS_FAULT_POINT();
    if (image == nullptr || rect == nullptr) return XIMG_E_INVALIDARG;
    uint8_t* storage[planeCount] = {nullptr, nullptr, nullptr};
    for (int plane = 0; plane < planeCount; ++plane) {
        const int32_t status = newStorage(*rect, &storage[plane]);
        if (status < 0) {
            for (uint8_t* obtained : storage) xsys_osFreeStorage(obtained);
            return status;
        }
    }
    for (int plane = 0; plane < planeCount; ++plane)
        bindStorage(image->planes[plane], *rect, storage[plane]);
    return 0;
}

}  // extern "C"
