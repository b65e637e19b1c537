// SPDX-License-Identifier: MIT
// Large image storage, which the image library maps from the system instead
// of taking it from the heap: zero-filled however the memory was used before,
// each block freed the way it was obtained, nothing kept after the free.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(__linux__)
#  include <spawn.h>
#  include <sys/mman.h>
#  include <sys/prctl.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <atomic>
#  include <csignal>
#  include <thread>
#  include <utility>

#  include "xsys/memory_storage.h"
#  include "xsys_internal.h"
#endif

#include "owners.h"
#include "sanitizers.h"
#include "thread_runner.h"
#include "ximg.h"
#include "xstd.h"

namespace {

#if defined(__linux__) && defined(MADV_HUGEPAGE)

// First in this file, so that nothing here asked for storage before: the
// table of mapped blocks (with its fork handlers) and the system's setting
// are made as the library loads. Made on first use instead, a child forked
// while another thread was making them would wait on that making for good.
TEST(StorageAtLoad, TheTableAndTheSystemSettingAreMadeBeforeAnyCall) {
    EXPECT_TRUE(xsysStorageMadeAtLoad()) << "have the storage's one-time questions still open "
                                            "before any call, want them answered as it loads";
}

#endif

struct Size {
    int32_t width, height;
};

// Around the 2 MiB from which storage is mapped: just under, exactly, a size
// that ends inside a page, and the 4096 x 4096 of the benchmarks.
const Size kSizes[] = {{2048, 1023}, {2048, 1024}, {2049, 1025}, {1, 3 << 20}, {4096, 4096}};

std::string text(const Size& size) {
    return std::to_string(size.width) + " x " + std::to_string(size.height);
}

size_t bytesOf(const ximg_image8& image) {
    return static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
}

bool assign(ximg_image8& image, const Size& size) {
    const xstd_rect32 rect{0, 0, size.width, size.height};
    return ximg_image8_assignNewRect(&image, &rect) == 0;
}

// Offset of the first byte that is not 0, or -1; compared a slice at a time.
int64_t firstNonZero(const ximg_image8& image) {
    static const std::vector<uint8_t> zeros(64 * 1024);
    const size_t bytes = bytesOf(image);
    for (size_t start = 0; start < bytes; start += zeros.size()) {
        const size_t length = std::min(zeros.size(), bytes - start);
        if (std::memcmp(image.storage + start, zeros.data(), length) == 0) continue;
        for (size_t i = start;; ++i)
            if (image.storage[i] != 0) return static_cast<int64_t>(i);
    }
    return -1;
}

TEST(LargeStorage, IsZeroFilledAfterEarlierStorageWasWrittenAndFreed) {
    for (const Size& size : kSizes) {
        for (int round = 0; round < 3; ++round) {
            test::ImageOwner8 earlier;
            ASSERT_TRUE(assign(earlier.image, size)) << text(size);
            std::memset(earlier.image.storage, 0xA5, bytesOf(earlier.image));
            // Taken after the written block, a small one keeps a heap from
            // giving that block back to the system, so it can come again.
            test::ImageOwner8 pin;
            ASSERT_TRUE(assign(pin.image, Size{16, 16}));
            ximg_image8_destruct(&earlier.image);
            test::ImageOwner8 later;
            ASSERT_TRUE(assign(later.image, size)) << text(size);
            EXPECT_EQ(firstNonZero(later.image), -1)
                << text(size) << ", round " << round << ": have a non-zero byte, want all 0";
        }
    }
}

// Every kind of block is replaced and freed by every other: a block handed
// back the wrong way would abort or leak.
TEST(LargeStorage, ReassignMovesBetweenHeapAndMappedBlocks) {
    const Size sequence[] = {{3, 3}, {4096, 1024}, {0, 0}, {2049, 1025}, {2048, 1023},
                             {4096, 1024}, {1, 1}};
    test::ImageOwner8 owner;
    for (const Size& size : sequence) {
        ASSERT_TRUE(assign(owner.image, size)) << text(size);
        EXPECT_EQ(firstNonZero(owner.image), -1) << text(size);
        std::memset(owner.image.storage, 0x5A, bytesOf(owner.image));
    }
    test::ImageOwner3Plane8 planes;
    for (const Size& size : sequence) {
        const xstd_rect32 rect{0, 0, size.width, size.height};
        ASSERT_EQ(ximg_image3Plane8_assignNewRect(&planes.image, &rect), 0) << text(size);
        for (ximg_image8& plane : planes.image.planes) {
            EXPECT_EQ(firstNonZero(plane), -1) << text(size);
            std::memset(plane.storage, 0x5A, bytesOf(plane));
        }
    }
}

// Storage given after large storage was freed may lie where that storage
// ended; it takes writes there as anywhere else, under AddressSanitizer too:
// nothing that marked the end of the freed block outlives it.
TEST(LargeStorage, TakesWritesWhereFreedStorageEnded) {
    const Size growing[] = {{32769, 32769}, {32771, 32771}, {32773, 32773}, {32775, 32775}};
    test::ImageOwner8 owner;
    std::vector<uintptr_t> freedEnds;
    int reused = 0;
    for (const Size& size : growing) {
        ximg_image8_destruct(&owner.image);
        ASSERT_TRUE(assign(owner.image, size)) << text(size);
        const auto begin = reinterpret_cast<uintptr_t>(owner.image.storage);
        const uintptr_t end = begin + bytesOf(owner.image);
        for (const uintptr_t freedEnd : freedEnds) {
            if (freedEnd < begin || freedEnd >= end) continue;
            owner.image.storage[freedEnd - begin] = 1;
            ++reused;
        }
        freedEnds.push_back(end);
    }
    if (reused == 0) GTEST_SKIP() << "no storage was given where freed storage ended";
}

#if defined(__linux__)

// The process's address space in bytes, from /proc/self/status.
int64_t addressSpace() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
    return -1;
}

