// SPDX-License-Identifier: MIT
// Starts a program as a user's shell would, with its standard output caught
// through a pipe, its standard error in a file and, when asked, its standard
// input fed through a pipe. On Windows the program is started directly
// (CreateProcessW) with those handles, not through cmd.exe.
#ifndef TESTS_TOOL_PROCESS_H
#define TESTS_TOOL_PROCESS_H

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test {

struct ProgramCall {
    std::string program;          // the executable's path
    std::string launcher;         // POSIX: shell words before it (an emulator), may be empty
    std::vector<std::string> arguments;  // UTF-8
    std::filesystem::path errFile;       // receives standard error
    std::filesystem::path workingDir;    // empty: the test's own
    std::optional<std::string> input;    // bytes fed through a pipe as standard input
    // POSIX only: shell text before the command (a `ulimit`) and after it (a
    // redirection). Without input and without a redirection of its own,
    // standard input is the null device.
    std::string shellBefore;
    std::string shellAfter;
};

struct ProgramRun {
    int exitStatus = -1;  // -1 when the program did not exit normally
    int signal = 0;       // POSIX: the signal that ended it
    std::string out;      // standard output, bytes as written
    std::string err;      // standard error, LF line ends
    std::string failure;  // why the program could not be started or waited for
};

ProgramRun runProgram(const ProgramCall& call);

#if !defined(_WIN32)
// Starts the call (shellBefore, arguments, launcher, errFile, workingDir) with standard
// input and output on the given descriptors and every signal at its default
// action, as a shell starts a command; the process id, or -1.
int startProgram(const ProgramCall& call, int inputFd, int outputFd);
// Waits for a started program; out stays empty.
ProgramRun waitProgram(int pid, const ProgramCall& call);
#endif

// The argument as one POSIX shell word.
std::string shellQuoted(const std::string& argument);
// CR LF as LF, whatever a text mode wrote.
std::string withLf(const std::string& text);

}  // namespace test

#endif
