// SPDX-License-Identifier: MIT
// What the pixel-kernel tests share: the kernel sets by name, exact-size
// source copies and guarded output buffers (random bytes: bmp_builder.h).
#ifndef TESTS_KERNEL_CASES_H
#define TESTS_KERNEL_CASES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "kernels/cpu_features.h"

inline std::string setName(BmpKernelSet set) { return kernelSetName(set); }

// Beside the enum, where the test framework looks for it.
inline void PrintTo(BmpKernelSet set, std::ostream* os) { *os << setName(set); }

namespace test {

inline constexpr BmpKernelSet kEveryKernelSet[] = {BmpKernelSet::portable, BmpKernelSet::ssse3,
                                                BmpKernelSet::avx2, BmpKernelSet::avx512,
                                                BmpKernelSet::neon};

// `bytes` after `offset` bytes in a vector of exactly that size, so a
// sanitizer build reports any read past them.
inline std::vector<uint8_t> exactCopy(const std::vector<uint8_t>& bytes, size_t offset) {
    std::vector<uint8_t> copy(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(offset));
    return copy;
}

// `count` output bytes `offset` bytes into a buffer, guard bytes around them.
struct GuardedOutput {
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr size_t kGuardBytes = 64;
    std::vector<uint8_t> storage;
    size_t offset;
    size_t count;
    GuardedOutput(size_t bytes, size_t start)
        : storage(start + bytes + kGuardBytes, kGuard), offset(start), count(bytes) {}
    uint8_t* data() { return storage.data() + offset; }
    std::vector<uint8_t> contents() const {
        const auto begin = storage.begin() + static_cast<std::ptrdiff_t>(offset);
        return {begin, begin + static_cast<std::ptrdiff_t>(count)};
    }
    bool guardsIntact() const {
        for (size_t i = 0; i < storage.size(); ++i)
            if ((i < offset || i >= offset + count) && storage[i] != kGuard) return false;
        return true;
    }
};

}  // namespace test

#endif