TEST(LargeStorage, FreeGivesTheWholeBlockBack) {
    if (test::kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer holds freed blocks in quarantine";
    constexpr int kRounds = 24;
    constexpr int64_t kBlock = int64_t{3} * 4096 * 4096;
    const int64_t before = addressSpace();
    ASSERT_GT(before, 0);
    for (int round = 0; round < kRounds; ++round) {
        test::ImageOwner3Plane8 owner;
        const xstd_rect32 rect{0, 0, 4096, 4096};
        ASSERT_EQ(ximg_image3Plane8_assignNewRect(&owner.image, &rect), 0);
        for (ximg_image8& plane : owner.image.planes) plane.storage[bytesOf(plane) - 1] = 1;
    }
    const int64_t grown = addressSpace() - before;
    EXPECT_LT(grown, kBlock) << "have " << grown << " bytes more address space after " << kRounds
                             << " freed 48 MiB images, want less than one image's";
}

// Maps a writable page at the first page boundary from `end` on, unless
// something is mapped there already: a write at `end` then meets nothing but
// what the library put after its storage.
void occupyPageAfter(const uint8_t* end) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t next = (reinterpret_cast<uintptr_t>(end) + page - 1) / page * page;
    (void)mmap(reinterpret_cast<void*>(next), page, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
}

void writeOnePastTheEnd(const Size& size) {
    test::ImageOwner8 owner;
    if (!assign(owner.image, size)) return;
    uint8_t* const end = owner.image.storage + bytesOf(owner.image);
    occupyPageAfter(end);
    *static_cast<volatile uint8_t*>(end) = 1;
}

// A write one byte past the end of storage is reported, however large the
// storage: a heap block; 1 GiB, ending at a page boundary; a little more,
// ending one byte into a page; the largest plane there is.
TEST(LargeStorage, WriteOnePastTheEndIsReported) {
    if (!test::kAddressSanitizer) GTEST_SKIP() << "only AddressSanitizer reports the write";
    const Size sizes[] = {{3, 3}, {32768, 32768}, {32769, 32769}, {131072, 131072}};
    for (const Size& size : sizes)
        EXPECT_DEATH(writeOnePastTheEnd(size), "ERROR: AddressSanitizer") << text(size);
}

// Gives and frees storage of `size` in a child process: 0 when it was had.
int giveAndFree(const Size& size) {
    test::ImageOwner8 owner;
    return assign(owner.image, size) ? 0 : 1;
}

// A child forked while other threads give and free large storage gives and
// frees its own: the parent's bookkeeping of mapped blocks, shared by all its
// threads, is never inherited half-held. A child that hangs is ended by an
// alarm and counted.
TEST(Threads, AForkedChildGivesAndFreesLargeStorage) {
#if defined(XIMG_BMP_UNDER_EMULATOR)
    GTEST_SKIP() << "qemu-user does not carry a threaded process through fork";
#endif
    constexpr int kForks = 200;
    constexpr unsigned kPatienceSeconds = 10;
    // Mapped in every build: sanitizer builds map only from 1 GiB on.
    const bool sanitized = test::kAddressSanitizer || test::kThreadSanitizer;
    const Size size = sanitized ? Size{32768, 32768} : Size{2048, 2048};
    constexpr int kChurners = 8;
    std::atomic<bool> stop{false};
    std::vector<std::thread> churners;
    for (int thread = 0; thread < kChurners; ++thread)
        churners.emplace_back([&stop, size] {
            while (!stop.load()) (void)giveAndFree(size);
        });
    int hung = 0;
    int failed = 0;
    for (int fork = 0; fork < kForks && hung == 0; ++fork) {
        const pid_t child = ::fork();
        if (child == 0) {
            alarm(kPatienceSeconds);
            _exit(giveAndFree(size));
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            ++failed;
            continue;
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) ++hung;
        else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    stop.store(true);
    for (std::thread& churner : churners) churner.join();
    EXPECT_EQ(hung, 0) << "children that hung giving or freeing large storage";
    EXPECT_EQ(failed, 0) << "children that could not be started or had no storage";
}

#endif

// Threads that assign and free large storage at once each get zero-filled
// blocks of their own.
TEST(Threads, LargeStorageIsAssignedAndFreedTogether) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 8;
    std::vector<std::string> failures(kThreads);
    test::runTogether(kThreads, [&failures](int thread) {
        for (int round = 0; round < kRounds; ++round) {
            test::ImageOwner8 owner;
            const Size size{2048 + thread, 1024 + round};
            if (!assign(owner.image, size) || firstNonZero(owner.image) != -1) {
                failures[static_cast<size_t>(thread)] = text(size) + " not zero-filled storage";
                return;
            }
            std::memset(owner.image.storage, thread + 1, bytesOf(owner.image));
        }
    });
    for (int thread = 0; thread < kThreads; ++thread)
        EXPECT_EQ(failures[static_cast<size_t>(thread)], "") << "thread " << thread;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)

// ---- the storage rules, with the system's answers given as data ----

constexpr size_t kMiB = size_t{1} << 20;
constexpr size_t kLargePage = 2 * kMiB;

size_t pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
size_t pagesOf(size_t bytes) { return (bytes + pageBytes() - 1) / pageBytes() * pageBytes(); }

// Sanitizer builds map only blocks no test fills; their rules are their own.
bool sanitized() { return test::kAddressSanitizer || test::kThreadSanitizer; }

// Under qemu-user the address space, its map and the process's switches are
// the emulator's.
#  if defined(XIMG_BMP_UNDER_EMULATOR)
constexpr bool kEmulated = true;
#  else
constexpr bool kEmulated = false;
#  endif

struct Block {
    void* start = nullptr;
    Block() = default;
    explicit Block(size_t bytes, bool hugePages) : start(xsysAllocateStorageWith(bytes, hugePages)) {}
    Block(Block&& other) noexcept : start(std::exchange(other.start, nullptr)) {}
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { xsys_osFreeStorage(start); }
    uintptr_t address() const { return reinterpret_cast<uintptr_t>(start); }
};

struct SettingCase {
    const char* text;  // null: the system has no such setting
    bool enabled;
};

TEST(StorageRules, HugePagesAreOnUnlessTheSystemSettingSaysNever) {
    const SettingCase cases[] = {{"always [madvise] never\n", true},
                                 {"[always] madvise never\n", true},
                                 {"always madvise [never]\n", false},
                                 {"", false},
                                 {nullptr, false}};
    for (const SettingCase& c : cases)
        EXPECT_EQ(xsysHugePagesEnabled(c.text), c.enabled)
            << "setting \"" << (c.text != nullptr ? c.text : "(none)") << "\"";
}

struct PlaceCase {
    size_t bytes;
    bool hugePages;  // what the system's setting says
    bool mapped;     // at a 2 MiB boundary, in the table
};

// Where huge pages may back it, a block of 2 MiB or more is mapped from a
// 2 MiB boundary with exactly its pages; anything else comes from the heap.
TEST(StorageRules, BlocksOfALargePageOrMoreStartOnALargePageWhereHugePagesAreOn) {
    if (sanitized()) GTEST_SKIP() << "sanitizer builds map only blocks of 1 GiB or more";
    const PlaceCase cases[] = {{4 * kMiB, true, true},          {2 * kMiB, true, true},
                               {2 * kMiB - 1, true, false},     {4096 * 4160, true, true},
                               {4 * kMiB, false, false},        {2 * kMiB, false, false}};
    for (const PlaceCase& c : cases) {
        const Block block(c.bytes, c.hugePages);
        ASSERT_NE(block.start, nullptr) << c.bytes;
        const bool aligned = block.address() % kLargePage == 0;
        EXPECT_EQ(aligned, c.mapped) << c.bytes << " bytes, huge pages " << c.hugePages
                                     << ": have start " << block.address() % kLargePage
                                     << " bytes past a 2 MiB boundary";
        EXPECT_EQ(xsysMappedLength(block.start), c.mapped ? pagesOf(c.bytes) : 0) << c.bytes;
    }
}

// A process that switched huge pages off for itself gets its storage from
// the heap, whatever the system's setting.
TEST(StorageRules, AProcessThatSwitchedHugePagesOffGetsNoMappedStorage) {
    if (kEmulated) GTEST_SKIP() << "the address space is the emulator's";
    if (sanitized()) GTEST_SKIP() << "sanitizer builds map only blocks of 1 GiB or more";
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0), 0);
    const Block block(4 * kMiB, true);
    ASSERT_EQ(prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0), 0);
    ASSERT_NE(block.start, nullptr);
    EXPECT_EQ(xsysMappedLength(block.start), 0u) << "have a mapped block, want one from the heap";
}

