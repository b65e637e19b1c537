// SPDX-License-Identifier: MIT
// Runs a piece of a test in a child process, so that a resource limit or a
// memory measurement concerns that piece alone. Child processes are POSIX
// only; elsewhere childProcessesSupported() is false and tests skip, while
// runMeasured measures in-process.
#ifndef TESTS_CHILD_PROCESS_H
#define TESTS_CHILD_PROCESS_H

#include <cstdint>
#include <functional>
#include <optional>

namespace test {

bool childProcessesSupported();

struct ChildOptions {
    // RLIMIT_FSIZE for the child, with SIGXFSZ ignored, so that a write past
    // the limit fails with EFBIG instead of killing the child.
    std::optional<int64_t> fileSizeLimit;
};

struct ChildOutcome {
    bool finished = false;       // the child ran `work` and reported back
    int32_t result = 0;          // what `work` returned
    int64_t residentBefore = 0;  // the child's peak resident bytes before `work`
    int64_t residentPeak = 0;    // and after it
};

// Forks, applies the options in the child, runs `work` there and returns what
// it reported. The child ends with _exit, so nothing it allocated is freed.
ChildOutcome runInChild(const std::function<int32_t()>& work, const ChildOptions& options = {});

// Runs `work` with its peak memory measured: in a child process where there
// is fork, so that the figure concerns `work` alone; on Windows in this
// process, from its peak working set (GetProcessMemoryInfo). There the figure
// is the growth past the highest peak so far, so `work` should free what it
// allocates and the process should have done little before.
ChildOutcome runMeasured(const std::function<int32_t()>& work);

}  // namespace test

#endif
