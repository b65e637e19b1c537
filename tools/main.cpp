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

void printUsage(std::FILE* out) {
    std::fputs(
        "usage: ximg-bmp info FILE...\n"
        "       ximg-bmp check [-v] FILE...\n"
        "       ximg-bmp grey [--to-memory] [-f] IN OUT\n"
        "       ximg-bmp colour [--to-memory] [-f] IN OUT\n"
        "       ximg-bmp demo [DIR]\n"
        "       ximg-bmp -h | --help | --version\n"
        "\n"
        "  info    print WIDTHxHEIGHT, row order, bits per pixel and the loaders\n"
        "          that load each FILE\n"
        "  check   print whether each FILE is a sound BMP, or its first problem\n"
        "          (-v: every problem, the header fields and each loader's answer)\n"
        "  grey    load IN as 8-bit grey and write it as an 8-bit BMP\n"
        "  colour  load IN into red, green and blue planes and write a 24-bit BMP\n"
        "          (--to-memory: write through a memory block of the computed size;\n"
        "          -f: write image bytes to a terminal too)\n"
        "  demo    write a test picture through every writer into DIR\n"
        "          (default ximg-bmp-demo) and check every loader reads it back\n"
        "\n"
        "IN or FILE '-' is standard input; pipes are read whole first. OUT '-' is\n"
        "standard output; devices, pipes and descriptors (/dev/stdout) are written\n"
        "straight. A regular OUT is replaced at the end of its links, only once the\n"
        "new file is complete. '--' ends the options.\n"
        "Exit status: 0 success, 1 a file failed or (check) is not sound, 2 a usage\n"
        "error.\n",
        out);
}

int usageError(const std::string& message) {
    std::fprintf(stderr, "ximg-bmp: %s; see 'ximg-bmp --help'\n", message.c_str());
    return kExitUsage;
}

namespace {

int run(const Arguments& all) {
    if (all.size() < 2) return usageError("no command given");
    const std::string& command = all[1].text;
    const Arguments rest(all.begin() + 2, all.end());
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
    if (command == "grey") return runGrey(rest);
    if (command == "colour") return runColour(rest);
    if (command == "demo") return runDemo(rest);
    return usageError("unknown command '" + command + "'");
}

// Results that stdio still holds count too: a full disk or closed pipe on
// standard output fails the run, with a diagnostic of its own only when
// nothing has been reported yet.
int runAndFlush(const Arguments& arguments) {
    installInterruptCleanup();
    const int status = run(arguments);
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
    for (int i = 0; i < argc; ++i) arguments.push_back(tool::argumentFromUtf8(argv[i]));
    return tool::runAndFlush(arguments);
}
#endif
