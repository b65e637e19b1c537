// SPDX-License-Identifier: MIT
// The ximg-bmp program: what its command lines print, on which stream, what
// they write and their exit status.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "tool_fixture.h"
#include "tool_process.h"
#include "ximg_bmp.h"

#if !defined(_WIN32)
#  include <dlfcn.h>
#endif

namespace {

using test::Bytes;
using test::withLf;
namespace fs = std::filesystem;

using namespace tooltest;

std::wstring widePath(const std::string& path) { return fs::path(path).wstring(); }

class ToolTest : public ToolFixture {};

TEST_F(ToolTest, CommandLineConventions) {
    const std::string topDown = put("top-down.bmp", sizedFile(24, 640, -480));
    const std::string grey = put("grey.bmp", sizedFile(8, 3, 2));
    Bytes cut = sizedFile(24, 640, -480);
    cut.resize(30);
    const std::string truncated = put("truncated.bmp", cut);
    const std::string text = put("text.bmp", Bytes(80, 'x'));
    const std::string dashed = "-dashed.bmp";  // relative: only so it begins with '-'
    put(dashed, colourPicture(7, 1, false).file);
    const std::string valid = put("valid.bmp", colourPicture(2, 2, true).file);
    const std::string folder = pathOf("folder");
    fs::create_directory(folder);
    const std::string missing = pathOf("missing.bmp");
    const std::string noDir = pathOf("no-dir");
    const std::string readError = "a read failed or the file ends early (BMP_E_READ)";
    const std::string notFound = "no such file or directory (XSYS_E_NOTFOUND)";
    const std::string notBmp = "text, not a BMP (BMP_E_FORMAT)";

    const std::vector<CommandCase> cases = {
        // Results on stdout; heights positive, with the row order, and
        // which loaders load the file.
        {{"info", topDown}, 0, topDown + ": 640x480, top-down, 24 bpp" + kLoadsBoth, ""},
        {{"info", grey, topDown}, 0,
         grey + ": 3x2, bottom-up, 8 bpp" + kLoadsBoth + topDown + ": 640x480, top-down, 24 bpp" + kLoadsBoth, ""},
        // Diagnostics on stderr, "ximg-bmp: FILE: message (CODE)", one per
        // failure; exit 1 when any file failed, the others still reported.
        {{"info", truncated, grey}, 1, grey + ": 3x2, bottom-up, 8 bpp" + kLoadsBoth, diagnostic(truncated, readError)},
        {{"info", text}, 1, "", diagnostic(text, notBmp)},
        {{"info", missing}, 1, "", diagnostic(missing, notFound)},
        {{"info", folder}, 1, "", diagnostic(folder, "is a directory")},
        {{"grey", folder, pathOf("a.bmp")}, 1, "", diagnostic(folder, "is a directory")},
        {{"colour", folder, pathOf("a.bmp")}, 1, "", diagnostic(folder, "is a directory")},
        {{"grey", valid, folder}, 1, "", diagnostic(folder, "is a directory")},
        {{"grey", text, pathOf("a.bmp")}, 1, "", diagnostic(text, notBmp)},
        {{"colour", text, pathOf("a.bmp")}, 1, "", diagnostic(text, notBmp)},
        {{"grey", missing, pathOf("a.bmp")}, 1, "", diagnostic(missing, notFound)},
        // A folder that cannot hold the new file is named.
        {{"colour", "--to-memory", valid, pathOf("no-dir/a.bmp")}, 1, "",
         diagnostic(pathOf("no-dir/a.bmp"), "cannot create a file in " + noDir + ": " + notFound)},
        // "--" ends the options; a word with a dash before it is an option.
        {{"info", "--", dashed}, 0, dashed + ": 7x1, top-down, 24 bpp" + kLoadsBoth, "", true},
        {{"grey", "--", dashed, "out.bmp"}, 0, "wrote out.bmp (1106 bytes)\n", "", true},
        {{"--version"}, 0, std::string("ximg-bmp ") + XIMG_BMP_VERSION_STRING + "\n", ""},
        // Usage errors: one line on stderr that points at --help, exit 2.
        {{"info", dashed}, 2, "", usage("info: unknown option '" + dashed + "'"), true},
        {{"grey", "a", "b", "--to-disk"}, 2, "", usage("grey: unknown option '--to-disk'")},
        {{}, 2, "", usage("no command given")},
        {{"frobnicate"}, 2, "", usage("unknown command 'frobnicate'")},
        {{"info"}, 2, "", usage("info needs at least one FILE")},
        {{"grey", "only-one"}, 2, "", usage("grey needs IN and OUT")},
        {{"colour", "a", "b", "c"}, 2, "", usage("colour needs IN and OUT")},
        {{"demo", "a", "b"}, 2, "", usage("demo takes at most one DIR")},
        // demo writes into a directory, and says so when given a file.
        {{"demo", valid}, 1, "", diagnostic(valid, "exists and is not a directory: demo writes its files into one")},
    };
    for (const CommandCase& c : cases) expectCase(c, c.inDir ? runInDir(c.arguments) : run(c.arguments));
    // Nothing was written by the failed conversions.
    EXPECT_FALSE(fs::exists(pathOf("a.bmp")));
}

TEST_F(ToolTest, HelpPrintsUsageOnStdout) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"grey", "--help"}, {"info", "x", "-h"}}) {
        const ToolRun result = run(arguments);
        EXPECT_EQ(result.exitStatus, 0) << arguments[0];
        EXPECT_EQ(result.out.rfind("usage: ximg-bmp info FILE...", 0), 0u) << result.out;
        EXPECT_EQ(result.err, "");
    }
}

