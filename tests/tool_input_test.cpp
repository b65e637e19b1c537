// SPDX-License-Identifier: MIT
// The program's IN: a path, standard input as "-", and the program's own
// descriptors (/dev/stdin, /dev/fd/0), read from where they stand; what is
// refused as input; the largest input a pipe may bring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "tool_fixture.h"
#include "ximg_bmp.h"

#if !defined(_WIN32)
#  include <sys/socket.h>
#  include <sys/un.h>
#  include <unistd.h>
#endif

namespace {

using namespace tooltest;
using test::withLf;
namespace fs = std::filesystem;

class ToolInputTest : public ToolFixture {};

// Every command reads IN from a pipe: standard input as "-" (and, on POSIX,
// /dev/stdin) gives what the file by path gives.
TEST_F(ToolInputTest, EveryCommandReadsAPipe) {
    const ColourPicture picture = colourPicture(11, 5, true);
    const std::string in = put("in.bmp", picture.file);
    std::vector<std::string> names = {"-"};
#if !defined(_WIN32)
    names.push_back("/dev/stdin");
#endif
    for (const std::string& name : names) {
        const ToolRun info = runWithInput({"info", name}, picture.file);
        EXPECT_EQ(info.exitStatus, 0) << name << ": " << info.err;
        EXPECT_EQ(withLf(info.out), name + ": 11x5, bottom-up, 24 bpp" + kLoadsBoth);
        for (const char* family : {"grey", "colour"}) {
            for (const char* writer : {"--to-memory", "-f"}) {
                const std::string byPath = pathOf(std::string(family) + "-path.bmp");
                const std::string byPipe = pathOf(std::string(family) + "-pipe.bmp");
                ASSERT_EQ(run({family, writer, in, byPath}).exitStatus, 0);
                const ToolRun piped = runWithInput({family, writer, name, byPipe}, picture.file);
                EXPECT_EQ(piped.exitStatus, 0) << family << " " << name << ": " << piped.err;
                EXPECT_EQ(test::readFileBytes(byPipe), test::readFileBytes(byPath)) << family << " " << writer << " " << name;
            }
        }
    }
    // A pipe that holds no BMP fails as the file would.
    expectCase({{"grey", "-", pathOf("x.bmp")}, 1, "", diagnostic("-", "the file is empty (BMP_E_READ)")},
               runWithInput({"grey", "-", pathOf("x.bmp")}, Bytes{}));
}


#if !defined(_WIN32)

// `name` as "IN" where a line names the file ("NAME: ...", "ximg-bmp: NAME:
// ..."), so answers about the same bytes under different names compare.
std::string withName(const std::string& text, const std::string& name) {
    std::string out;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        std::string line = text.substr(start, end - start);
        for (const std::string& lead : {std::string(), std::string("ximg-bmp: ")})
            if (line.rfind(lead + name + ":", 0) == 0) line.replace(lead.size(), name.size(), "IN");
        out += line;
        start = end;
    }
    return out;
}

// What one command line answers about IN: its status, both streams with
// IN's name taken out, and the bytes it wrote.
struct Answer {
    int status = -1;
    std::string out;
    std::string err;
    Bytes written;
    bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Answer& a) {
    return os << "status " << a.status << ", out \"" << a.out << "\", err \"" << a.err << "\", " << a.written.size()
              << " bytes written";
}

// The same bytes through the path, "-" and /dev/stdin, each from a pipe and
// from a redirected file, give the same answer in every command: the colour
// loader moves within a copy in memory as it moves within the file.
TEST_F(ToolInputTest, TheSameBytesGiveTheSameAnswerHoweverTheyComeIn) {
    test::BmpLayout palette8;
    palette8.bitCount = 8;
    palette8.width = 3;
    palette8.height = 2;
    palette8.palette = test::greyPalette(256);
    palette8.pixels = {7, 7, 7, 0, 9, 9, 9, 0};
    test::BmpLayout intoPalette = palette8;
    intoPalette.offBits = 154;  // inside the palette: the rows are read from there
    test::BmpLayout pastEnd = palette8;
    pastEnd.offBits = 5000;
    test::BmpLayout farOff = palette8;
    farOff.offBits = 0x80000000u;
    Bytes cut = test::buildBmp(palette8);
    cut.resize(cut.size() - 5);
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"sound", test::buildBmp(palette8)},          {"offset-in-palette", test::buildBmp(intoPalette)},
        {"offset-past-end", test::buildBmp(pastEnd)}, {"offset-2^31", test::buildBmp(farOff)},
        {"cut", cut},
    };
    for (const auto& [label, bytes] : files) {
        const std::string file = put(label + ".bmp", bytes);
        const std::string out = pathOf("out.bmp");
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"info"}, {"check", "-v"}, {"grey"}, {"colour"}}) {
            const bool converts = command[0] == "grey" || command[0] == "colour";
            auto answer = [&](const std::string& name, RunOptions options) {
                fs::remove(out);
                std::vector<std::string> arguments = command;
                arguments.push_back(name);
                if (converts) arguments.push_back(out);
                const ToolRun result = run(arguments, options);
                Answer a{result.exitStatus, withName(withLf(result.out), name), withName(result.err, name), {}};
                if (fs::exists(out)) a.written = test::readFileBytes(out);
                return a;
            };
            const Answer want = answer(file, {});
            RunOptions piped;
            piped.input = std::string(bytes.begin(), bytes.end());
            RunOptions redirected;
            redirected.shellAfter = " <" + test::shellQuoted(file);
            for (const char* name : {"-", "/dev/stdin"}) {
                EXPECT_EQ(answer(name, piped), want) << label << ": " << command[0] << " " << name << " from a pipe";
                EXPECT_EQ(answer(name, redirected), want)
                    << label << ": " << command[0] << " " << name << " from a file";
            }
        }
    }
}

