// SPDX-License-Identifier: MIT
// Memory fresh from the system for the floor of loads into new storage.
#ifndef BENCH_FRESH_PAGES_H
#define BENCH_FRESH_PAGES_H

#include <cstddef>
#include <cstdint>

namespace bench {

// `bytes` of pages mapped for this object alone, from a 2 MiB boundary, asked
// for as transparent huge pages, unmapped when it goes; malloc's memory where
// the system has no madvise. data() is null when none is to be had.
class FreshPages {
public:
    explicit FreshPages(size_t bytes);
    ~FreshPages();
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;
    uint8_t* data() const { return data_; }

private:
    uint8_t* data_ = nullptr;
    size_t length_ = 0;
};

// Page faults this thread has taken so far (minor and major); 0 where the
// system does not count them.
int64_t pageFaults();

}  // namespace bench

#endif
