// SPDX-License-Identifier: MIT
// Option parsing shared by the commands, and the program's diagnostics.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>

#include "commands.h"
#include "ximg_bmp_results.h"

namespace tool {

// Sorts a command's words into operands and flags, and words the failures the commands report. The
// parser appends to the CommandLine it is given and sets the exit status only when it returns
// false, so callers initialise both. A result code goes through describeResult for its text, then
// reportProblem prints it.
bool CommandLine::has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

bool parseCommandLine(const char* command, const Arguments& arguments,
                      std::initializer_list<std::string_view> flags, CommandLine* parsed,
                      int* status) {
    bool optionsEnded = false;
    for (const Argument& argument : arguments) {
        const std::string& word = argument.text;
        // An empty word or a lone "-" is too short to be an option. Once "--" has been seen this
        // branch takes everything, even a second "--".
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            parsed->operands.push_back(argument);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            printUsage(stdout);
            *status = kExitOk;
            return false;
        } else if (std::find(flags.begin(), flags.end(), word) != flags.end()) {
            parsed->flags.push_back(word);
        } else {
            *status = usageError(std::string(command) + ": unknown option '" + word + "'");
            return false;
        }
    }
    return true;
}

std::string describeResult(int32_t rc) {
    std::string name = ximg_bmpResultName(rc);
    // A code without a name is shown as its 32 bits in hex: -1 gives 0xffffffff, ten characters
    // that fit the buffer with their terminator.
    if (name == "unknown") {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08" PRIx32, static_cast<uint32_t>(rc));
        name = hex;
    }
    return std::string(ximg_bmpResultMessage(rc)) + " (" + name + ")";
}

void reportFailure(const std::string& file, int32_t rc) { reportProblem(file, describeResult(rc)); }

void reportProblem(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "ximg-bmp: %s: %s\n", file.c_str(), message.c_str());
}

}  // namespace tool
