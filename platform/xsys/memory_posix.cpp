// SPDX-License-Identifier: MIT
// Large blocks on systems with madvise: the large-page hint, and image storage
// that large pages can back from its first byte to its last whole 2 MiB. In
// sanitizer builds, storage too large for any input to fill is mapped behind
// a guard page, so that freeing it costs the sanitizer no bookkeeping.
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__linux__)
#  include <sys/prctl.h>
#endif

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <unordered_map>

#include "xsys_internal.h"
#include "xsys/memory_storage.h"

#if defined(__SANITIZE_ADDRESS__)
#  define XSYS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer)
#    define XSYS_ADDRESS_SANITIZER 1
#  endif
#endif
#if defined(XSYS_ADDRESS_SANITIZER)
#  include <sanitizer/asan_interface.h>
#endif

#if defined(MADV_HUGEPAGE)

namespace {

// Sanitizer builds keep storage on the heap, where the sanitizer sees every
// overflow and leak, up to kSanitizerMappedFrom.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
      __has_feature(memory_sanitizer)
constexpr bool kSanitized = true;
#  else
constexpr bool kSanitized = false;
#  endif
#else
constexpr bool kSanitized = false;
#endif

// From here up, sanitizer builds map storage as release builds do. A heap
// block costs AddressSanitizer an eighth of its size in shadow writes when it
// is freed, held resident by its quarantine, and ThreadSanitizer its whole
// size when it is given: seconds and gigabytes for a header that claims
// 12 GiB planes whose rows never arrive. The largest storage a test fills is
// 683 MiB (a plane of the 2 GiB files) and a fuzz input fills a few MiB, so
// the blocks that are written stay on the heap, with every check; a mapped
// block is checked for writes past its end only (mapGuarded), and
// LeakSanitizer does not see it.
constexpr size_t kSanitizerMappedFrom = size_t{1} << 30;

// Only whole 2 MiB extents inside a block can take a large page.
constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

// The blocks mapped here that are still handed out, by start, with the length
// each was mapped with. Never destroyed, so storage freed by other static
// destructors at exit still finds its entry.
struct MappedBlocks {
    std::mutex lock;
    // The thread that holds `lock` across a fork; no thread's id otherwise.
    std::atomic<std::thread::id> forkingThread{};
    std::unordered_map<uintptr_t, size_t> lengths;
};

MappedBlocks& mappedBlocks();

// Set as the table and the system's setting are first made.
std::atomic<bool> tableMade{false};
std::atomic<bool> settingRead{false};

// A child process gets the table's lock as the forking thread finds it: held
// by another thread at that moment, it would stay held in the child for
// good. The forking thread holds it across the fork instead, and parent and
// child each let it go after.
void lockForFork() {
    MappedBlocks& blocks = mappedBlocks();
    blocks.lock.lock();
    blocks.forkingThread.store(std::this_thread::get_id(), std::memory_order_release);
}

void unlockAfterFork() {
    MappedBlocks& blocks = mappedBlocks();
    blocks.forkingThread.store(std::thread::id{}, std::memory_order_release);
    blocks.lock.unlock();
}

// The table's lock for one look or change. The forking thread already holds
// it: fork handlers that its host registered before this library was loaded
// run inside ours, and may free storage.
class TableLock {
public:
    explicit TableLock(MappedBlocks& blocks)
        : blocks_(blocks),
          locks_(blocks.forkingThread.load(std::memory_order_acquire) != std::this_thread::get_id()) {
        if (locks_) blocks_.lock.lock();
    }
    ~TableLock() {
        if (locks_) blocks_.lock.unlock();
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    MappedBlocks& blocks_;
    const bool locks_;
};

MappedBlocks& mappedBlocks() {
    static MappedBlocks* const blocks = [] {
        auto* made = new MappedBlocks;
        (void)pthread_atfork(lockForFork, unlockAfterFork, unlockAfterFork);
        tableMade.store(true);
        return made;
    }();
    return *blocks;
}

bool remember(void* block, size_t length) {
    MappedBlocks& blocks = mappedBlocks();
    try {
        const TableLock guard(blocks);
        blocks.lengths.emplace(reinterpret_cast<uintptr_t>(block), length);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// The length `block` was mapped with, its entry removed; 0 when it was not
// mapped here.
size_t forget(void* block) {
    MappedBlocks& blocks = mappedBlocks();
    const TableLock guard(blocks);
    const auto entry = blocks.lengths.find(reinterpret_cast<uintptr_t>(block));
    if (entry == blocks.lengths.end()) return 0;
    const size_t length = entry->second;
    blocks.lengths.erase(entry);
    return length;
}

size_t mappedLength(const void* block) {
    MappedBlocks& blocks = mappedBlocks();
    const TableLock guard(blocks);
    const auto entry = blocks.lengths.find(reinterpret_cast<uintptr_t>(block));
    return entry != blocks.lengths.end() ? entry->second : 0;
}

// Whether the system gives transparent huge pages at all: its setting, read
// once. Where it does not (the system's setting, or the process switched them
// off), a mapped block would only give up the heap's reuse of freed memory,
// which costs no page faults.
bool systemGivesHugePages() {
    static const bool system = [] {
        std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        const bool exists = file != nullptr;
        char text[128] = {};
        if (exists) {
            (void)std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
        }
        settingRead.store(true);
        return xsysHugePagesEnabled(exists ? text : nullptr);
    }();
    return system;
}

bool hugePagesPossible(bool systemGives) {
    if (!systemGives) return false;
#if defined(PR_GET_THP_DISABLE)
    if (prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) == 1) return false;
#endif
    return true;
}

// What storage asks for once is made as the library loads, before any thread
// of its user could be making it when another forks: a child would inherit
// that first making half done and wait for it for good. Running out of memory
// for the table there ends the process, as it would for any library's static
// object.
// NOLINTNEXTLINE(cert-err58-cpp)
[[maybe_unused]] const bool kMadeAtLoad = (mappedBlocks(), systemGivesHugePages(), true);

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Fresh anonymous pages, zero by the system's promise, from a 2 MiB boundary:
// more is reserved than asked for, and the ends beyond the block are unmapped
// again at once. `flags` are added to the mapping's. Null when the system has
// no room or the size has no page count.
void* mapFromLargePage(size_t bytes, size_t* length, int flags) {
    const size_t page = pageSize();
    if (page == 0 || bytes > SIZE_MAX - kLargePage - page) return nullptr;
    *length = (bytes + page - 1) / page * page;
    const size_t slack = kLargePage > page ? kLargePage - page : 0;
    void* reserved = mmap(nullptr, *length + slack, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | flags, -1, 0);
    if (reserved == MAP_FAILED) return nullptr;
    const auto base = reinterpret_cast<uintptr_t>(reserved);
    const size_t lead = ((base + kLargePage - 1) & ~(kLargePage - 1)) - base;
    char* const block = static_cast<char*>(reserved) + lead;
    if (lead != 0) (void)munmap(reserved, lead);
    if (slack > lead) (void)munmap(block + *length, slack - lead);
    return block;
}

// Under AddressSanitizer, the bytes between a guarded block's end and its
// guard page are poisoned while the block is handed out, so that a write even
// one byte past the end is reported; they are unpoisoned before the unmap, as
// the shadow outlives the mapping.
void markTail(char* begin, size_t bytes, bool poisoned) {
#if defined(XSYS_ADDRESS_SANITIZER)
    if (poisoned)
        __asan_poison_memory_region(begin, bytes);
    else
        __asan_unpoison_memory_region(begin, bytes);
#else
    (void)begin;
    (void)bytes;
    (void)poisoned;
#endif
}

// A block for a sanitizer build, mapped whether or not large pages may back
// it, with an inaccessible page after its last page, so that a write past its
// end faults and the sanitizer reports it; `length` counts the guard page. No
// swap is set aside for it, as the sanitizer's allocator sets none aside for
// its heap blocks: where the system refuses a mapping larger than its memory,
// a claimed 16 GiB plane is had as it would be from the heap.
void* mapGuarded(size_t bytes, size_t* length) {
    const size_t page = pageSize();
    if (page == 0 || bytes > SIZE_MAX - page) return nullptr;
    auto* const block = static_cast<char*>(mapFromLargePage(bytes + page, length, MAP_NORESERVE));
    if (block == nullptr) return nullptr;
    char* const guard = block + *length - page;
    if (mprotect(guard, page, PROT_NONE) != 0) {
        (void)munmap(block, *length);
        return nullptr;
    }
    markTail(block + bytes, static_cast<size_t>(guard - (block + bytes)), true);
    return block;
}

// Gives a block mapped here back to the system.
void unmap(void* block, size_t length) {
    if (kSanitized) {
        // The poisoned tail lies in the last page before the guard.
        const size_t page = pageSize();
        markTail(static_cast<char*>(block) + length - 2 * page, page, false);
    }
    (void)munmap(block, length);
}

// Whether storage of `bytes` is mapped here rather than taken from the heap.
bool mapsStorage(size_t bytes, bool systemGives) {
    if (kSanitized) return bytes >= kSanitizerMappedFrom;
    return bytes >= kLargePage && hugePagesPossible(systemGives);
}

// Storage mapped and remembered here, with the large-page hint; null where
// it comes from the heap instead, or the system has no room to map it.
void* mapStorage(size_t bytes, bool systemGives) {
    if (!mapsStorage(bytes, systemGives)) return nullptr;
    size_t length = 0;
    void* block = kSanitized ? mapGuarded(bytes, &length) : mapFromLargePage(bytes, &length, 0);
    if (block == nullptr) return nullptr;
    if (!remember(block, length)) {
        unmap(block, length);
        return nullptr;
    }
    xsys_osAdviseLargeBlock(block, bytes);
    return block;
}

}  // namespace

bool xsysHugePagesEnabled(const char* setting) {
    return setting != nullptr && *setting != '\0' && std::strstr(setting, "[never]") == nullptr;
}

void* xsysAllocateStorageWith(size_t bytes, bool systemGivesHugePages) {
    if (void* block = mapStorage(bytes, systemGivesHugePages); block != nullptr) return block;
    void* block = std::calloc(bytes != 0 ? bytes : 1, 1);
    xsys_osAdviseLargeBlock(block, bytes);
    return block;
}

size_t xsysMappedLength(const void* block) { return block != nullptr ? mappedLength(block) : 0; }

bool xsysStorageMadeAtLoad() { return tableMade.load() && settingRead.load(); }

#endif

extern "C" void xsys_osAdviseLargeBlock(void* block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    if (block == nullptr) return;
    const auto start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t begin = (start + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t end = (start + bytes) & ~(kLargePage - 1);
    if (end <= begin) return;
    // The hint is advisory: a refusal leaves ordinary pages, which work too.
    (void)madvise(static_cast<char*>(block) + (begin - start), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// Where huge pages may back it, a block of a large page or more is mapped at
// a large-page boundary: from the heap it would start anywhere in a 2 MiB
// extent, and the extents it only partly covers, up to 4 MiB of every block,
// would fault in 4 KiB at a time. Pages no row is written to are never
// touched, so the block costs memory in proportion to what is written, as
// calloc's fresh pages do. Sanitizer builds map only blocks of
// kSanitizerMappedFrom or more, at the same boundary, guarded.
extern "C" void* xsys_osAllocateStorage(size_t bytes) {
#if defined(MADV_HUGEPAGE)
    return xsysAllocateStorageWith(bytes, systemGivesHugePages());
#else
    void* block = std::calloc(bytes != 0 ? bytes : 1, 1);
    xsys_osAdviseLargeBlock(block, bytes);
    return block;
#endif
}

extern "C" void xsys_osFreeStorage(void* block) {
#if defined(MADV_HUGEPAGE)
    // Mapped blocks start at a large-page boundary; others go back to the heap
    // without a look at the table.
    if (block != nullptr && reinterpret_cast<uintptr_t>(block) % kLargePage == 0) {
        if (const size_t length = forget(block); length != 0) {
            unmap(block, length);
            return;
        }
    }
#endif
    std::free(block);
}
