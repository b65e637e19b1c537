// SPDX-License-Identifier: MIT
// What the program's output tests write to or run as, made so that a fault in
// the program cannot reach the machine's own files: device nodes of the
// test's own in place of /dev/null and /dev/full, and a copy of the program
// that another user can run. POSIX only.
#ifndef TESTS_TOOL_TARGETS_H
#define TESTS_TOOL_TARGETS_H

#if !defined(_WIN32)

#include <filesystem>
#include <string>

namespace test {

// The character devices the tests write to.
enum class Device { Null, Full };

// A node of `device` made in `dir` under `name`, as only root may make one;
// empty, with the reason in `skip`, where it cannot be made.
std::string makeDeviceNode(const std::filesystem::path& dir, const std::string& name, Device device,
                           std::string* skip);

// The program and the shared libraries in `libraryDir`, copied into `into`
// (made enterable by everyone), and the words that start the copy as `uid`:
// the build tree may sit in a folder that user cannot enter.
struct ProgramCopy {
    std::string program;      // the copy's path
    std::string shellBefore;  // the library path and the change of user
    std::string skip;         // why it cannot run as that user here, or empty
};
// `launcher` is the emulator's shell words before the program, or empty.
ProgramCopy copyProgramForUser(const std::string& program, const std::string& launcher,
                               const std::filesystem::path& libraryDir, const std::filesystem::path& into,
                               unsigned uid);

}  // namespace test

#endif

#endif
