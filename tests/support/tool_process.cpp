// SPDX-License-Identifier: MIT
#include "tool_process.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#if defined(_WIN32)
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <spawn.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <csignal>

// Runs a program as a child process and gathers its exit status, output and error text in a
// ProgramRun. The Windows half builds the command line and the inherited handles itself and feeds
// input from a second thread while it reads the output. The POSIX half composes one sh command,
// which runProgram runs through popen to its end, while startProgram starts it on the caller's
// descriptors and leaves the wait to waitProgram. In both halves stderr goes to call.errFile,
// which is read back after the wait.
extern char** environ;
#endif

namespace test {

std::string shellQuoted(const std::string& argument) {
    std::string out = "'";
    // A quote inside the argument closes the string, adds an escaped quote and opens a new string:
    // it's becomes 'it'\''s'.
    for (char c : argument) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Appends `before` and the argument quoted for sh, in place: GCC 12 at -O3
// warns falsely (-Wrestrict) on a literal joined to a temporary string.
void appendQuoted(std::string& command, const char* before, const std::string& argument) {
    command += before;
    command += shellQuoted(argument);
}

std::string withLf(const std::string& text) {
    std::string out;
    // A carriage return goes only when a line feed follows directly; a lone one, or one at the
    // very end, stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

namespace {

std::string readText(const std::filesystem::path& path) {
    // A file that cannot be opened reads as empty text, not as an error.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return withLf(text.str());
}

}  // namespace

}  // namespace test

#if defined(_WIN32)

namespace test {

namespace {

std::wstring wideFromUtf8(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call measures and the second fills. The length is passed explicitly, so no
    // terminator is counted; an empty string returned earlier because the function fails on length
    // 0.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

// One argument as the C run-time splits a command line: quoted, with the
// backslashes before a quote doubled and the quote escaped.
std::wstring commandLineWord(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows whether they need doubling: one
        // before a quote becomes three and the quote, while the one in C:\dir stays single.
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Trailing backslashes stand before the closing quote, so they are doubled too; otherwise the
    // last one would escape that quote and the next argument would run into this one.
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// A handle the child inherits; closed by its owner's destructor.
struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    void close() {
        // Both values count as no handle, since CreateFileW fails with INVALID_HANDLE_VALUE while
        // other calls give null. The reset below lets the destructor run after an early close()
        // without closing twice.
        if (value != INVALID_HANDLE_VALUE && value != nullptr) CloseHandle(value);
        value = INVALID_HANDLE_VALUE;
    }
};

SECURITY_ATTRIBUTES inheritable() { return SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// A pipe with one end inherited by the child and the other kept here.
bool makePipe(Handle& childEnd, Handle& ownEnd, bool childReads) {
    SECURITY_ATTRIBUTES attributes = inheritable();
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &attributes, 0)) return false;
    childEnd.value = childReads ? read : write;
    ownEnd.value = childReads ? write : read;
    // CreatePipe made both ends inheritable. If the child also got our end of its input pipe, it
    // would hold a writer open itself and never see the end of its input.
    return SetHandleInformation(ownEnd.value, HANDLE_FLAG_INHERIT, 0) != 0;
}

struct Feed {
    HANDLE pipe;
    const std::string* bytes;
};

DWORD WINAPI feedInput(void* context) {
    const Feed* feed = static_cast<const Feed*>(context);
    size_t at = 0;
    while (at < feed->bytes->size()) {
        DWORD wrote = 0;
        const auto chunk = static_cast<DWORD>(std::min<size_t>(feed->bytes->size() - at, 65536));
        // A write fails once the child has closed its input or ended; the rest is then dropped and
        // the run goes on.
        if (!WriteFile(feed->pipe, feed->bytes->data() + at, chunk, &wrote, nullptr)) break;
        at += wrote;
    }
    // Closing the pipe is what tells the child that its input has ended.
    CloseHandle(feed->pipe);
    return 0;
}

// Under load Wine's CreateProcessW now and then fails with
// ERROR_INTERNAL_ERROR: the new process died in Wine's own start-up, before
// any of the program ran (seen about once in 100 starts with eight test
// programs side by side). Only that failure is met by starting again, and
// each time it is said on stderr, so that any other failure still fails.
bool startProcess(const std::wstring& program, std::wstring commandLine, const std::wstring& dir,
                  STARTUPINFOW& startup, PROCESS_INFORMATION& process) {
    constexpr int kStarts = 5;
    for (int start = 1;; ++start) {
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                           dir.empty() ? nullptr : dir.c_str(), &startup, &process))
            return true;
        const DWORD error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR || start == kStarts) return false;
        std::fprintf(stderr, "note: starting the program failed in the system's process start-up "
                             "(ERROR_INTERNAL_ERROR, start %d of %d); starting it again\n", start, kStarts);
        // The waits grow by 100 ms a time, from 100 to 400; the fifth failure returns without a
        // wait.
        Sleep(static_cast<DWORD>(100 * start));
        SetLastError(error);
    }
}

std::string lastError(const char* what) { return std::string(what) + " failed, error " + std::to_string(GetLastError()); }

}  // namespace

