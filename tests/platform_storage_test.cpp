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
#  include <sys/mman.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <atomic>
#  include <csignal>
#  include <thread>
#endif

#include "owners.h"
#include "sanitizers.h"
#include "thread_runner.h"
#include "ximg.h"
#include "xstd.h"

namespace {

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

}  // namespace
