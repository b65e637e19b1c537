// SPDX-License-Identifier: MIT
// The program's commands. Each takes the arguments after its name and
// returns the exit status: 0 success, 1 a failed file (for check: one that
// does not load), 2 a usage error, 3 (check) every file loads but some with
// warnings.
#ifndef XIMG_BMP_TOOL_COMMANDS_H
#define XIMG_BMP_TOOL_COMMANDS_H

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text.h"

namespace tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitWarnings = 3;

using Arguments = std::vector<Argument>;

int runInfo(const Arguments& arguments);
int runCheck(const Arguments& arguments);
int runGrey(const Arguments& arguments);
int runColour(const Arguments& arguments);
int runDemo(const Arguments& arguments);

// Prints the usage text to `out`.
void printUsage(std::FILE* out);
// A usage error: one line on stderr, the message and a pointer to --help;
// kExitUsage.
int usageError(const std::string& message);

// A command's arguments, options apart from operands.
struct CommandLine {
    Arguments operands;
    std::vector<std::string> flags;  // as given, each one of the command's
    bool has(std::string_view flag) const;
};

// Splits `arguments` of `command`: words beginning with '-' (but "-" alone)
// are options wherever they stand, until "--", after which every word is an
// operand. --help prints the usage and ends the command with kExitOk; an
// option not in `flags` is a usage error. False when the command is over,
// with its exit status in `status`.
bool parseCommandLine(const char* command, const Arguments& arguments,
                      std::initializer_list<std::string_view> flags, CommandLine* parsed,
                      int* status);

// Diagnostics, on stderr: "ximg-bmp: FILE: message (CODE)" for a result code,
// "ximg-bmp: FILE: message" for a problem the program found itself.
void reportFailure(const std::string& file, int32_t rc);
void reportProblem(const std::string& file, const std::string& message);
// "message (CODE)": the code's name, or its value when no library names it.
std::string describeResult(int32_t rc);

}  // namespace tool

#endif
