// The ximg-bmp program: output lines and exit status of its commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "test_files.h"
#include "ximg_bmp.h"

#if !defined(_WIN32)
#  include <sys/wait.h>
#endif

namespace {

using test::Bytes;

std::filesystem::path toolPath() {
#if defined(_WIN32)
    return std::filesystem::path(XIMG_BMP_TEST_BINARY_DIR) / "bin" / "ximg-bmp.exe";
#else
    return std::filesystem::path(XIMG_BMP_TEST_BINARY_DIR) / "bin" / "ximg-bmp";
#endif
}

std::string quoted(const std::string& argument) {
#if defined(_WIN32)
    return "\"" + argument + "\"";
#else
    std::string out = "'";
    for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
#endif
}

struct ToolRun {
    int exitStatus = -1;
    std::string output;
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
};

// Runs the program with `arguments`; stdout, and stderr too when asked.
ToolRun runTool(const std::vector<std::string>& arguments, bool withStderr = false) {
    std::string command = quoted(toolPath().string());
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += withStderr ? " 2>&1" : "";
#if defined(_WIN32)
    // Text mode, so the program's CR LF line ends read as LF.
    std::FILE* pipe = _popen(("\"" + command + "\"").c_str(), "r");
#else
    std::FILE* pipe = popen(command.c_str(), "r");
#endif
    ToolRun run;
    if (!pipe) return run;
    char buffer[512];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
#if defined(_WIN32)
    run.exitStatus = _pclose(pipe);
#else
    const int status = pclose(pipe);
    run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return run;
}

class ToolTest : public testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(toolPath()))
            GTEST_SKIP() << "the program is not built: " << toolPath();
    }
    std::string put(const std::string& name, const Bytes& bytes) {
        const std::filesystem::path path = dir_.path() / name;
        test::writeFileBytes(path, bytes);
        return path.string();
    }
    std::string pathOf(const std::string& name) const { return (dir_.path() / name).string(); }

    test::TempDir dir_;
};

Bytes sizedFile(uint16_t bitCount, int32_t width, int32_t height) {
    test::BmpLayout layout;
    layout.bitCount = bitCount;
    layout.width = width;
    layout.height = height;
    return test::buildBmp(layout);
}

TEST_F(ToolTest, InfoPrintsOneLinePerFileAndFailsWhenAnyFails) {
    const Bytes valid = sizedFile(24, 640, -480);
    Bytes truncated = valid;
    truncated.resize(30);
    struct Case {
        std::string path;
        std::string line;  // after "PATH: "
    };
    const std::vector<Case> cases = {
        {put("top-down.bmp", valid), "640x-480, 24 bpp"},
        {put("grey.bmp", sizedFile(8, 3, 2)), "3x2, 8 bpp"},
        {put("deep.bmp", sizedFile(32, 1, 1)), "1x1, 32 bpp"},
        {put("truncated.bmp", truncated), "error BMP_E_READ (0x80000625)"},
        {put("text.bmp", Bytes(80, 'x')), "error BMP_E_FORMAT (0x80000623)"},
        {put("planes.bmp", test::buildBmp([] {
             test::BmpLayout s;
             s.planes = 2;
             s.compression = 1;
             return s;
         }())),
         "error BMP_E_COMPRESSION (0x80000627)"},
        {pathOf("missing.bmp"), "error XSYS_E_NOTFOUND (0x80070002)"},
#if !defined(_WIN32)
        // A UTF-8 name reaches the codec as the same wide path and prints back
        // unchanged. (A Windows command line built by popen is in the ANSI code
        // page, so the case is left to POSIX.)
        {put("gr\xC3\xBC\xC3\x9F" "e.bmp", sizedFile(1, 9, 2)), "9x2, 1 bpp"},
#endif
    };
    std::vector<std::string> arguments = {"info"};
    for (const Case& c : cases) arguments.push_back(c.path);

    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), cases.size()) << run.output;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].path + ": " + cases[i].line);
}

TEST_F(ToolTest, InfoSucceedsWhenEveryFileProbes) {
    const std::string a = put("a.bmp", sizedFile(24, 5, 3));
    const std::string b = put("b.bmp", sizedFile(4, 7, -1));
    const ToolRun run = runTool({"info", a, b});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, a + ": 5x3, 24 bpp\n" + b + ": 7x-1, 4 bpp\n");
}

#if !defined(_WIN32)
TEST_F(ToolTest, InfoReportsAPathThatIsNotUtf8) {
    const std::string name = pathOf("bad\xFF.bmp");
    test::writeFileBytes(std::filesystem::path(name), sizedFile(24, 1, 1));
    const ToolRun run = runTool({"info", name});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, name + ": error XSYS_E_NAMEINVALID (0x8007007b)\n");
}
#endif

