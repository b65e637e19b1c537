// SPDX-License-Identifier: MIT
// The release list executor: every entry released once, newest first.
#include "xsys.h"

namespace {

// Releases one entry; false when the entry cannot be understood.
bool releaseEntry(const xsys_cleanupEntry& entry) {
    if (entry.target == nullptr || entry.release == nullptr) return false;
    switch (entry.kind) {
    case XSYS_CLEANUP_HANDLE: {
        void** variable = static_cast<void**>(entry.target);
        if (*variable != nullptr) {
            void* handle = *variable;
            *variable = nullptr;
            entry.release(handle);
        }
        return true;
    }
    case XSYS_CLEANUP_OBJECT:
        entry.release(entry.target);
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" int32_t xsys_cleanupExecute_(xsys_cleanupEntry* entries, int32_t* count,
                                        int32_t* result, int32_t mode) {
    bool wellFormed = count != nullptr && mode == -1;
    if (count != nullptr) {
        if (*count < 0) wellFormed = false;
        if (*count > 0 && entries == nullptr) wellFormed = false;
        // Even a malformed call releases what it can, so nothing leaks.
        for (int32_t index = (entries != nullptr ? *count : 0) - 1; index >= 0; --index)
            if (!releaseEntry(entries[index])) wellFormed = false;
        *count = 0;
    }
    if (!wellFormed && result != nullptr && *result >= 0) *result = XSYS_E_INVALIDARG;
    return 0;
}