// Output is read here while a thread writes the input: one thread doing both in turn could block
// for good once both pipes were full. The launcher and the shell texts of the call play no part in
// this half.
ProgramRun runProgram(const ProgramCall& call) {
    ProgramRun run;
    const std::wstring program = wideFromUtf8(call.program);
    std::wstring commandLine = commandLineWord(program);
    for (const std::string& argument : call.arguments) commandLine += L" " + commandLineWord(wideFromUtf8(argument));

    SECURITY_ATTRIBUTES attributes = inheritable();
    Handle err(CreateFileW(call.errFile.wstring().c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr));
    Handle childOut, ownOut, childIn, ownIn;
    if (call.input) {
        if (!makePipe(childIn, ownIn, true)) return run.failure = lastError("CreatePipe"), run;
    } else {
        // Without input the child reads from the null device, so it meets the end at once instead
        // of waiting on the test's own stdin.
        childIn.value = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                                    OPEN_EXISTING, 0, nullptr);
    }
    if (err.value == INVALID_HANDLE_VALUE || !makePipe(childOut, ownOut, false))
        return run.failure = lastError("opening the child's handles"), run;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childIn.value;
    startup.hStdOutput = childOut.value;
    startup.hStdError = err.value;
    PROCESS_INFORMATION process{};
    if (!startProcess(program, commandLine, call.workingDir.wstring(), startup, process))
        return run.failure = lastError("CreateProcessW"), run;
    Handle processHandle(process.hProcess);
    CloseHandle(process.hThread);
    // Only the child holds its ends now, so the pipes end when it does.
    childOut.close();
    childIn.close();
    err.close();

    Feed feed{ownIn.value, call.input ? &*call.input : nullptr};
    HANDLE feeder = nullptr;
    if (call.input) {
        ownIn.value = INVALID_HANDLE_VALUE;  // the feeder closes it
        feeder = CreateThread(nullptr, 0, feedInput, &feed, 0, nullptr);
        if (feeder == nullptr) CloseHandle(feed.pipe);
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(ownOut.value, buffer, sizeof buffer, &got, nullptr) && got > 0) run.out.append(buffer, got);
    // The feeder uses `feed` on this stack and the caller's input string, so it must end before
    // this function returns.
    if (feeder != nullptr) {
        WaitForSingleObject(feeder, INFINITE);
        CloseHandle(feeder);
    }
    DWORD exitCode = 0;
    if (WaitForSingleObject(processHandle.value, INFINITE) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(processHandle.value, &exitCode))
        return run.failure = lastError("waiting for the program"), run;
    run.exitStatus = static_cast<int>(exitCode);
    run.err = readText(call.errFile);
    return run;
}

}  // namespace test

#else

namespace test {

// With a working directory, input and one argument the command reads: cd 'dir' && cat 'err.in' |
// 'program' 'arg' 2>'err'. The shell opens errFile after the cd but readText opens it from the
// test's own directory, so with a workingDir the path must be absolute.
ProgramRun runProgram(const ProgramCall& call) {
    ProgramRun run;
    // This text is put in front as it stands, so it must bring its own separator, such as a
    // semicolon or a pipe sign.
    std::string command = call.shellBefore;
    if (!call.workingDir.empty()) command += "cd " + shellQuoted(call.workingDir.string()) + " && ";
    std::filesystem::path inputFile;
    if (call.input) {
        inputFile = call.errFile;
        inputFile += ".in";
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the shell reads it.
        std::ofstream(inputFile, std::ios::binary) << *call.input;
        command += "cat " + shellQuoted(inputFile.string()) + " | ";
    }
    // The launcher is left unquoted so that sh splits it into words.
    if (!call.launcher.empty()) command += call.launcher + " ";
    command += shellQuoted(call.program);
    for (const std::string& argument : call.arguments) appendQuoted(command, " ", argument);
    appendQuoted(command, " 2>", call.errFile.string());
    // Stdin comes from /dev/null unless a pipe or a redirection in shellAfter supplies it; a '<'
    // anywhere in that text counts as one.
    if (!call.input && call.shellAfter.find('<') == std::string::npos) command += " </dev/null";
    command += call.shellAfter;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        run.failure = "popen failed";
        return run;
    }
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, got);
    // This is the shell's status. When sh stays the parent of a program killed by a signal, it
    // usually reports exit status 128 plus the signal number, and `signal` is not set.
    const int status = pclose(pipe);
    if (status == -1) run.failure = "pclose failed";
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.err = readText(call.errFile);
    if (!inputFile.empty()) std::filesystem::remove(inputFile);
    return run;
}

// Returns without waiting. Because of the exec, the pid is that of the program or its launcher
// rather than of a shell around it, so signals sent to it arrive and waitProgram sees how it
// ended. call.input and call.shellAfter are not used.
int startProgram(const ProgramCall& call, int inputFd, int outputFd) {
    std::string command = call.shellBefore + "exec ";
    if (!call.launcher.empty()) command += call.launcher + " ";
    command += shellQuoted(call.program);
    for (const std::string& argument : call.arguments) appendQuoted(command, " ", argument);
    appendQuoted(command, " 2>", call.errFile.string());
    if (!call.workingDir.empty()) {
        std::string inFolder;
        appendQuoted(inFolder, "cd ", call.workingDir.string());
        command = inFolder + " && " + command;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The actions run in the order added, so outputFd must not be 0: by the second one, descriptor
    // 0 is already the input.
    posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored and blocked signals pass through exec, so a SIGPIPE ignored by the test program
    // would stay ignored in the child. Default handling and an empty mask prevent that, and they
    // take effect only through the flags set below.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    // posix_spawn takes argv as char* const[] for C's sake; it does not write it.
    const int failed = posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns an error number, not -1. A missing program is no failure here, since sh
    // itself starts; it shows later as the shell's exit status.
    return failed == 0 ? pid : -1;
}

// Takes the pid startProgram gave and the same call, whose errFile it reads. If the output goes to
// a pipe, the caller must keep draining it, or a child blocked on a full pipe never ends and this
// wait does not return.
ProgramRun waitProgram(int pid, const ProgramCall& call) {
    ProgramRun run;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        run.failure = "waitpid failed";
        return run;
    }
    if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.err = readText(call.errFile);
    return run;
}

}  // namespace test

#endif
