// SPDX-License-Identifier: MIT
// What the program's tests share: running the built ximg-bmp with its
// streams caught, a folder of files for it, one command line's expected
// answer, and the files the tests feed it. Header-only: XIMG_BMP_TOOL and
// XIMG_BMP_TOOL_LAUNCHER come from the test program that includes it.
#ifndef TESTS_TOOL_FIXTURE_H
#define TESTS_TOOL_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "tool_process.h"

#ifndef XIMG_BMP_TOOL_LAUNCHER
// The emulator that runs the program when it is built for another CPU, as
// shell words; none for a native build.
#  define XIMG_BMP_TOOL_LAUNCHER ""
#endif

namespace tooltest {

using test::Bytes;
using ToolRun = test::ProgramRun;

// What a test asks of one run of the program beyond its arguments.
struct RunOptions {
    std::string shellBefore;  // POSIX: a `ulimit`, say, or a pipeline's start
    std::string shellAfter;   // POSIX: a redirection
    std::filesystem::path workingDir;
    std::optional<std::string> input;  // fed through a pipe as standard input
};

inline test::ProgramCall toolCall(const std::vector<std::string>& arguments, const std::filesystem::path& errFile,
                                  const RunOptions& options = {}) {
    test::ProgramCall call;
    call.program = XIMG_BMP_TOOL;
#if !defined(_WIN32)
    // A Windows test runs inside the emulator already, as does the program it starts.
    call.launcher = XIMG_BMP_TOOL_LAUNCHER;
#endif
    call.arguments = arguments;
    call.errFile = errFile;
    call.workingDir = options.workingDir;
    call.input = options.input;
    call.shellBefore = options.shellBefore;
    call.shellAfter = options.shellAfter;
    return call;
}

inline ToolRun runTool(const std::vector<std::string>& arguments, const std::filesystem::path& errFile,
                       const RunOptions& options = {}) {
    ToolRun run = test::runProgram(toolCall(arguments, errFile, options));
    EXPECT_EQ(run.failure, "") << "the program could not be run";
    return run;
}

// A file every loader loads: rows of zeros, a grey palette below 24 bits.
inline Bytes sizedFile(uint16_t bitCount, int32_t width, int32_t height) {
    test::BmpLayout layout;
    layout.bitCount = bitCount;
    layout.width = width;
    layout.height = height;
    if (bitCount <= 8) layout.palette = test::greyPalette(1 << bitCount);
    const int64_t rows = height < 0 ? -int64_t{height} : height;
    layout.pixels.resize(static_cast<size_t>(test::rowStride(bitCount, width) * rows));
    return test::buildBmp(layout);
}

// A 24-bit picture and its grey form, the integer mean of each pixel.
struct ColourPicture {
    test::Picture rows;  // blue, green, red per pixel, top row first
    Bytes file;
    Bytes grey() const {
        Bytes out;
        for (const Bytes& row : rows)
            for (size_t x = 0; x + 2 < row.size(); x += 3)
                out.push_back(static_cast<uint8_t>((row[x] + row[x + 1] + row[x + 2]) / 3));
        return out;
    }
    Bytes plane(int index) const {  // plane 0 red, stored third
        Bytes out;
        for (const Bytes& row : rows)
            for (size_t x = 0; x + 2 < row.size(); x += 3) out.push_back(row[x + 2 - static_cast<size_t>(index)]);
        return out;
    }
};

inline ColourPicture colourPicture(int32_t width, int32_t height, bool bottomUp) {
    ColourPicture picture;
    picture.rows = test::randomPicture(3 * width, height, 11);
    picture.file = test::buildBmp(test::pictureLayout(24, width, picture.rows, bottomUp));
    return picture;
}

inline std::set<std::string> namesIn(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// A folder for the files of one test, and the program run on them.
class ToolFixture : public testing::Test {
protected:
    std::string put(const std::string& name, const Bytes& bytes) {
        const std::filesystem::path path = dir_.path() / name;
        test::writeFileBytes(path, bytes);
        return path.string();
    }
    std::string pathOf(const std::string& name) const { return (dir_.path() / name).string(); }
    ToolRun run(const std::vector<std::string>& arguments, RunOptions options = {}) {
        return runTool(arguments, errFile(), options);
    }
    ToolRun runInDir(const std::vector<std::string>& arguments) {
        RunOptions options;
        options.workingDir = dir_.path();
        return run(arguments, options);
    }
    ToolRun runWithInput(const std::vector<std::string>& arguments, const Bytes& input) {
        RunOptions options;
        options.input = std::string(input.begin(), input.end());
        return run(arguments, options);
    }
    std::filesystem::path errFile() const { return errDir_.path() / "stderr.txt"; }

    test::TempDir dir_;
    test::TempDir errDir_;  // apart, so dir_ holds only what the program left
};

// One command line: its exit status and both streams exactly.
struct CommandCase {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
    bool inDir = false;  // run in the test's directory, for relative names
};

inline std::string shownCommand(const std::vector<std::string>& arguments) {
    std::string shown = "ximg-bmp";
    for (const std::string& a : arguments) shown += " " + a;
    return shown;
}

inline void expectCase(const CommandCase& c, const ToolRun& run) {
    const std::string shown = shownCommand(c.arguments);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << shown << "\nstderr: " << run.err;
    EXPECT_EQ(test::withLf(run.out), c.out) << shown;
    EXPECT_EQ(run.err, c.err) << shown;
}

inline std::string diagnostic(const std::string& file, const std::string& message) {
    return "ximg-bmp: " + file + ": " + message + "\n";
}

inline std::string usage(const std::string& message) {
    return "ximg-bmp: " + message + "; see 'ximg-bmp --help'\n";
}

inline const std::string kLoadsBoth = ", loads as grey and colour\n";

}  // namespace tooltest

#endif
