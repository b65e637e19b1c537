// SPDX-License-Identifier: MIT
// Every loader entry point over the same bytes, for tests that hold them to
// one answer per file.
#ifndef TESTS_ENTRY_POINTS_H
#define TESTS_ENTRY_POINTS_H

#include <gtest/gtest.h>

#include "bmp_builder.h"

namespace test {

// Loads `file` through the four grey entry points (a stream over a FILE, a
// FILE, memory, a path) and the two three-plane ones (a FILE, a path), into
// new images, images with small storage and images of 0 x 0, and succeeds
// when each family gives one result code, one image size and the same pixels.
testing::AssertionResult oneAnswerFromEveryEntryPoint(const Bytes& file);

}  // namespace test

#endif
