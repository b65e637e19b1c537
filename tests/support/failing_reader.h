// SPDX-License-Identifier: MIT
// FILEs over bytes in memory whose devices fail as a test asks. The first:
// a FILE whose reads fail with an I/O error (not the
// end) from a given offset on, so tests can make the read right after the
// pixel rows fail, and which counts the reads and seeks stdio asks of it (the
// system calls a FILE over a file would make). Seekable; buffered as stdio
// buffers any FILE. Available where the C library offers fopencookie (glibc).
// Beside it: a FILE over a pipe.
#ifndef TESTS_FAILING_READER_H
#define TESTS_FAILING_READER_H

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "bmp_builder.h"
#include "test_files.h"
#include "thread_reads.h"

namespace test {

struct DeviceCalls {
    size_t reads = 0;
    size_t seeks = 0;
};

// Reads of bytes at or past `failFrom` fail with EIO; null where unsupported.
// `calls`, when given, counts what stdio asks of the device and must outlive
// the FILE.
FilePtr readerFailingFrom(const Bytes& bytes, size_t failFrom, DeviceCalls* calls = nullptr);
bool failingReaderSupported();

// An unbuffered FILE over `bytes` that counts the reads asked of its device
// and fails the failRequest-th (1-based; 0: none) with EIO, the bytes it was
// asked for lost as on a failing disk. Unbuffered, the C library asks byte by
// byte, so the count shows how far a reader went on. The caller may change
// both while the FILE is open; `control` must outlive it. Null where
// unsupported.
struct ReadRequests {
    size_t failRequest = 0;
    size_t requests = 0;
};
FilePtr readerFailingRequest(const Bytes& bytes, ReadRequests* control);

// A FILE over `bytes` that tells its position but cannot set one: every seek
// but the question "where am I" fails with EIO. Null where unsupported.
FilePtr readerThatCannotSeek(const Bytes& bytes);

// A FILE over a pipe already holding `content` (at most 4 KiB), its writing
// end closed; null when no pipe could be made.
FilePtr pipeWithBytes(const Bytes& content);

}  // namespace test

#endif