// Whether the page at `address` is mapped.
bool pageMapped(uintptr_t address) {
    unsigned char resident = 0;
    return mincore(reinterpret_cast<void*>(address), pageBytes(), &resident) == 0;
}

// A freed block's entry leaves the table: a smaller block given later at the
// same start is unmapped with its own length, and a mapping right after it
// stays.
TEST(StorageRules, AFreedBlockIsForgottenAndALaterOneAtItsStartUnmapsOnlyItself) {
    if (kEmulated) GTEST_SKIP() << "the address space is the emulator's";
    if (sanitized()) GTEST_SKIP() << "sanitizer builds map only blocks of 1 GiB or more";
    const size_t larger = size_t{4096} * 4224;
    const size_t smaller = size_t{4096} * 4160;
    uintptr_t first = 0;
    {
        const Block block(larger, true);
        first = block.address();
        ASSERT_EQ(xsysMappedLength(block.start), pagesOf(larger));
    }
    EXPECT_EQ(xsysMappedLength(reinterpret_cast<void*>(first)), 0u) << "a freed block is still in the table";
    Block block(smaller, true);
    ASSERT_EQ(xsysMappedLength(block.start), pagesOf(smaller));
    if (block.address() != first) GTEST_SKIP() << "the second block was not given at the first's start";
    const uintptr_t after = block.address() + pagesOf(smaller);
    void* neighbour = mmap(reinterpret_cast<void*>(after), pageBytes(), PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_NE(neighbour, MAP_FAILED);
    xsys_osFreeStorage(std::exchange(block.start, nullptr));
    EXPECT_TRUE(pageMapped(after)) << "freeing the second block unmapped the page after it";
    EXPECT_FALSE(pageMapped(after - pageBytes())) << "the second block's last page is still mapped";
    (void)munmap(neighbour, pageBytes());
}

// The address ranges mapped in this process, from /proc/self/maps.
std::vector<std::pair<uintptr_t, uintptr_t>> mappedRanges() {
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos) continue;
        ranges.emplace_back(static_cast<uintptr_t>(std::stoull(line.substr(0, dash), nullptr, 16)),
                            static_cast<uintptr_t>(
                                std::stoull(line.substr(dash + 1, space - dash - 1), nullptr, 16)));
    }
    return ranges;
}

