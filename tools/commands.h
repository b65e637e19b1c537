// The program's commands. Each takes the arguments after its name and
// returns the exit status: 0 success, 1 a failed file, 2 a usage error.
#ifndef XIMG_BMP_TOOL_COMMANDS_H
#define XIMG_BMP_TOOL_COMMANDS_H

#include <vector>

#include "text.h"

namespace tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

using Arguments = std::vector<Argument>;

int runInfo(const Arguments& arguments);
int runGrey(const Arguments& arguments);
int runColour(const Arguments& arguments);
int runDemo(const Arguments& arguments);

// Prints the usage text to `out`.
void printUsage(std::FILE* out);
// A usage error: the message and the usage text on stderr; kExitUsage.
int usageError(const std::string& message);

}  // namespace tool

#endif
