// SPDX-License-Identifier: MIT
// The kernel's count of the read system calls of the calling thread, for
// loads from a FILE over a file. Used by the tests and the benchmark, so it
// needs nothing beyond the C++ library and the system.
#ifndef TESTS_THREAD_READS_H
#define TESTS_THREAD_READS_H

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace test {

// Read system calls of the calling thread and the bytes they delivered.
struct ThreadReads {
    int64_t calls = 0;
    int64_t bytes = 0;
};

// Counts what the calling thread reads from start() to stop(), from the
// kernel's accounting (Linux: /proc/thread-self/io), less the reads that ask
// for the counts. start() is false where the system keeps no such count.
class ThreadReadMeter {
public:
    bool start();
    ThreadReads stop() const;

private:
    ThreadReads begun_;
};

// What a plain pass over the `size` bytes of the file at `path` reads
// through a FILE just opened: a small first read, then the rest, then the end
// found. Nothing where the system keeps no count.
ThreadReads plainPassReads(const std::filesystem::path& path, size_t size);

}  // namespace test

#endif