TEST_F(ToolTest, UsageErrorsExitWithTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"info"},
        {"frobnicate"},
        {"grey", "only-one"},
        {"colour", "a", "b", "c"},
        {"grey", "a", "b", "--to-disk"},
        {"demo", "a", "b"},
    };
    for (const auto& arguments : cases) {
        const ToolRun run = runTool(arguments, true);
        std::string shown;
        for (const std::string& a : arguments) shown += " " + a;
        EXPECT_EQ(run.exitStatus, 2) << "ximg-bmp" << shown;
        EXPECT_NE(run.output.find("usage:"), std::string::npos) << "ximg-bmp" << shown;
    }
}

TEST_F(ToolTest, HelpPrintsUsageAndSucceeds) {
    const ToolRun run = runTool({"--help"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output.rfind("usage: ximg-bmp info FILE...", 0), 0u) << run.output;
}

// A 24-bit picture and its grey form, the integer mean of each pixel.
struct ColourPicture {
    int32_t width = 0;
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
    picture.width = width;
    picture.rows = test::randomPicture(3 * width, height, 11);
    picture.file = test::buildBmp(test::pictureLayout(24, width, picture.rows, bottomUp));
    return picture;
}

std::wstring widePath(const std::string& path) { return std::filesystem::path(path).wstring(); }

TEST_F(ToolTest, GreyWritesTheMeanAsAnEightBitFile) {
    const ColourPicture picture = colourPicture(5, 3, false);
    const std::string in = put("in.bmp", picture.file);
    Bytes previous;
    for (bool toMemory : {false, true}) {
        const std::string out = pathOf(toMemory ? "memory.bmp" : "path.bmp");
        std::vector<std::string> arguments = {"grey", in, out};
        if (toMemory) arguments.push_back("--to-memory");
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.exitStatus, 0) << (toMemory ? "--to-memory" : "path writer");
        const Bytes written = test::readFileBytes(out);
        EXPECT_EQ(run.output, "wrote " + out + " (" + std::to_string(written.size()) + " bytes)\n");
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
        const ToolRun run = runTool(arguments);
        ASSERT_EQ(run.exitStatus, 0) << (toMemory ? "--to-memory" : "path writer");
        const Bytes written = test::readFileBytes(out);
        // The memory form has no palette; rows of 21 bytes pad to 24.
        EXPECT_EQ(written.size(), (toMemory ? 74u : 1098u) + 4 * 24) << (toMemory ? "--to-memory" : "path writer");

        test::Image3Plane8 loaded;
        ASSERT_EQ(ximg_bmpLoadFilename3Plane8(widePath(out).c_str(), &loaded.image), 0);
        for (int plane = 0; plane < 3; ++plane)
            EXPECT_EQ(loaded.pixels(plane), picture.plane(plane)) << "plane " << plane;
    }
}

TEST_F(ToolTest, ConversionFailuresNameTheFileAndCode) {
    const std::string notBmp = put("text.bmp", Bytes(64, 'x'));
    const std::string valid = put("valid.bmp", colourPicture(2, 2, true).file);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"grey", notBmp, pathOf("a.bmp")}, notBmp + ": error BMP_E_FORMAT (0x80000623)"},
        {{"colour", notBmp, pathOf("b.bmp")}, notBmp + ": error BMP_E_FORMAT (0x80000623)"},
        {{"grey", pathOf("missing.bmp"), pathOf("c.bmp")},
         pathOf("missing.bmp") + ": error XSYS_E_NOTFOUND (0x80070002)"},
        {{"colour", valid, pathOf("no-dir/d.bmp"), "--to-memory"},
         pathOf("no-dir/d.bmp") + ": error XSYS_E_NOTFOUND (0x80070002)"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.arguments, true);
        EXPECT_EQ(run.exitStatus, 1) << c.message;
        EXPECT_EQ(run.output, "ximg-bmp: " + c.message + "\n");
    }
}

TEST_F(ToolTest, DemoRoundTripsEveryWriterThroughEveryLoader) {
    const std::string dir = pathOf("demo/nested");
    const ToolRun run = runTool({"demo", dir});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const std::vector<std::string> names = {"grey-stdio.bmp",   "grey-path.bmp",   "grey-memory.bmp",
                                            "colour-stdio.bmp", "colour-path.bmp", "colour-memory.bmp"};
    const std::vector<std::string> lines = run.lines();
    ASSERT_EQ(lines.size(), names.size()) << run.output;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = dir + "/" + names[i];
        const auto size = std::filesystem::file_size(path);
        EXPECT_EQ(lines[i], "wrote " + path + " (" + std::to_string(size) + " bytes): round trip ok");
    }
}

}  // namespace