bool within(const std::vector<std::pair<uintptr_t, uintptr_t>>& ranges, uintptr_t address) {
    for (const auto& [begin, end] : ranges)
        if (address >= begin && address < end) return true;
    return false;
}

// Pages within 2 MiB either side of `block` that are mapped now and were not
// in `before`: what the alignment reserved and did not give back.
size_t strayPagesAround(const Block& block, size_t length,
                        const std::vector<std::pair<uintptr_t, uintptr_t>>& before) {
    size_t stray = 0;
    const uintptr_t end = block.address() + length;
    for (uintptr_t page = block.address() - kLargePage; page < block.address(); page += pageBytes())
        if (pageMapped(page) && !within(before, page)) ++stray;
    for (uintptr_t page = end; page < end + kLargePage; page += pageBytes())
        if (pageMapped(page) && !within(before, page)) ++stray;
    return stray;
}

// Blocks that are no whole number of large pages leave slack before and after
// the 2 MiB boundary they start on; all of it goes back to the system at once.
TEST(StorageRules, TheSlackAroundAnAlignedBlockIsUnmapped) {
    if (kEmulated) GTEST_SKIP() << "the address space is the emulator's";
    if (sanitized()) GTEST_SKIP() << "sanitizer builds map only blocks of 1 GiB or more";
    const size_t sizes[] = {3 * kMiB + 1, 2 * kMiB + 4096, 5 * kMiB + kMiB / 2, 4 * kMiB - 4096};
    std::vector<Block> kept;
    for (const size_t bytes : sizes) {
        const auto before = mappedRanges();
        kept.emplace_back(bytes, true);
        const Block& block = kept.back();
        ASSERT_EQ(xsysMappedLength(block.start), pagesOf(bytes)) << bytes;
        EXPECT_EQ(strayPagesAround(block, pagesOf(bytes), before), 0u)
            << bytes << " bytes: pages reserved beside the block are still mapped";
    }
}

// A host program that registered its own fork handlers before it loaded the
// image library, and frees storage in its prepare handler, still forks: that
// handler runs after the library's, which holds the table's lock.
TEST(Fork, ReturnsWhenTheHostsOwnPrepareHandlerFreesStorage) {
#  if defined(XIMG_BMP_UNDER_EMULATOR) || !defined(XIMG_BMP_ATFORK_HOST)
    GTEST_SKIP() << "needs the shared image library, run natively";
#  else
    const char* const argv[] = {XIMG_BMP_ATFORK_HOST, XIMG_BMP_IMAGE_LIBRARY, nullptr};
    pid_t host = 0;
    // posix_spawn takes argv as char* const[] for C's sake; it does not write it.
    ASSERT_EQ(posix_spawn(&host, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(host, &status, 0), host);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "storage is not mapped here: the system gives no huge pages";
    ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        << "the host hung in fork, ended by its alarm";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "have the host end with status " << status << ", want exit 0";
#  endif
}

#endif

}  // namespace
