// SPDX-License-Identifier: MIT
// The ximg-bmp program: what its command lines print, on which stream, what
// they write and their exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "ximg_bmp.h"

#if !defined(_WIN32)
#  include <sys/stat.h>
#  include <sys/wait.h>
#endif

namespace {

using test::Bytes;
namespace fs = std::filesystem;

std::string quoted(const std::string& argument) {
#if defined(_WIN32)
    return "\"" + argument + "\"";
#else
    std::string out = "'";
    for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

// Line ends as LF, whatever the system's text mode wrote.
std::string withLf(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

struct ToolRun {
    int exitStatus = -1;
    std::string out;  // standard output, bytes as written
    std::string err;  // standard error, LF line ends
};

// Runs the program with `arguments`; `shell` goes before the command (a
// `ulimit`, say) and `redirect` after it.
ToolRun runTool(const std::vector<std::string>& arguments, const fs::path& errFile,
                const std::string& shell = "", const std::string& redirect = "") {
    std::string command = shell + quoted(XIMG_BMP_TOOL);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " 2>" + quoted(errFile.string()) + redirect;
#if defined(_WIN32)
    std::FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rb");
#else
    std::FILE* pipe = popen(command.c_str(), "r");
#endif
    ToolRun run;
    if (!pipe) return run;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, got);
#if defined(_WIN32)
    run.exitStatus = _pclose(pipe);
#else
    const int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    std::ifstream err(errFile, std::ios::binary);
    std::stringstream text;
    text << err.rdbuf();
    run.err = withLf(text.str());
    return run;
}

Bytes sizedFile(uint16_t bitCount, int32_t width, int32_t height) {
    test::BmpLayout layout;
    layout.bitCount = bitCount;
    layout.width = width;
    layout.height = height;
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

ColourPicture colourPicture(int32_t width, int32_t height, bool bottomUp) {
    ColourPicture picture;
    picture.rows = test::randomPicture(3 * width, height, 11);
    picture.file = test::buildBmp(test::pictureLayout(24, width, picture.rows, bottomUp));
    return picture;
}

std::wstring widePath(const std::string& path) { return fs::path(path).wstring(); }

std::set<std::string> namesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

class ToolTest : public testing::Test {
protected:
    std::string put(const std::string& name, const Bytes& bytes) {
        const fs::path path = dir_.path() / name;
        test::writeFileBytes(path, bytes);
        return path.string();
    }
    std::string pathOf(const std::string& name) const { return (dir_.path() / name).string(); }
    std::string inDir() const {
#if defined(_WIN32)
        return "cd /d " + quoted(dir_.path().string()) + " && ";
#else
        return "cd " + quoted(dir_.path().string()) + " && ";
#endif
    }
    ToolRun run(const std::vector<std::string>& arguments, const std::string& shell = "",
                const std::string& redirect = "") {
        return runTool(arguments, errDir_.path() / "stderr.txt", shell, redirect);
    }

    test::TempDir dir_;
    test::TempDir errDir_;  // apart, so dir_ holds only what the program left
};

// One command line: its exit status and both streams exactly (stderr may be
// given by its first line when usage text follows).
struct CommandCase {
    std::vector<std::string> arguments;
    int exitStatus;
    std::string out;
    std::string err;
    bool errIsFirstLine = false;
    bool inDir = false;  // run in the test's directory, for relative names
};

void expectCase(const CommandCase& c, const ToolRun& run) {
    std::string shown = "ximg-bmp";
    for (const std::string& a : c.arguments) shown += " " + a;
    EXPECT_EQ(run.exitStatus, c.exitStatus) << shown << "\nstderr: " << run.err;
    EXPECT_EQ(withLf(run.out), c.out) << shown;
    if (c.errIsFirstLine) {
        EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.err) << shown;
    } else {
        EXPECT_EQ(run.err, c.err) << shown;
    }
}

std::string diagnostic(const std::string& file, const std::string& message) {
    return "ximg-bmp: " + file + ": " + message + "\n";
}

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
    const std::string readError = "a read failed or the file ends early (BMP_E_READ)";
    const std::string notFound = "no such file or directory (XSYS_E_NOTFOUND)";
    const std::string notBmp = "not a BMP file, or its plane count or header length is wrong (BMP_E_FORMAT)";

    const std::vector<CommandCase> cases = {
        // Results on stdout; heights positive, with the row order.
        {{"info", topDown}, 0, topDown + ": 640x480, top-down, 24 bpp\n", ""},
        {{"info", grey, topDown}, 0,
         grey + ": 3x2, bottom-up, 8 bpp\n" + topDown + ": 640x480, top-down, 24 bpp\n", ""},
        // Diagnostics on stderr, "ximg-bmp: FILE: message (CODE)"; exit 1
        // when any file failed, the others still reported.
        {{"info", truncated, grey}, 1, grey + ": 3x2, bottom-up, 8 bpp\n", diagnostic(truncated, readError)},
        {{"info", text}, 1, "", diagnostic(text, notBmp)},
        {{"info", missing}, 1, "", diagnostic(missing, notFound)},
        {{"info", folder}, 1, "", diagnostic(folder, "is a directory")},
        {{"grey", folder, pathOf("a.bmp")}, 1, "", diagnostic(folder, "is a directory")},
        {{"colour", folder, pathOf("a.bmp")}, 1, "", diagnostic(folder, "is a directory")},
        {{"grey", valid, folder}, 1, "", diagnostic(folder, "is a directory")},
        {{"grey", text, pathOf("a.bmp")}, 1, "", diagnostic(text, notBmp)},
        {{"colour", text, pathOf("a.bmp")}, 1, "", diagnostic(text, notBmp)},
        {{"grey", missing, pathOf("a.bmp")}, 1, "", diagnostic(missing, notFound)},
        {{"colour", "--to-memory", valid, pathOf("no-dir/a.bmp")}, 1, "",
         diagnostic(pathOf("no-dir/a.bmp"), notFound)},
        // "--" ends the options; a word with a dash before it is an option.
        {{"info", "--", dashed}, 0, dashed + ": 7x1, top-down, 24 bpp\n", "", false, true},
        {{"grey", "--", dashed, "out.bmp"}, 0, "wrote out.bmp (1106 bytes)\n", "", false, true},
        {{"info", dashed}, 2, "", "ximg-bmp: info: unknown option '" + dashed + "'\n", true, true},
        {{"grey", "a", "b", "--to-disk"}, 2, "", "ximg-bmp: grey: unknown option '--to-disk'\n", true},
        {{"--version"}, 0, std::string("ximg-bmp ") + XIMG_BMP_VERSION_STRING + "\n", ""},
        // Usage errors: the message and the usage text on stderr, exit 2.
        {{}, 2, "", "ximg-bmp: no command given\n", true},
        {{"frobnicate"}, 2, "", "ximg-bmp: unknown command 'frobnicate'\n", true},
        {{"info"}, 2, "", "ximg-bmp: info needs at least one FILE\n", true},
        {{"grey", "only-one"}, 2, "", "ximg-bmp: grey needs IN and OUT\n", true},
        {{"colour", "a", "b", "c"}, 2, "", "ximg-bmp: colour needs IN and OUT\n", true},
        {{"grey", "-", "b"}, 2, "", "ximg-bmp: grey: IN cannot be standard input\n", true},
        {{"demo", "a", "b"}, 2, "", "ximg-bmp: demo takes at most one DIR\n", true},
    };
    for (const CommandCase& c : cases) expectCase(c, run(c.arguments, c.inDir ? inDir() : ""));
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

TEST_F(ToolTest, VersionMacrosMatchTheProject) {
    EXPECT_STREQ(XIMG_BMP_VERSION_STRING, XIMG_BMP_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(XIMG_BMP_VERSION_MAJOR) + "." + std::to_string(XIMG_BMP_VERSION_MINOR) +
                  "." + std::to_string(XIMG_BMP_VERSION_PATCH),
              XIMG_BMP_PROJECT_VERSION);
}

#if !defined(_WIN32)
// Paths reach the codec as the same wide path and print back unchanged. (A
// Windows command line built by popen is in the ANSI code page, so these
// cases are left to POSIX.)
TEST_F(ToolTest, PathsPrintAsGiven) {
    const std::string utf8 = put("gr\xC3\xBC\xC3\x9F" "e.bmp", sizedFile(1, 9, 2));
    const std::string notUtf8 = pathOf("bad\xFF.bmp");
    test::writeFileBytes(fs::path(notUtf8), sizedFile(24, 1, 1));
    expectCase({{"info", utf8}, 0, utf8 + ": 9x2, bottom-up, 1 bpp\n", ""}, run({"info", utf8}));
    expectCase({{"info", notUtf8}, 1, "", diagnostic(notUtf8, "path has no native form (XSYS_E_NAMEINVALID)")},
               run({"info", notUtf8}));
}
#endif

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

TEST_F(ToolTest, ReplacesOutOnlyWithACompleteFile) {
    const ColourPicture picture = colourPicture(64, 64, true);
    const std::string in = put("in.bmp", picture.file);
    const Bytes old = sizedFile(8, 2, 2);
    const std::string out = put("out.bmp", old);

    // A load that fails leaves OUT alone.
    const std::string text = put("text.bmp", Bytes(80, 'x'));
    EXPECT_EQ(run({"grey", text, out}).exitStatus, 1);
    EXPECT_EQ(test::readFileBytes(out), old);
    // A write that succeeds replaces it, and nothing else is left.
    const ToolRun result = run({"colour", in, out});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(test::readFileBytes(out).size(), 1098u + 64 * 192);
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in.bmp", "out.bmp", "text.bmp"}));
}

TEST_F(ToolTest, ConvertsAFileIntoItself) {
    const ColourPicture picture = colourPicture(6, 5, false);
    const std::string file = put("picture.bmp", picture.file);
    const ToolRun result = run({"grey", file, file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    test::Image8 loaded;
    ASSERT_EQ(ximg_bmpLoadFilename8(widePath(file).c_str(), &loaded.image), 0);
    EXPECT_EQ(loaded.pixels(), picture.grey());
    EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"picture.bmp"});
}

TEST_F(ToolTest, DashIsStandardOutputInBinary) {
    const ColourPicture picture = colourPicture(13, 7, true);
    const std::string in = put("in.bmp", picture.file);
    for (const char* family : {"grey", "colour"}) {
        for (bool toMemory : {false, true}) {
            const std::string file = pathOf(std::string(family) + (toMemory ? "-memory.bmp" : ".bmp"));
            std::vector<std::string> toFile = {family, in, file};
            std::vector<std::string> toStdout = {family, in, "-"};
            if (toMemory) {
                toFile.push_back("--to-memory");
                toStdout.push_back("--to-memory");
            }
            ASSERT_EQ(run(toFile).exitStatus, 0);
            const ToolRun result = run(toStdout);
            EXPECT_EQ(result.exitStatus, 0) << family << result.err;
            EXPECT_EQ(result.err, "");
            const Bytes want = test::readFileBytes(file);
            EXPECT_TRUE(Bytes(result.out.begin(), result.out.end()) == want)
                << family << (toMemory ? " --to-memory" : "") << ": " << result.out.size()
                << " bytes on stdout, want the " << want.size() << " of the file";
        }
    }
}

#if !defined(_WIN32)
TEST_F(ToolTest, PipesAndDevicesAreWrittenStraight) {
    const ColourPicture picture = colourPicture(9, 4, true);
    const std::string in = put("in.bmp", picture.file);
    ASSERT_EQ(run({"grey", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));
    const std::string noSpace = "a write stored fewer bytes than asked (BMP_E_WRITE)";

    // Standard output here is a pipe: every byte arrives, nothing is sought.
    const ToolRun piped = run({"grey", in, "/dev/stdout"});
    EXPECT_EQ(piped.exitStatus, 0) << piped.err;
    EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == want) << piped.out.size() << " bytes";
    const std::vector<CommandCase> cases = {
        {{"grey", in, "/dev/null"}, 0, "", ""},
        {{"colour", "--to-memory", in, "/dev/null"}, 0, "", ""},
        {{"grey", in, "/dev/full"}, 1, "", diagnostic("/dev/full", noSpace)},
        {{"colour", in, "/dev/full"}, 1, "", diagnostic("/dev/full", noSpace)},
        {{"grey", "--to-memory", in, "/dev/full"}, 1, "", diagnostic("/dev/full", noSpace)},
        // A device is no input: /dev/zero would never end.
        {{"grey", "/dev/zero", pathOf("zero.bmp")}, 1, "", diagnostic("/dev/zero", "is not a regular file")},
    };
    for (const CommandCase& c : cases) expectCase(c, run(c.arguments));
    // Results that cannot be written fail the run too.
    EXPECT_EQ(run({"info", in}, "", " >/dev/full").exitStatus, 1);
}

TEST_F(ToolTest, AFailedWriteLeavesOutAsItWasAndNothingBeside) {
    // Big enough that no stdio buffer holds it: the limit strikes mid-write.
    const ColourPicture picture = colourPicture(300, 200, true);
    const std::string in = put("in.bmp", picture.file);
    const Bytes old = sizedFile(24, 4, 4);
    const std::string out = put("out.bmp", old);
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    for (const char* family : {"grey", "colour"}) {
        // A 4-block file-size limit for the program alone.
        const ToolRun result = run({family, in, out}, "ulimit -f 4; ");
        EXPECT_EQ(result.exitStatus, 1) << family;
        EXPECT_NE(result.err.find("ximg-bmp: " + out + ": "), std::string::npos) << result.err;
        EXPECT_EQ(test::readFileBytes(out), old) << family;
        EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in.bmp", "out.bmp"})) << family;
    }
    // Replaced after all, the file keeps its permissions.
    ASSERT_EQ(run({"grey", in, out}).exitStatus, 0);
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
}
#endif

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
