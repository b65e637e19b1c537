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
    std::FILE* pipe = _popen(("\"" + command + "\"").c_str(), "rb");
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
    test::BmpSpec spec;
    spec.bitCount = bitCount;
    spec.width = width;
    spec.height = height;
    return test::buildBmp(spec);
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
             test::BmpSpec s;
             s.planes = 2;
             s.compression = 1;
             return s;
         }())),
         "error BMP_E_COMPRESSION (0x80000627)"},
        {pathOf("missing.bmp"), "error XSYS_E_NOTFOUND (0x80070002)"},
        {put("gr\xC3\xBC\xC3\x9F" "e.bmp", sizedFile(1, 9, 2)), "9x2, 1 bpp"},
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

}  // namespace
