// SPDX-License-Identifier: MIT
// ximg-bmp: probes, converts and round-trips BMP files through the codec.
#include <csignal>
#include <cstdio>
#include <string>

#include "commands.h"
#include "output.h"
#include "text.h"
#include "ximg_bmp.h"

namespace tool {

// Turns the command line into one call of a command and its result into the exit status. The
// platform's entry point converts argv to Arguments and passes them to runAndFlush(), which sets
// up the interrupt cleanup, lets run() choose the command by its first word, and then checks that
// standard output took all that was printed. Help and version are answered here; a missing or
// unknown command ends in usageError().
void printUsage(std::FILE* out) {
    std::fputs(
        "usage: ximg-bmp info FILE...\n"
        "       ximg-bmp check [-v] FILE...\n"
        "       ximg-bmp grey [--to-memory] [-f] IN OUT\n"
        "       ximg-bmp colour [--to-memory] [-f] IN OUT\n"
        "       ximg-bmp demo [DIR]\n"
        "       ximg-bmp -h | --help | --version\n"
        "\n"
        "  info    print each FILE's WIDTHxHEIGHT, row order, bits per pixel (and\n"
        "          compression) and whether grey and colour load it; why not, and\n"
        "          the conversion that helps, on standard error\n"
        "  check   print for each FILE one line: sound, with a summary; loads, with\n"
        "          warnings, and the first; or does not load, and why\n"
        "          (-v: every problem, the header fields and what grey and colour do)\n"
        "  grey    load IN as 8-bit grey and write it as an 8-bit BMP (also: gray)\n"
        "  colour  load IN into red, green and blue planes and write a 24-bit BMP\n"
        "          (also: color; --to-memory: write through a memory block of the\n"
        "          computed size; -f: write image bytes to a terminal too)\n"
        "  demo    write a test picture through every writer into DIR\n"
        "          (default ximg-bmp-demo) and check every loader reads it back\n"
        "\n"
        "IN or FILE '-' is standard input; pipes are read whole first. OUT '-' is\n"
        "standard output; devices, pipes and descriptors (/dev/stdout) are written\n"
        "straight. A regular OUT is replaced at the end of its links, only once the\n"
        "new file is complete. '--' ends the options.\n"
        "Exit status: 0 success; 1 a file failed or (check) does not load; 2 a usage\n"
        "error; 3 (check) every file loads, but not every one is sound.\n",
        out);
}

// Returns the status as well as printing, so a caller can report and leave in one statement. The
// message goes to standard error, which keeps it out of redirected results.
int usageError(const std::string& message) {
    std::fprintf(stderr, "ximg-bmp: %s; see 'ximg-bmp --help'\n", message.c_str());
    return kExitUsage;
}

namespace {

int run(const Arguments& all) {
    if (all.size() < 2) return usageError("no command given");
    const std::string& command = all[1].text;
    // Drops the program name and the command: `ximg-bmp grey a.bmp b.bmp` leaves a.bmp and b.bmp.
    // The size check above keeps begin() + 2 within range, and a command without operands gets an
    // empty list.
    const Arguments rest(all.begin() + 2, all.end());
    // Help that was asked for is a result, so it goes to standard output with status 0, unlike a
    // usage error.
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(stdout);
        return kExitOk;
    }
    if (command == "--version") {
        std::printf("ximg-bmp %s\n", XIMG_BMP_VERSION_STRING);
        return kExitOk;
    }
    if (command == "info") return runInfo(rest);
    if (command == "check") return runCheck(rest);
    // Either spelling.
    if (command == "grey" || command == "gray") return runGrey(rest);
    if (command == "colour" || command == "color") return runColour(rest);
    if (command == "demo") return runDemo(rest);
    return usageError("unknown command '" + command + "'");
}

// Results that stdio still holds count too: a full disk or closed pipe on
// standard output fails the run, with a diagnostic of its own only when
// nothing has been reported yet.
int runAndFlush(const Arguments& arguments) {
    // Comes before run(), so the cleanup is in place when a command starts to write.
    installInterruptCleanup();
    const int status = run(arguments);
    // Both tests are needed: fflush reports a failure on the bytes still held, while ferror
    // remembers one from an earlier write, after which the buffer may have nothing left to flush.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        if (status != kExitOk) return status;
        reportProblem("standard output", "write error");
        return kExitFailed;
    }
    return status;
}

}  // namespace

}  // namespace tool

#if defined(_WIN32)
// Windows hands the program its arguments as UTF-16 only through the wide entry.
int wmain(int argc, wchar_t** argv) {
    tool::Arguments arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(tool::argumentFromWide(argv[i]));
    return tool::runAndFlush(arguments);
}
#else
int main(int argc, char** argv) {
    tool::Arguments arguments;
    // argv[0] is kept, since run() expects the command at index 1.
    for (int i = 0; i < argc; ++i) arguments.push_back(tool::argumentFromUtf8(argv[i]));
    return tool::runAndFlush(arguments);
}
#endif
