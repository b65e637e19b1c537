// SPDX-License-Identifier: MIT
#include "fresh_pages.h"

#include <cstdlib>

#if defined(__linux__)
#  include <sys/mman.h>
#  include <sys/resource.h>
#endif

namespace bench {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

namespace {

// Provides page-aligned memory whose first touch costs page faults, and the fault counter to
// measure that, with malloc as the fallback where huge-page advice is not available.
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
constexpr size_t kPage = 4096;

}  // namespace

// Reserves a large page more, then gives back the ends outside the aligned block.
FreshPages::FreshPages(size_t bytes) : length_((bytes + kPage - 1) / kPage * kPage) {
    const size_t reserved = length_ + kLargePage;
    void* base = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return;
    // Rounds up to the next 2 MiB boundary: a base of 0x201000 gives start 0x400000 and a lead of
    // 0x1FF000.
    const auto start = (reinterpret_cast<uintptr_t>(base) + kLargePage - 1) & ~(kLargePage - 1);
    const size_t lead = start - reinterpret_cast<uintptr_t>(base);
    if (lead != 0) munmap(base, lead);
    // With 4096-byte pages the lead is at most 2 MiB less one page, so this tail is never empty.
    munmap(reinterpret_cast<void*>(start + length_), reserved - lead - length_);
    data_ = reinterpret_cast<uint8_t*>(start);
    // The result is ignored because the advice is optional: if refused, the mapping still works
    // with ordinary pages.
    madvise(data_, length_, MADV_HUGEPAGE);
}

FreshPages::~FreshPages() {
    if (data_ != nullptr) munmap(data_, length_);
}

#else

FreshPages::FreshPages(size_t bytes) : data_(static_cast<uint8_t*>(std::malloc(bytes))), length_(bytes) {}

FreshPages::~FreshPages() { std::free(data_); }

#endif

int64_t pageFaults() {
#if defined(__linux__)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
    return static_cast<int64_t>(usage.ru_minflt) + static_cast<int64_t>(usage.ru_majflt);
#else
    return 0;
#endif
}

}  // namespace bench
