// SPDX-License-Identifier: MIT
// Where the ximg-bmp program writes OUT: standard output, devices, FIFOs and
// descriptors written straight; regular files replaced whole, at the end of
// their links, with their owner and mode; nothing left behind after a
// failure or a signal; links in shared folders and users that may not write.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bmp_builder.h"
#include "sanitizers.h"
#include "test_files.h"
#include "tool_fixture.h"
#include "tool_process.h"
#include "tool_targets.h"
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

class ToolOutputTest : public ToolFixture {};

std::wstring widePath(const std::string& path) { return fs::path(path).wstring(); }

TEST_F(ToolOutputTest, ReplacesOutOnlyWithACompleteFile) {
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

TEST_F(ToolOutputTest, ConvertsAFileIntoItself) {
    const ColourPicture picture = colourPicture(6, 5, false);
    const std::string file = put("picture.bmp", picture.file);
    const ToolRun result = run({"grey", file, file});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    test::Image8 loaded;
    ASSERT_EQ(ximg_bmpLoadFilename8(widePath(file).c_str(), &loaded.image), 0);
    EXPECT_EQ(loaded.pixels(), picture.grey());
    EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"picture.bmp"});
}

TEST_F(ToolOutputTest, DashIsStandardOutputInBinary) {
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
bool isCharacterDevice(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
}

TEST_F(ToolOutputTest, PipesAreWrittenStraight) {
    const ColourPicture picture = colourPicture(9, 4, true);
    const std::string in = put("in.bmp", picture.file);
    ASSERT_EQ(run({"grey", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));

    // Standard output here is a pipe: every byte arrives, nothing is sought.
    for (const char* device : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        const ToolRun piped = run({"grey", in, device});
        EXPECT_EQ(piped.exitStatus, 0) << device << ": " << piped.err;
        EXPECT_TRUE(Bytes(piped.out.begin(), piped.out.end()) == want) << device << ": " << piped.out.size() << " bytes";
    }
    // A FIFO, and a link to one: written through, and still a FIFO after.
    const std::string fifo = pathOf("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", pathOf("to-fifo"));
    // Held open for reading (and writing, so the open never waits), with room
    // for the whole file.
    const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    for (const std::string& out : {fifo, pathOf("to-fifo")}) {
        const ToolRun result = run({"grey", in, out});
        EXPECT_EQ(result.exitStatus, 0) << out << ": " << result.err;
        EXPECT_EQ(result.out, "") << out;
        Bytes got(want.size() + 1);
        const ssize_t read = ::read(reader, got.data(), got.size());
        got.resize(read > 0 ? static_cast<size_t>(read) : 0);
        EXPECT_EQ(got, want) << out;
        EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo) << out;
    }
    ::close(reader);
    // A device is no input: /dev/zero would never end.
    expectCase({{"grey", "/dev/zero", pathOf("zero.bmp")}, 1, "", diagnostic("/dev/zero", "is not a regular file or a pipe")},
               run({"grey", "/dev/zero", pathOf("zero.bmp")}));
}

// Devices of the test's own, made like the system's null and full devices: a
// fault that replaced a device with a file replaces only these, and fails.
TEST_F(ToolOutputTest, DevicesAreWrittenStraight) {
    std::string skip;
    const std::string null = test::makeDeviceNode(dir_.path(), "null", test::Device::Null, &skip);
    const std::string full = test::makeDeviceNode(dir_.path(), "full", test::Device::Full, &skip);
    if (null.empty() || full.empty()) GTEST_SKIP() << skip;
    fs::create_symlink("null", pathOf("to-null"));
    const std::string in = put("in.bmp", colourPicture(9, 4, true).file);
    const std::string noSpace = "a write stored fewer bytes than asked (BMP_E_WRITE)";
    const std::vector<CommandCase> cases = {
        {{"grey", in, null}, 0, "", ""},
        {{"colour", "--to-memory", in, null}, 0, "", ""},
        {{"grey", in, pathOf("to-null")}, 0, "", ""},
        {{"grey", in, full}, 1, "", diagnostic(full, noSpace)},
        {{"colour", in, full}, 1, "", diagnostic(full, noSpace)},
        {{"grey", "--to-memory", in, full}, 1, "", diagnostic(full, noSpace)},
    };
    for (const CommandCase& c : cases) {
        expectCase(c, run(c.arguments));
        EXPECT_TRUE(isCharacterDevice(null) && isCharacterDevice(full)) << shownCommand(c.arguments) << ": a device was replaced";
        EXPECT_EQ(temporariesIn(dir_.path()), std::vector<std::string>{}) << shownCommand(c.arguments);
    }
    // Results that cannot be written fail the run too, with one diagnostic.
    RunOptions toFull;
    toFull.shellAfter = " >" + test::shellQuoted(full);
    const ToolRun infoToFull = run({"info", in}, toFull);
    EXPECT_EQ(infoToFull.exitStatus, 1);
    EXPECT_EQ(infoToFull.err, diagnostic("standard output", "write error"));
    expectCase({{"grey", in, "-"}, 1, "", diagnostic("-", noSpace)}, run({"grey", in, "-"}, toFull));
}

// /dev/stdout and /dev/fd/1 are the descriptor the shell gave, even when it
// is a regular file: the bytes land in it, nothing is renamed over the link.
TEST_F(ToolOutputTest, StandardOutputRedirectedToAFileIsWrittenThroughItsDescriptor) {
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

// The user that root's tests act as, and plant files as.
constexpr uid_t kNobody = 65534;

// A link as OUT stays a link: the file at the end of its links gets the new
// bytes, made beside that file (so on its file system) and renamed over it; a
// dangling link creates its target, as a redirection does.
TEST_F(ToolOutputTest, LinksAreFollowedToTheFileTheyName) {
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
TEST_F(ToolOutputTest, AHardLinkedOutIsReplacedAsMvWould) {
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
TEST_F(ToolOutputTest, ReplacedFileKeepsOwnerAndModeButNoSpecialBits) {
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const std::string out = put("out.bmp", sizedFile(8, 1, 1));
    ASSERT_EQ(::chmod(out.c_str(), 07751), 0);
    const bool root = isRoot();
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
TEST_F(ToolOutputTest, UnwritableTargetsAreRefused) {
    // Root writes anything: the cases run as nobody then, through a copy of
    // the program that nobody can reach wherever the build tree is.
    test::TempDir copyDir;
    test::ProgramCall asUser = toolCall({}, errFile());
    if (isRoot()) {
        const test::ProgramCopy copy = test::copyProgramForUser(XIMG_BMP_TOOL, XIMG_BMP_TOOL_LAUNCHER,
                                                                XIMG_BMP_TOOL_LIBRARY_DIR, copyDir.path(), kNobody);
        if (!copy.skip.empty()) GTEST_SKIP() << "running as root, and " << copy.skip;
        asUser.program = copy.program;
        asUser.shellBefore = copy.shellBefore;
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
    for (const CommandCase& c : cases) {
        asUser.arguments = c.arguments;
        const ToolRun result = test::runProgram(asUser);
        ASSERT_EQ(result.failure, "");
        expectCase(c, result);
    }
    EXPECT_EQ(test::readFileBytes(readOnly), old);
    EXPECT_EQ(test::readFileBytes(inClosed), old);
    EXPECT_EQ(namesIn(open), std::set<std::string>{"read-only.bmp"});
    EXPECT_EQ(namesIn(closed), std::set<std::string>{"writable.bmp"});
    ASSERT_EQ(::chmod(closed.c_str(), 0755), 0);
}

// `grey - OUT` started with its standard input a pipe this test feeds, and
// held at a known point: its temporary beside OUT is made and it waits for
// the rest of IN. The program opens OUT before it reads IN, so once more
// bytes went into the pipe than it holds, the program has read some of
// them, and the temporary is there; no clock is involved.
class HeldConversion {
public:
    HeldConversion(const std::string& out, const fs::path& errDir, const Bytes& in, const std::string& shellBefore) {
        call_ = toolCall({"grey", "-", out}, errDir / "stderr.txt");
        call_.shellBefore = "ulimit -c 0; " + shellBefore;  // no core files from the signals that make them
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;  // the program holds only its own end
        feed_ = ends[1];
        const int capacity = ::fcntl(feed_, F_SETPIPE_SZ, 4096) > 0 ? ::fcntl(feed_, F_GETPIPE_SZ) : 65536;
        const int stdoutFile = ::open((errDir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        pid_ = test::startProgram(call_, ends[0], stdoutFile);
        ::close(ends[0]);
        ::close(stdoutFile);
        if (pid_ <= 0 || in.size() <= static_cast<size_t>(capacity)) return;
        held_ = writeAll(in.data(), in.size());
    }
    ~HeldConversion() {
        closeFeed();
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            (void)test::waitProgram(pid_, call_);
        }
    }
    HeldConversion(const HeldConversion&) = delete;
    HeldConversion& operator=(const HeldConversion&) = delete;

    bool held() const { return held_; }
    void signal(int number) const { ::kill(pid_, number); }
    // Ends IN and waits for the program.
    ToolRun finish() {
        closeFeed();
        waited_ = true;
        return test::waitProgram(pid_, call_);
    }

private:
    bool writeAll(const uint8_t* bytes, size_t size) {
        while (size > 0) {
            const ssize_t wrote = ::write(feed_, bytes, size);
            if (wrote <= 0) return false;
            bytes += wrote;
            size -= static_cast<size_t>(wrote);
        }
        return true;
    }
    void closeFeed() {
        if (feed_ >= 0) ::close(feed_);
        feed_ = -1;
    }

    test::ProgramCall call_;
    int pid_ = -1;
    int feed_ = -1;
    bool held_ = false;
    bool waited_ = false;
};

struct SignalCase {
    const char* name;
    int number;
    bool hardware;  // also a processor fault, which sanitizers and emulators take for their own
};

// Every signal whose default action ends the program removes the temporary,
// and the program then ends by that signal, as a shell expects (128 + N).
TEST_F(ToolOutputTest, EverySignalThatEndsTheProgramRemovesTheTemporary) {
    const ColourPicture picture = colourPicture(60, 60, true);  // more than the pipe holds
    const Bytes old = sizedFile(8, 1, 1);
    const std::string out = put("out.bmp", old);
    std::vector<SignalCase> cases = {
        {"SIGHUP", SIGHUP, false},     {"SIGINT", SIGINT, false},       {"SIGQUIT", SIGQUIT, false},
        {"SIGABRT", SIGABRT, false},   {"SIGUSR1", SIGUSR1, false},     {"SIGUSR2", SIGUSR2, false},
        {"SIGPIPE", SIGPIPE, false},   {"SIGALRM", SIGALRM, false},     {"SIGTERM", SIGTERM, false},
        {"SIGXCPU", SIGXCPU, false},   {"SIGVTALRM", SIGVTALRM, false}, {"SIGPROF", SIGPROF, false},
        {"SIGPOLL", SIGPOLL, false},   {"SIGSYS", SIGSYS, false},       {"SIGPWR", SIGPWR, false},
        {"SIGSTKFLT", SIGSTKFLT, false},
        {"SIGSEGV", SIGSEGV, true},    {"SIGBUS", SIGBUS, true},        {"SIGFPE", SIGFPE, true},
        {"SIGILL", SIGILL, true},      {"SIGTRAP", SIGTRAP, true},
    };
    const bool emulated = std::string(XIMG_BMP_TOOL_LAUNCHER) != "";
    if (!emulated) {  // an emulator keeps real-time signals of its own
        cases.push_back({"SIGRTMIN", SIGRTMIN, false});
        cases.push_back({"SIGRTMAX", SIGRTMAX, false});
    }
    for (const SignalCase& c : cases) {
        if (c.hardware && (emulated || test::kAddressSanitizer || test::kThreadSanitizer)) continue;
        HeldConversion conversion(out, errDir_.path(), picture.file, "");
        ASSERT_TRUE(conversion.held()) << c.name << ": the program did not start reading";
        ASSERT_EQ(temporariesIn(dir_.path()).size(), 1u) << c.name;
        conversion.signal(c.number);
        const ToolRun result = conversion.finish();
        EXPECT_EQ(result.signal, c.number) << c.name << ": exit status " << result.exitStatus << ", stderr: " << result.err;
        EXPECT_EQ(test::readFileBytes(out), old) << c.name;
        EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{"out.bmp"}) << c.name;
    }
}

// Signals that do not end it: SIGXFSZ is ignored, so a file-size limit is a
// failed write; SIGHUP, when the program was started with it ignored (as
// nohup starts it), stays ignored. The conversion then completes.
TEST_F(ToolOutputTest, IgnoredSignalsLetTheConversionFinish) {
    const ColourPicture picture = colourPicture(60, 60, true);
    const std::string in = put("in.bmp", picture.file);
    ASSERT_EQ(run({"grey", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));
    const std::string out = put("out.bmp", sizedFile(8, 1, 1));
    const std::vector<std::pair<int, std::string>> cases = {{SIGXFSZ, ""}, {SIGHUP, "trap '' HUP; "}};
    for (const auto& [number, shellBefore] : cases) {
        HeldConversion conversion(out, errDir_.path(), picture.file, shellBefore);
        ASSERT_TRUE(conversion.held()) << "signal " << number << ": the program did not start reading";
        conversion.signal(number);
        const ToolRun result = conversion.finish();
        EXPECT_EQ(result.exitStatus, 0) << "signal " << number << ": ended by signal " << result.signal << ", stderr: " << result.err;
        EXPECT_EQ(test::readFileBytes(out), want) << "signal " << number;
        EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in.bmp", "out.bmp", "want.bmp"})) << "signal " << number;
    }
}

// Links in a sticky folder that anyone may write (/tmp) are followed only
// where the kernel's rule for such folders (fs.protected_symlinks) follows
// them: the link is the user's own or the folder owner's. Another user's link
// there, to a file of root's or to nowhere, is refused before anything is
// converted, and the file it names is not touched or made.
TEST_F(ToolOutputTest, PlantedLinksInSharedFoldersAreNotFollowed) {
    if (!isRoot()) GTEST_SKIP() << "planting a link as another user needs root";
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const Bytes secret = sizedFile(8, 1, 1);
    const std::string target = put("secret.bmp", secret);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // Sticky and world-writable, one owned by root (this test) and one by nobody.
    const fs::path shared = dir_.path() / "shared";
    const fs::path nobodys = dir_.path() / "nobodys";
    const fs::path open = dir_.path() / "open";  // world-writable, not sticky
    for (const fs::path& folder : {shared, nobodys, open}) {
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), folder == open ? 0777 : 01777), 0);
    }
    ASSERT_EQ(::chown(nobodys.c_str(), kNobody, kNobody), 0);
    const auto plant = [](const fs::path& link, const std::string& holds, uid_t owner) {
        fs::create_symlink(holds, link);
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0) << link;
        return link.string();
    };
    const std::string planted = plant(shared / "out.bmp", target, kNobody);
    const std::string dangling = plant(shared / "new.bmp", pathOf("made.bmp"), kNobody);
    // A link of root's that leads through the planted one.
    const std::string chain = plant(pathOf("chain.bmp"), planted, 0);
    const std::string refusal = ": it is in a sticky folder anyone may write, and neither you nor the folder's owner "
                                "owns it; permission denied (XSYS_E_ACCESSDENIED)";
    const std::vector<CommandCase> refused = {
        {{"grey", in, planted}, 1, "", diagnostic(planted, "not following the link " + planted + refusal)},
        {{"colour", in, dangling}, 1, "", diagnostic(dangling, "not following the link " + dangling + refusal)},
        {{"grey", in, chain}, 1, "", diagnostic(chain, "not following the link " + planted + refusal)},
    };
    for (const CommandCase& c : refused) expectCase(c, run(c.arguments));
    EXPECT_EQ(test::readFileBytes(target), secret);
    EXPECT_FALSE(fs::exists(pathOf("made.bmp")));
    EXPECT_EQ(temporariesIn(dir_.path()), std::vector<std::string>{});

    // Followed: the user's own link there, the folder owner's link, and any
    // link in a folder that is not sticky.
    const std::vector<std::pair<std::string, std::string>> followed = {
        {plant(shared / "own.bmp", pathOf("own-target.bmp"), 0), pathOf("own-target.bmp")},
        {plant(nobodys / "owners.bmp", pathOf("owners-target.bmp"), kNobody), pathOf("owners-target.bmp")},
        {plant(open / "other.bmp", pathOf("other-target.bmp"), kNobody), pathOf("other-target.bmp")},
    };
    for (const auto& [link, file] : followed) {
        const ToolRun result = run({"grey", in, link});
        EXPECT_EQ(result.exitStatus, 0) << link << ": " << result.err;
        EXPECT_TRUE(fs::is_regular_file(file)) << link << " did not reach " << file;
    }
}

// A descriptor of another process (/proc/PID/fd/N) that is a regular file is
// opened without truncating: a conversion that fails leaves the file as it
// was, and one that succeeds replaces it whole under its name, as any
// regular OUT is replaced.
TEST_F(ToolOutputTest, AnotherProcessDescriptorOfAFileIsReplacedNotTruncated) {
    const std::string in = put("in.bmp", colourPicture(5, 4, true).file);
    ASSERT_EQ(run({"grey", in, pathOf("want.bmp")}).exitStatus, 0);
    const Bytes want = test::readFileBytes(pathOf("want.bmp"));
    const std::string bad = put("bad.bmp", Bytes(80, 'x'));
    const Bytes old = sizedFile(24, 2, 2);
    const std::string file = put("held.bmp", old);
    // Open here, in the test, and not handed to the program.
    const int held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const std::string out = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held);
    const ToolRun failed = run({"grey", bad, out});
    EXPECT_EQ(failed.exitStatus, 1) << failed.err;
    EXPECT_EQ(test::readFileBytes(file), old) << "a failed conversion changed the file behind " << out;
    for (const char* family : {"grey", "colour"}) {
        const ToolRun refused = run({family, "--to-memory", bad, out});
        EXPECT_EQ(refused.exitStatus, 1) << family;
        EXPECT_EQ(test::readFileBytes(file), old) << family;
    }
    const ToolRun result = run({"grey", in, out});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(withLf(result.out), "wrote " + out + " (" + std::to_string(want.size()) + " bytes)\n");
    EXPECT_EQ(test::readFileBytes(file), want);
    ::close(held);
    EXPECT_EQ(temporariesIn(dir_.path()), std::vector<std::string>{});
}

// Links are followed as the kernel follows them, 40 at most; a loop, a 41st
// link and a descriptor that is not open say what happened.
TEST_F(ToolOutputTest, LinkLimitsAndMissingDescriptorsSayWhatHappened) {
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    // chain-0 -> chain-1 -> ... -> chain-41 -> target.bmp: 42 links.
    for (int link = 0; link <= 41; ++link)
        fs::create_symlink(link == 41 ? "target.bmp" : "chain-" + std::to_string(link + 1),
                           pathOf("chain-" + std::to_string(link)));
    fs::create_symlink("loop-b", pathOf("loop-a"));
    fs::create_symlink("loop-a", pathOf("loop-b"));
    fs::create_symlink("looped", pathOf("looped"));
    const std::string forty = pathOf("chain-2");  // 40 links to the target
    const ToolRun followed = run({"grey", in, forty});
    EXPECT_EQ(followed.exitStatus, 0) << "a chain of 40 links: " << followed.err;
    EXPECT_TRUE(fs::is_regular_file(pathOf("target.bmp")));
    const std::string loops = "too many levels of symbolic links";
    // An open descriptor number the program surely lacks here.
    int unopened = 9;
    while (::fcntl(unopened, F_GETFD) != -1) ++unopened;
    const std::string noDescriptor = "/proc/self/fd/" + std::to_string(unopened);
    const std::string noDevFd = "/dev/fd/" + std::to_string(unopened);
    const std::vector<CommandCase> cases = {
        {{"grey", in, pathOf("chain-1")}, 1, "", diagnostic(pathOf("chain-1"), loops)},  // 41 links
        {{"grey", in, pathOf("loop-a")}, 1, "", diagnostic(pathOf("loop-a"), loops)},
        {{"colour", in, pathOf("looped/x.bmp")}, 1, "", diagnostic(pathOf("looped/x.bmp"), loops)},
        {{"grey", in, noDescriptor}, 1, "", diagnostic(noDescriptor, "no such open descriptor")},
        {{"grey", in, noDevFd}, 1, "", diagnostic(noDevFd, "no such open descriptor")},
    };
    for (const CommandCase& c : cases) expectCase(c, run(c.arguments));
    EXPECT_EQ(temporariesIn(dir_.path()), std::vector<std::string>{});
}

// A new OUT gets the mode any new file gets: 0666 less the umask.
TEST_F(ToolOutputTest, ANewFileTakesTheUmask) {
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const std::vector<std::pair<const char*, unsigned>> cases = {{"022", 0644}, {"077", 0600}, {"002", 0664}, {"0", 0666}};
    for (const auto& [umask, mode] : cases) {
        const std::string out = pathOf(std::string("new-") + umask + ".bmp");
        RunOptions options;
        options.shellBefore = std::string("umask ") + umask + "; ";
        const ToolRun result = run({"grey", in, out}, options);
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        struct stat status {};
        ASSERT_EQ(::stat(out.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << "umask " << umask;
    }
}

#if defined(XIMG_BMP_FAIL_CALL_PRELOAD)
// When giving the temporary its mode or a FILE fails, the temporary goes and
// OUT stays as it was. The failures come from a library loaded before the C
// library, which fails that one call on the temporary alone.
TEST_F(ToolOutputTest, AFailureOnTheNewTemporaryRemovesIt) {
    if (std::string(XIMG_BMP_TOOL_LAUNCHER) != "") GTEST_SKIP() << "an emulator loads the program's libraries itself";
    const std::string in = put("in.bmp", colourPicture(3, 3, true).file);
    const Bytes old = sizedFile(8, 1, 1);
    const std::string out = put("out.bmp", old);
    const std::string folder = dir_.path().string();
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"fchmod", "permission denied (XSYS_E_ACCESSDENIED)"},
        {"fdopen", "out of memory (XSYS_E_OUTOFMEMORY)"},
    };
    for (const auto& [call, why] : cases) {
        for (const std::string& target : {out, pathOf("new.bmp")}) {
            RunOptions options;
            options.shellBefore = std::string("XIMG_BMP_TEST_FAIL=") + call + " LD_PRELOAD=" +
                                  test::shellQuoted(XIMG_BMP_FAIL_CALL_PRELOAD) + " ";
            expectCase({{"grey", in, target}, 1, "", diagnostic(target, "cannot create a file in " + folder + ": " + why)},
                       run({"grey", in, target}, options));
            EXPECT_EQ(namesIn(dir_.path()), (std::set<std::string>{"in.bmp", "out.bmp"})) << call << " " << target;
        }
        EXPECT_EQ(test::readFileBytes(out), old) << call;
    }
}
#endif

// Image bytes go to a terminal only when asked for with -f.
TEST_F(ToolOutputTest, ATerminalGetsImageBytesOnlyWithForce) {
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

TEST_F(ToolOutputTest, AFailedWriteLeavesOutAsItWasAndNothingBeside) {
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
TEST_F(ToolOutputTest, TheLongestNameIsReplaced) {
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


}  // namespace
