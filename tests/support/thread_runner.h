// SPDX-License-Identifier: MIT
// Runs test bodies on threads of their own. GCC's win32 thread model has no
// std::thread, so the Windows half uses Win32 threads.
#ifndef TESTS_THREAD_RUNNER_H
#define TESTS_THREAD_RUNNER_H

#include <functional>

namespace test {

// Runs body(0) ... body(count - 1), each on its own thread; the threads are
// all created before any starts its body, and every one has ended on return.
// A thread that cannot be started fails the calling test.
void runTogether(int count, const std::function<void(int)>& body);

}  // namespace test

#endif