// A program built against this header runs with the library of the same
// major version: the shared library's name (its SONAME) carries the header's
// major version, so a library of another major version is not taken.
TEST(Version, TheSharedLibraryCarriesTheHeadersMajorVersion) {
#if defined(__linux__)
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ximg_bmpGetImageSize), &info), 0);
    const std::string loaded = fs::path(info.dli_fname).filename().string();
    if (loaded.rfind("libximg_bmp.so", 0) != 0) GTEST_SKIP() << "linked statically: " << loaded;
    EXPECT_EQ(loaded, "libximg_bmp.so." + std::to_string(XIMG_BMP_VERSION_MAJOR));
#else
    GTEST_SKIP() << "Windows DLL names carry no version";
#endif
}

// Paths reach the file they name and print back unchanged, UTF-8 or not.
TEST_F(ToolTest, PathsPrintAsGiven) {
    const std::string utf8 = put("gr\xC3\xBC\xC3\x9F" "e.bmp", sizedFile(1, 9, 2));
    expectCase({{"info", utf8}, 0, utf8 + ": 9x2, bottom-up, 1 bpp" + kLoadsBoth, ""}, run({"info", utf8}));
    const std::string out = pathOf("gr\xC3\xBC\xC3\x9F" "e-out.bmp");
    expectCase({{"grey", utf8, out}, 0, "wrote " + out + " (1122 bytes)\n", ""}, run({"grey", utf8, out}));
#if !defined(_WIN32)
    // A name that is not UTF-8: legal here, and reached byte for byte.
    const std::string notUtf8 = put("bad\xFF.bmp", sizedFile(24, 1, 1));
    const std::string notUtf8Out = pathOf("out\xFF\xC3.bmp");
    expectCase({{"info", notUtf8}, 0, notUtf8 + ": 1x1, bottom-up, 24 bpp" + kLoadsBoth, ""}, run({"info", notUtf8}));
    expectCase({{"colour", notUtf8, notUtf8Out}, 0, "wrote " + notUtf8Out + " (1102 bytes)\n", ""},
               run({"colour", notUtf8, notUtf8Out}));
    EXPECT_TRUE(fs::exists(fs::path(notUtf8Out)));
#endif
}

TEST_F(ToolTest, GreyWritesTheMeanAsAnEightBitFile) {
    const ColourPicture picture = colourPicture(5, 3, false);
    const std::string in = put("in.bmp", picture.file);
    Bytes previous;
    for (bool toMemory : {false, true}) {
        const std::string out = pathOf(toMemory ? "memory.bmp" : "path.bmp");
        std::vector<std::string> arguments = {"grey", in, out};
        if (toMemory) arguments.push_back("--to-memory");
        const ToolRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << (toMemory ? "--to-memory" : "FILE writer") << result.err;
        const Bytes written = test::readFileBytes(out);
        EXPECT_EQ(withLf(result.out), "wrote " + out + " (" + std::to_string(written.size()) + " bytes)\n");
        EXPECT_EQ(written.size(), 1098u + 3 * 8);  // palette and trailer; rows of 5 padded to 8
        EXPECT_EQ(test::readU16(written, 28), 8);

        test::Image8 loaded;
        ASSERT_EQ(ximg_bmpLoadFilename8(widePath(out).c_str(), &loaded.image), 0);
        EXPECT_EQ(loaded.pixels(), picture.grey());
        // Both writers produce the same grey file.
        if (!previous.empty()) {
            EXPECT_EQ(written, previous);
        }
        previous = written;
    }
}

