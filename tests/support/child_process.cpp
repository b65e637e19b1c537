// SPDX-License-Identifier: MIT
#include "child_process.h"

#if defined(_WIN32)

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#  define NOMINMAX
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

namespace test {

namespace {

// Runs a piece of work and reports its result together with the peak memory before and after it.
// On Windows the work runs in the calling process and the child variant only returns an unfinished
// outcome. Elsewhere a forked child applies its limits, measures around the work and sends the
// whole outcome struct through a pipe, which the parent reads before it collects the exit status.
// A failed memory query gives -1.
int64_t peakWorkingSetBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) == 0) return -1;
    return static_cast<int64_t>(counters.PeakWorkingSetSize);
}

}  // namespace

bool childProcessesSupported() { return false; }

ChildOutcome runInChild(const std::function<int32_t()>&, const ChildOptions&) { return {}; }

ChildOutcome runMeasured(const std::function<int32_t()>& work) {
    ChildOutcome outcome;
    outcome.residentBefore = peakWorkingSetBytes();
    outcome.result = work();
    outcome.residentPeak = peakWorkingSetBytes();
    outcome.finished = outcome.residentBefore >= 0 && outcome.residentPeak >= 0;
    return outcome;
}

}  // namespace test

#else

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace test {

namespace {

int64_t peakResidentBytes() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return -1;
    return static_cast<int64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

void applyOptions(const ChildOptions& options) {
    if (!options.fileSizeLimit) return;
    (void)std::signal(SIGXFSZ, SIG_IGN);
    const auto limit = static_cast<rlim_t>(*options.fileSizeLimit);
    // Soft and hard limit are both lowered, so an unprivileged child cannot raise the limit again.
    const rlimit fileSize{limit, limit};
    // Exiting before anything is written leaves the parent with an empty pipe and a nonzero
    // status, hence an unfinished outcome.
    if (setrlimit(RLIMIT_FSIZE, &fileSize) != 0) _exit(2);
}

[[noreturn]] void runChild(int reportFd, const std::function<int32_t()>& work,
                           const ChildOptions& options) {
    applyOptions(options);
    ChildOutcome outcome;
    outcome.residentBefore = peakResidentBytes();
    outcome.result = work();
    outcome.residentPeak = peakResidentBytes();
    outcome.finished = true;
    const bool sent = write(reportFd, &outcome, sizeof outcome) == sizeof outcome;
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be flushed a second time.
    _exit(sent ? 0 : 3);
}

}  // namespace

bool childProcessesSupported() { return true; }

ChildOutcome runInChild(const std::function<int32_t()>& work, const ChildOptions& options) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        runChild(fds[1], work, options);
    }
    // The parent must drop its copy of the writing end before reading. Otherwise a child that dies
    // without reporting would leave read waiting for an end of file that never comes.
    close(fds[1]);
    ChildOutcome outcome;
    if (child > 0 && read(fds[0], &outcome, sizeof outcome) != sizeof outcome) outcome = {};
    close(fds[0]);
    int status = 0;
    // Waiting also reaps the child. A report that arrived in full still counts as unfinished when
    // the child was killed or exited with a nonzero code.
    if (child > 0 && (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
                      WEXITSTATUS(status) != 0))
        outcome.finished = false;
    return outcome;
}

ChildOutcome runMeasured(const std::function<int32_t()>& work) { return runInChild(work); }

}  // namespace test

#endif
