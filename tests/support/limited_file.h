// SPDX-License-Identifier: MIT
// A FILE that accepts a fixed number of bytes and then refuses every write, so
// tests can cut a writer's output at any byte. Unbuffered: each fwrite reaches
// the device at once. Available where the C library offers fopencookie (glibc).
#ifndef TESTS_LIMITED_FILE_H
#define TESTS_LIMITED_FILE_H

#include <cstddef>
#include <memory>

#include "bmp_builder.h"
#include "test_files.h"

namespace test {

struct WriteLog {
    Bytes accepted;              // every byte the FILE took, in order
    size_t refusedWrites = 0;    // write calls that stored fewer bytes than asked
    size_t writesAfterRefusal = 0;  // write calls made after the first such call
};

// Null where unsupported; tests then skip. `log` must outlive the FILE.
FilePtr limitedWriter(size_t limit, WriteLog* log);
bool limitedWriterSupported();

}  // namespace test

#endif
