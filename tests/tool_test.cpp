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
#  include <fcntl.h>
#  include <pty.h>
#  include <sys/stat.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <csignal>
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

TEST_F(ToolTest, VersionMacrosMatchTheProject) {
    EXPECT_STREQ(XIMG_BMP_VERSION_STRING, XIMG_BMP_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(XIMG_BMP_VERSION_MAJOR) + "." + std::to_string(XIMG_BMP_VERSION_MINOR) +
                  "." + std::to_string(XIMG_BMP_VERSION_PATCH),
              XIMG_BMP_PROJECT_VERSION);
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

bool isTemporaryName(const std::string& name) { return name.rfind(".ximg-bmp-", 0) == 0; }

std::vector<std::string> temporariesIn(const fs::path& dir) {
    std::vector<std::string> found;
    for (const std::string& name : namesIn(dir))
        if (isTemporaryName(name)) found.push_back(name);
    return found;
}

#if !defined(_WIN32)
TEST_F(ToolTest, PipesAndDevicesAreWrittenStraight) {
    const ColourPicture picture = colourPicture(9, 4, true);
    const std::string in = put("in.bmp", picture.file);
    ASSERT_EQ(run({"grey", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));
    const std::string noSpace = "a write stored fewer bytes than asked (BMP_E_WRITE)";

    // Standard output here is a pipe: every byte arrives, nothing is sought.
    for (const char* device : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        const ToolRun piped = run({"grey", in, device});
        EXPECT_EQ(piped.exitStatus, 0) << device << ": " << piped.err;
        EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == want) << device << ": " << piped.out.size() << " bytes";
    }
    const std::vector<CommandCase> cases = {
        {{"grey", in, "/dev/null"}, 0, "", ""},
        {{"colour", "--to-memory", in, "/dev/null"}, 0, "", ""},
        {{"grey", in, "/dev/full"}, 1, "", diagnostic("/dev/full", noSpace)},
        {{"colour", in, "/dev/full"}, 1, "", diagnostic("/dev/full", noSpace)},
        {{"grey", "--to-memory", in, "/dev/full"}, 1, "", diagnostic("/dev/full", noSpace)},
        // A device is no input: /dev/zero would never end.
        {{"grey", "/dev/zero", pathOf("zero.bmp")}, 1, "", diagnostic("/dev/zero", "is not a regular file or a pipe")},
    };
    for (const CommandCase& c : cases) expectCase(c, run(c.arguments));
    // Results that cannot be written fail the run too, with one diagnostic.
    RunOptions full;
    full.shellAfter = " >/dev/full";
    const ToolRun infoToFull = run({"info", in}, full);
    EXPECT_EQ(infoToFull.exitStatus, 1);
    EXPECT_EQ(infoToFull.err, diagnostic("standard output", "write error"));
    expectCase({{"grey", in, "-"}, 1, "", diagnostic("-", noSpace)}, run({"grey", in, "-"}, full));
}

// /dev/stdout and /dev/fd/1 are the descriptor the shell gave, even when it
// is a regular file: the bytes land in it, nothing is renamed over the link.
TEST_F(ToolTest, StandardOutputRedirectedToAFileIsWrittenThroughItsDescriptor) {
    const ColourPicture picture = colourPicture(9, 4, true);
    const std::string in = put("in.bmp", picture.file);
    ASSERT_EQ(run({"colour", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));
    for (const char* device : {"/dev/stdout", "/dev/fd/1"}) {
        RunOptions redirected;
        redirected.shellAfter = " >" + test::shellQuoted(pathOf("redirected.bmp"));
        const ToolRun result = run({"colour", in, device}, redirected);
        EXPECT_EQ(result.exitStatus, 0) << device << ": " << result.err;
        EXPECT_EQ(test::readFileBytes(pathOf("redirected.bmp")), want) << device;
        EXPECT_TRUE(fs::is_symlink("/dev/stdout")) << "the link itself was replaced";
    }
    // Where the descriptor stands: appended to, not cut back.
    RunOptions appended;
    appended.shellAfter = " >>" + test::shellQuoted(pathOf("redirected.bmp"));
    EXPECT_EQ(run({"colour", in, "/dev/stdout"}, appended).exitStatus, 0);
    Bytes twice = want;
    twice.insert(twice.end(), want.begin(), want.end());
    EXPECT_EQ(test::readFileBytes(pathOf("redirected.bmp")), twice);
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in.bmp", "want.bmp", "redirected.bmp"}));
}

bool isRoot() { return ::geteuid() == 0; }

// A link as OUT stays a link: the file at the end of its links gets the new
// bytes, made beside that file (so on its file system) and renamed over it; a
// dangling link creates its target, as a redirection does.
TEST_F(ToolTest, LinksAreFollowedToTheFileTheyName) {
    const ColourPicture picture = colourPicture(5, 4, true);
    const std::string in = put("in.bmp", picture.file);
    ASSERT_EQ(run({"grey", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));
    const Bytes old = sizedFile(8, 1, 1);
    test::TempDir shared;  // where a shared-memory file system is absent
    const fs::path shm = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : shared.path();
    const std::string shmTarget = (shm / ("ximg-bmp-link-test-" + std::to_string(::getpid()) + ".bmp")).string();
    fs::create_directory(pathOf("sub"));

    struct LinkCase {
        const char* what;
        std::string link;           // OUT
        std::vector<std::pair<std::string, std::string>> links;  // link path, what it holds
        std::string target;         // the file that must get the bytes
        bool targetExists;
    };
    const std::vector<LinkCase> cases = {
        {"link to a file", pathOf("a.bmp"), {{pathOf("a.bmp"), "a-target.bmp"}}, pathOf("a-target.bmp"), true},
        {"dangling link", pathOf("b.bmp"), {{pathOf("b.bmp"), "b-target.bmp"}}, pathOf("b-target.bmp"), false},
        {"chain of links", pathOf("c.bmp"),
         {{pathOf("c.bmp"), "sub/c-middle.bmp"}, {pathOf("sub/c-middle.bmp"), "../c-target.bmp"}},
         pathOf("c-target.bmp"), true},
        {"link into another file system", pathOf("d.bmp"), {{pathOf("d.bmp"), shmTarget}}, shmTarget, true},
    };
    for (const LinkCase& c : cases) {
        if (c.targetExists) test::writeFileBytes(c.target, old);
        for (const auto& [link, holds] : c.links) fs::create_symlink(holds, link);
        const ToolRun result = run({"grey", in, c.link});
        EXPECT_EQ(result.exitStatus, 0) << c.what << ": " << result.err;
        EXPECT_EQ(withLf(result.out), "wrote " + c.link + " (" + std::to_string(want.size()) + " bytes)\n") << c.what;
        for (const auto& [link, holds] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link)) << c.what << ": " << link << " is no longer a link";
        }
        EXPECT_TRUE(fs::exists(c.target) && test::readFileBytes(c.target) == want) << c.what << ": target lacks the new bytes";
        const fs::path targetDir = fs::path(c.target).parent_path();
        EXPECT_EQ(temporariesIn(targetDir), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(temporariesIn(dir_.path()), std::vector<std::string>{}) << c.what;
    }
    fs::remove(shmTarget);
}

// Like mv, the replacement is a new file: OUT gets the new bytes, another
// hard link to the old file keeps the old ones (as the README and the manual
// page say).
TEST_F(ToolTest, AHardLinkedOutIsReplacedAsMvWould) {
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const Bytes old = sizedFile(8, 1, 1);
    const std::string out = put("out.bmp", old);
    fs::create_hard_link(out, pathOf("other-name.bmp"));
    const ToolRun result = run({"grey", in, out});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(test::readFileBytes(out), old);
    EXPECT_EQ(test::readFileBytes(pathOf("other-name.bmp")), old);
    EXPECT_EQ(fs::hard_link_count(out), 1u);
}

// The new file keeps OUT's permission bits without set-uid, set-gid and
// sticky; root also gives it OUT's owner and group.
TEST_F(ToolTest, ReplacedFileKeepsOwnerAndModeButNoSpecialBits) {
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const std::string out = put("out.bmp", sizedFile(8, 1, 1));
    ASSERT_EQ(::chmod(out.c_str(), 07751), 0);
    const bool root = isRoot();
    constexpr uid_t kNobody = 65534;
    if (root) {
        ASSERT_EQ(::chown(out.c_str(), kNobody, kNobody), 0);
    }
    // chown clears the special bits; set them again.
    ASSERT_EQ(::chmod(out.c_str(), 07751), 0);
    const ToolRun result = run({"grey", in, out});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    struct stat status {};
    ASSERT_EQ(::stat(out.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751u);
    if (!root) GTEST_SKIP() << "the owner is kept only by root, which this test does not run as";
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
}

// An OUT the user may not write is refused as a redirection would be, and a
// folder that cannot hold the new file is named; nothing is converted or left.
TEST_F(ToolTest, UnwritableTargetsAreRefused) {
    // Root writes anything: the cases run as nobody then.
    RunOptions asUser;
    if (isRoot()) {
        if (!fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "running as root, and setpriv is not there to drop it";
        asUser.shellBefore = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    }
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const Bytes old = sizedFile(8, 1, 1);
    const fs::path open = dir_.path() / "open";
    const fs::path closed = dir_.path() / "closed";
    fs::create_directories(open);
    fs::create_directories(closed);
    const std::string readOnly = (open / "read-only.bmp").string();
    const std::string inClosed = (closed / "writable.bmp").string();
    test::writeFileBytes(readOnly, old);
    test::writeFileBytes(inClosed, old);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(inClosed.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(closed.c_str(), 0555), 0);
    const std::string denied = "permission denied (XSYS_E_ACCESSDENIED)";
    const std::vector<CommandCase> cases = {
        {{"grey", in, readOnly}, 1, "", diagnostic(readOnly, denied)},
        {{"colour", "--to-memory", in, readOnly}, 1, "", diagnostic(readOnly, denied)},
        {{"grey", in, inClosed}, 1, "", diagnostic(inClosed, "cannot create a file in " + closed.string() + ": " + denied)},
    };
    for (const CommandCase& c : cases) expectCase(c, run(c.arguments, asUser));
    EXPECT_EQ(test::readFileBytes(readOnly), old);
    EXPECT_EQ(test::readFileBytes(inClosed), old);
    EXPECT_EQ(namesIn(open), std::set<std::string>{"read-only.bmp"});
    EXPECT_EQ(namesIn(closed), std::set<std::string>{"writable.bmp"});
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
}

// Waits until `dir` holds a temporary; false after half a minute without one.
bool awaitTemporary(const fs::path& dir) {
    for (int tries = 0; tries < 3000; ++tries) {
        if (!temporariesIn(dir).empty()) return true;
        ::usleep(10000);
    }
    return false;
}

// A signal while OUT's replacement is being made removes it, and the program
// ends by that signal, as a shell expects (status 128 + N). The program is
// held at a known point: its temporary exists and it waits for the rest of
// IN, which comes through a pipe this test controls.
TEST_F(ToolTest, ASignalRemovesTheTemporaryAndEndsTheProgram) {
    const ColourPicture picture = colourPicture(40, 30, true);
    const Bytes old = sizedFile(8, 1, 1);
    const std::string out = put("out.bmp", old);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        const int nullOut = ::open("/dev/null", O_WRONLY);
        const test::ProgramCall call = toolCall({"grey", "-", out}, errFile());
        const int pid = test::startProgram(call, pipeEnds[0], nullOut);
        ::close(pipeEnds[0]);
        ::close(nullOut);
        ASSERT_GT(pid, 0);
        const size_t half = picture.file.size() / 2;
        EXPECT_EQ(::write(pipeEnds[1], picture.file.data(), half), static_cast<ssize_t>(half));
        const bool held = awaitTemporary(dir_.path());
        ::kill(pid, held ? signal : SIGKILL);
        ::close(pipeEnds[1]);
        const ToolRun result = test::waitProgram(pid, call);
        ASSERT_TRUE(held) << "no temporary appeared; stderr: " << result.err;
        EXPECT_EQ(result.signal, signal) << "exit status " << result.exitStatus << ", stderr: " << result.err;
        EXPECT_EQ(test::readFileBytes(out), old) << "signal " << signal;
        EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"out.bmp"}) << "signal " << signal;
    }
}

// Image bytes go to a terminal only when asked for with -f.
TEST_F(ToolTest, ATerminalGetsImageBytesOnlyWithForce) {
    const std::string in = put("in.bmp", colourPicture(2, 2, true).file);
    int controller = -1;
    int terminal = -1;
    if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) GTEST_SKIP() << "no pseudo-terminal here";
    const int nullIn = ::open("/dev/null", O_RDONLY);
    for (const bool force : {false, true}) {
        std::vector<std::string> arguments = {"grey", in, "-"};
        if (force) arguments.push_back("-f");
        const test::ProgramCall call = toolCall(arguments, errFile());
        const int pid = test::startProgram(call, nullIn, terminal);
        ASSERT_GT(pid, 0);
        const ToolRun result = test::waitProgram(pid, call);
        if (force) {
            EXPECT_EQ(result.exitStatus, 0) << result.err;
        } else {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, diagnostic("-", "standard output is a terminal: image bytes go to one only with -f"));
        }
    }
    ::close(nullIn);
    ::close(terminal);
    ::close(controller);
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
        RunOptions limited;
        limited.shellBefore = "ulimit -f 4; ";
        const ToolRun result = run({family, in, out}, limited);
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

// The temporary has a short name of its own: OUT may have the longest name
// the system allows.
TEST_F(ToolTest, TheLongestNameIsReplaced) {
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const std::string name = std::string(251, 'n') + ".bmp";  // the most a name may hold
    const std::string out = put(name, sizedFile(8, 1, 1));
    const ToolRun result = run({"grey", in, out});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(test::readFileBytes(out).size(), 1098u + 3 * 4);
    EXPECT_EQ(temporariesIn(dir_.path()), std::vector<std::string>{});
    EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in.bmp", name}));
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
