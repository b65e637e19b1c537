// SPDX-License-Identifier: MIT
#include "storage_pool.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <vector>

namespace ximg_bmp_py {

namespace {

constexpr int64_t kPooledFrom = int64_t{128} << 10;
constexpr int64_t kPooledUpTo = int64_t{64} << 20;
// What the pool keeps once its arrays are gone: a 4096² colour image's
// storage, or a 4096² grey image's with the 48 MiB file it was read from.
constexpr size_t kKeptAtMost = size_t{128} << 20;
constexpr size_t kHugePage = size_t{2} << 20;

struct Kept {
    uint8_t* data;
    size_t length;
};

// The kept blocks, oldest first. Never destroyed: arrays that outlive the
// module's other statics at exit still give their blocks back.
struct Pool {
    std::mutex lock;
    std::vector<Kept> blocks;
    size_t bytes = 0;
};

Pool& pool() {
    static Pool* const made = [] {
        auto* created = new Pool;
        // Room for every block the pool can keep, so that giving one back
        // never allocates.
        created->blocks.reserve(kKeptAtMost / static_cast<size_t>(kPooledFrom));
        // A child forked while another thread held the lock would wait on
        // it for good: the forking thread holds it across the fork.
        (void)pthread_atfork([] { pool().lock.lock(); }, [] { pool().lock.unlock(); },
                             [] { pool().lock.unlock(); });
        return created;
    }();
    return *made;
}

// Made as the module loads, before any thread could be making it when
// another forks.
[[maybe_unused]] const bool kPoolMade = (pool(), true);

// Fresh pages; from a 2 MiB boundary with the large-page hint for blocks of
// 2 MiB or more, so that huge pages can back all of them.
uint8_t* mapBlock(size_t bytes, size_t* length) {
    const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const bool huge = bytes >= kHugePage;
    const size_t align = huge ? kHugePage : page;
    *length = (bytes + align - 1) / align * align;
    const size_t slack = align - page;
    void* reserved = ::mmap(nullptr, *length + slack, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(reserved);
    const uintptr_t aligned = (start + align - 1) & ~(uintptr_t{align} - 1);
    if (aligned > start) (void)::munmap(reserved, aligned - start);
    const size_t tail = slack - (aligned - start);
    if (tail > 0) (void)::munmap(reinterpret_cast<void*>(aligned + *length), tail);
    if (huge) adviseHugePages(reinterpret_cast<void*>(aligned), *length);
    return reinterpret_cast<uint8_t*>(aligned);
}

}  // namespace

void adviseHugePages(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1);
    const uintptr_t end = (start + bytes) & ~(uintptr_t{kHugePage} - 1);
    if (end > begin) (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

bool StorageBlock::covers(int64_t bytes) { return bytes >= kPooledFrom && bytes <= kPooledUpTo; }

StorageBlock StorageBlock::take(size_t bytes) {
    {
        Pool& kept = pool();
        const std::lock_guard<std::mutex> guard(kept.lock);
        // The smallest kept block that holds the bytes and is not more than
        // twice as large: a 48 MiB block is not spent on a 1 MiB plane.
        auto best = kept.blocks.end();
        for (auto block = kept.blocks.begin(); block != kept.blocks.end(); ++block)
            if (block->length >= bytes && block->length / 2 <= bytes &&
                (best == kept.blocks.end() || block->length < best->length))
                best = block;
        if (best != kept.blocks.end()) {
            const Kept found = *best;
            kept.blocks.erase(best);
            kept.bytes -= found.length;
            return StorageBlock(found.data, found.length);
        }
    }
    size_t length = 0;
    uint8_t* data = mapBlock(bytes, &length);
    return data != nullptr ? StorageBlock(data, length) : StorageBlock();
}

void StorageBlock::giveBack() {
    if (data_ == nullptr) return;
    if (static_cast<int64_t>(length_) > kPooledUpTo) {
        (void)::munmap(data_, length_);
    } else {
        Pool& kept = pool();
        const std::lock_guard<std::mutex> guard(kept.lock);
        // The oldest go first to make room for the newest.
        while (kept.bytes + length_ > kKeptAtMost) {
            const Kept oldest = kept.blocks.front();
            kept.blocks.erase(kept.blocks.begin());
            kept.bytes -= oldest.length;
            (void)::munmap(oldest.data, oldest.length);
        }
        kept.blocks.push_back({data_, length_});
        kept.bytes += length_;
    }
    data_ = nullptr;
    length_ = 0;
}

StorageBlock::~StorageBlock() { giveBack(); }

StorageBlock& StorageBlock::operator=(StorageBlock&& other) noexcept {
    if (this != &other) {
        giveBack();
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

}  // namespace ximg_bmp_py