TEST_F(ToolTest, ColourKeepsThePlanes) {
    const ColourPicture picture = colourPicture(7, 4, true);
    const std::string in = put("in.bmp", picture.file);
    for (bool toMemory : {false, true}) {
        const std::string out = pathOf(toMemory ? "memory.bmp" : "path.bmp");
        std::vector<std::string> arguments = {"colour", "--to-memory", in, out};
        if (!toMemory) arguments.erase(arguments.begin() + 1);
        const ToolRun result = run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << (toMemory ? "--to-memory" : "FILE writer") << result.err;
        const Bytes written = test::readFileBytes(out);
        // The memory form has no palette; rows of 21 bytes pad to 24.
        EXPECT_EQ(written.size(), (toMemory ? 74u : 1098u) + 4 * 24) << (toMemory ? "--to-memory" : "FILE writer");

        test::Image3Plane8 loaded;
        ASSERT_EQ(ximg_bmpLoadFilename3Plane8(widePath(out).c_str(), &loaded.image), 0);
        for (int plane = 0; plane < 3; ++plane)
            EXPECT_EQ(loaded.pixels(plane), picture.plane(plane)) << "plane " << plane;
    }
}

TEST_F(ToolTest, DemoRoundTripsEveryWriterThroughEveryLoader) {
    const std::string dir = pathOf("demo/nested");
    const ToolRun result = run({"demo", dir});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> names = {"grey-stdio.bmp",   "grey-path.bmp",   "grey-memory.bmp",
                                            "colour-stdio.bmp", "colour-path.bmp", "colour-memory.bmp"};
    std::string want;
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        want += "wrote " + path + " (" + std::to_string(fs::file_size(path)) + " bytes): round trip ok\n";
    }
    EXPECT_EQ(withLf(result.out), want);
}

}  // namespace

namespace {

fs::path manualPage() { return fs::path(XIMG_BMP_SOURCE_DIR) / "tools" / "ximg-bmp.1"; }

// The page's words as they print: font changes and escaped dashes undone.
std::string manualText(const std::string& source) {
    std::string text;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size()) {
            const char next = source[i + 1];
            if (next == '-') text += '-';
            i += next == 'f' ? 2 : 1;  // \fB, \fR, \fI: gone
            continue;
        }
        text += source[i];
    }
    return text;
}

// Options (words of one or two dashes and letters) and commands (the word
// after "ximg-bmp " at the start of a usage line) in a text.
std::set<std::string> optionsIn(const std::string& text) {
    std::set<std::string> found;
    for (size_t at = 0; (at = text.find('-', at)) != std::string::npos;) {
        const bool starts = at == 0 || std::string(" [|(,").find(text[at - 1]) != std::string::npos;
        size_t end = at;
        while (end < text.size() && text[end] == '-') ++end;
        const size_t dashes = end - at;
        while (end < text.size() && (std::isalpha(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
        const std::string word = text.substr(at, end - at);
        if (starts && dashes <= 2 && end > at + dashes && word.back() != '-') found.insert(word);
        at = end;
    }
    return found;
}

std::set<std::string> commandsIn(const std::string& text) {
    std::set<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find("ximg-bmp ");
        if (at == std::string::npos) continue;
        const size_t start = at + 9;
        size_t end = start;
        while (end < line.size() && std::islower(static_cast<unsigned char>(line[end]))) ++end;
        if (end > start) found.insert(line.substr(start, end - start));
    }
    return found;
}

// The manual page names every command and option --help names, and no other,
// with the program's version.
TEST_F(ToolTest, ManualPageIsInStepWithHelp) {
    std::ifstream file(manualPage(), std::ios::binary);
    if (!file) GTEST_SKIP() << "the source tree's manual page cannot be read from here: " << manualPage().string();
    std::stringstream source;
    source << file.rdbuf();
    // The examples use other programs' options.
    const std::string whole = manualText(source.str());
    const std::string page = whole.substr(0, whole.find(".SH EXAMPLES"));
    const ToolRun help = run({"--help"});
    ASSERT_EQ(help.exitStatus, 0);
    const std::string usage = withLf(help.out);
    EXPECT_EQ(optionsIn(page), optionsIn(usage));
    std::string synopsis = page.substr(page.find(".SH SYNOPSIS"), page.find(".SH DESCRIPTION") - page.find(".SH SYNOPSIS"));
    std::string joined;  // ".B ximg-bmp info" lines as the usage prints them
    for (char c : synopsis) joined += c == '.' ? ' ' : c;
    EXPECT_EQ(commandsIn(usage.substr(0, usage.find("\n\n"))), commandsIn(joined));
    EXPECT_NE(whole.find(std::string("\"ximg-bmp ") + XIMG_BMP_VERSION_STRING + "\""), std::string::npos)
        << "the page's version is not " << XIMG_BMP_VERSION_STRING;
}

#if !defined(_WIN32)
// man renders the page without a warning.
TEST(ToolManualPage, RendersWithoutWarnings) {
    if (std::system("command -v man >/dev/null 2>&1") != 0) GTEST_SKIP() << "man is not installed";
    const std::string command = "MANWIDTH=80 man --warnings -l " + test::shellQuoted(manualPage().string()) +
                                " 2>&1 >/dev/null";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string warnings;
    char buffer[512];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) warnings.append(buffer, got);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "man failed: " << warnings;
    EXPECT_EQ(warnings, "");
}
#endif

}  // namespace
