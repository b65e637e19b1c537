// SPDX-License-Identifier: MIT
// Internal: the per-call list of acquired resources, released by the platform's
// executor exactly once on the call's way out, the result passing through it.
#ifndef BMP_RELEASE_LIST_H
#define BMP_RELEASE_LIST_H

#include <array>
#include <cstdint>

#include "xsys.h"

class BmpReleaseList {
public:
    // Enters a variable that holds a handle or pointer (stream, FILE, block).
    void addHandle(void* variable, xsys_releaseFunction release, int32_t flags = 0) {
        add(flags, XSYS_CLEANUP_HANDLE, variable, release);
    }
    // Enters an object released in place (a byte vector).
    void addObject(void* object, xsys_releaseFunction release, int32_t flags = 0) {
        add(flags, XSYS_CLEANUP_OBJECT, object, release);
    }
    // Runs the executor, also on an empty list, and returns the result as the
    // release step leaves it. The executor's own status is ignored.
    int32_t run(int32_t result) {
        int32_t resultVariable = result;
        (void)xsys_cleanupExecute_(entries_.data(), &count_, &resultVariable, -1);
        return resultVariable;
    }

private:
    void add(int32_t flags, int32_t kind, void* target, xsys_releaseFunction release) {
        entries_[static_cast<size_t>(count_)] = xsys_cleanupEntry{flags, kind, target, release};
        ++count_;
    }

    std::array<xsys_cleanupEntry, 2> entries_{};
    int32_t count_ = 0;
};

#endif