// A standard input that is a file read part of the way: "-", /dev/stdin and
// /dev/fd/0 all read on from where it stands, as a redirection gives it.
TEST_F(ToolInputTest, AStandardInputFileIsReadFromWhereItStands) {
    Bytes container(100, 'J');
    const ColourPicture picture = colourPicture(4, 3, false);
    container.insert(container.end(), picture.file.begin(), picture.file.end());
    const std::string file = put("container.bin", container);
    for (const char* name : {"-", "/dev/stdin", "/dev/fd/0"}) {
        RunOptions skipped;
        skipped.shellBefore = "{ dd of=/dev/null bs=100 count=1 2>/dev/null; ";
        skipped.shellAfter = "; } <" + test::shellQuoted(file);
        expectCase({{"info", name}, 0, std::string(name) + ": 4x3, top-down, 24 bpp" + kLoadsBoth, ""},
                   run({"info", name}, skipped));
        skipped.shellBefore = "{ dd of=/dev/null bs=100 count=1 2>/dev/null; ";
        const ToolRun grey = run({"grey", name, pathOf("grey.bmp")}, skipped);
        EXPECT_EQ(grey.exitStatus, 0) << name << ": " << grey.err;
        test::Image8 loaded;
        ASSERT_EQ(ximg_bmpLoadFilename8(fs::path(pathOf("grey.bmp")).wstring().c_str(), &loaded.image), 0) << name;
        EXPECT_EQ(loaded.pixels(), picture.grey()) << name;
    }
}

// What cannot be read as IN is named: a socket by path (reached only by
// connecting), a folder as standard input (a read error, not "no BMP"), a
// device, which may never end.
TEST_F(ToolInputTest, InputsThatCannotBeReadAreNamed) {
    const std::string socketPath = pathOf("sock");
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string folder = pathOf("folder");
    fs::create_directory(folder);
    RunOptions fromFolder;
    fromFolder.shellAfter = " <" + test::shellQuoted(folder);
    RunOptions fromZero;
    fromZero.shellAfter = " </dev/zero";
    const std::string socketWords = "is a socket, which cannot be opened by name; send its bytes on standard input";
    const std::vector<std::pair<CommandCase, RunOptions>> cases = {
        {{{"info", socketPath}, 1, "", diagnostic(socketPath, socketWords)}, {}},
        {{{"check", socketPath}, 1, "", diagnostic(socketPath, socketWords)}, {}},
        {{{"grey", socketPath, pathOf("a.bmp")}, 1, "", diagnostic(socketPath, socketWords)}, {}},
        {{{"info", "-"}, 1, "", diagnostic("-", "read error (XSYS_E_READFAULT)")}, fromFolder},
        {{{"check", "-"}, 1, "", diagnostic("-", "read error (XSYS_E_READFAULT)")}, fromFolder},
        {{{"info", "/dev/stdin"}, 1, "", diagnostic("/dev/stdin", "is a directory")}, fromFolder},
        {{{"info", "/dev/stdin"}, 1, "", diagnostic("/dev/stdin", "is not a regular file or a pipe")}, fromZero},
    };
    for (const auto& [c, options] : cases) expectCase(c, run(c.arguments, options));
    ::close(listener);
    EXPECT_FALSE(fs::exists(pathOf("a.bmp")));
}

class ToolInputLargeTest : public ToolFixture {};

// A pipe may bring 2147483647 bytes, the most a memory block holds: all of
// them are read (check counts them); one byte more is refused.
TEST_F(ToolInputLargeTest, APipeOfTheLargestSizeIsReadWhole) {
    if (sizeof(void*) < 8) GTEST_SKIP() << "a 32-bit program has no address space for these inputs";
    const Bytes picture = sizedFile(24, 1, 1);
    const std::string head = put("head.bmp", picture);
    const int64_t largest = INT32_MAX;
    for (int64_t total : {largest, largest + 1}) {
        RunOptions piped;
        piped.shellBefore = "{ cat " + test::shellQuoted(head) + " && head -c " +
                            std::to_string(total - static_cast<int64_t>(picture.size())) + " /dev/zero; } | ";
        piped.shellAfter = " <&0";  // standard input stays the pipe, not the null device
        const ToolRun result = run({"check", "-"}, piped);
        if (total == largest) {
            expectCase({{"check", "-"},
                        3,
                        "-: loads, with warnings (1x1, bottom-up, 24 bpp, 2147483647 bytes): bfSize says 58 bytes, "
                        "the file holds 2147483647\n",
                        ""},
                       result);
        } else {
            expectCase({{"check", "-"},
                        1,
                        "",
                        diagnostic("-", "holds more than 2147483647 bytes, the largest BMP the program reads from "
                                        "a pipe")},
                       result);
        }
    }
}

#endif

}  // namespace
