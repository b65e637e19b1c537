// SPDX-License-Identifier: MIT
// A FILE over bytes in memory whose reads fail with an I/O error (not the
// end) from a given offset on, so tests can make the read right after the
// pixel rows fail. Seekable; buffered as stdio buffers any FILE. Available
// where the C library offers fopencookie (glibc).
#ifndef TESTS_FAILING_READER_H
#define TESTS_FAILING_READER_H

#include <cstddef>

#include "bmp_builder.h"
#include "test_files.h"

namespace test {

// Reads of bytes at or past `failFrom` fail with EIO; null where unsupported.
FilePtr readerFailingFrom(const Bytes& bytes, size_t failFrom);
bool failingReaderSupported();

}  // namespace test

#endif
