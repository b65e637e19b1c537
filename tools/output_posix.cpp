// SPDX-License-Identifier: MIT
// POSIX half of the output files: paths are the bytes as given; rename(2)
// replaces the target in one step; SIGINT, SIGTERM, SIGHUP and SIGPIPE remove
// the temporary before the program ends as the signal would.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "output.h"
#include "xsys.h"

namespace tool {

namespace {

// The file system the kernel shows descriptors on (/proc/PID/fd).
constexpr long kProcMagic = 0x9FA0;

constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// The temporary to remove on a signal. Written only with those signals
// blocked, read only by the handler.
char liveTemporary[PATH_MAX];
volatile std::sig_atomic_t hasLiveTemporary = 0;

extern "C" void removeTemporaryAndEnd(int signal) {
    if (hasLiveTemporary != 0) (void)::unlink(liveTemporary);
    // SA_RESETHAND put the default action back; raised again, the signal
    // ends the program once this handler returns.
    (void)::raise(signal);
}

// Blocks the cleanup signals for its lifetime.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t blocked;
        sigemptyset(&blocked);
        for (int signal : kCleanupSignals) sigaddset(&blocked, signal);
        (void)::sigprocmask(SIG_BLOCK, &blocked, &previous_);
    }
    ~SignalsBlocked() { (void)::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t previous_{};
};

// "DIR/.ximg-bmp-XXXXXX" for mkstemp: a name that fits wherever OUT's does.
std::string temporaryPattern(const std::string& target) {
    const size_t slash = target.rfind('/');
    return target.substr(0, slash == std::string::npos ? 0 : slash + 1) + ".ximg-bmp-XXXXXX";
}

mode_t newFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// OUT's owner and group where the system lets the program give them (root,
// or a group the user is in), then its permission bits without the special
// ones. A failed chown keeps the user's own: the bits still apply.
int32_t copyOwnerAndMode(int descriptor, const std::string& target, bool targetExists) {
    struct stat existing {};
    if (!targetExists || ::stat(target.c_str(), &existing) != 0)
        return ::fchmod(descriptor, newFileMode()) == 0 ? 0 : xsys_errorFromErrno(errno);
    (void)::fchown(descriptor, existing.st_uid, existing.st_gid);
    return ::fchmod(descriptor, existing.st_mode & 0777) == 0 ? 0 : xsys_errorFromErrno(errno);
}

}  // namespace

std::filesystem::path nativePath(const Argument& path) { return std::filesystem::path(path.text); }
Argument argumentFromNative(const std::filesystem::path& path) { return argumentFromUtf8(path.string()); }

bool isDescriptorLink(const std::filesystem::path& link) {
    struct statfs system {};
    const std::string folder = link.parent_path().string();
    return ::statfs(folder.empty() ? "." : folder.c_str(), &system) == 0 &&
           static_cast<long>(system.f_type) == kProcMagic;
}

int32_t openDescriptorLink(const Argument& link, std::FILE** file) {
    // The program's own descriptor N when the link is /dev/fd/N or
    // /proc/self/fd/N: the same open file, not a new open of what it names.
    const std::string name = std::filesystem::path(link.text).filename().string();
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    struct stat byPath {};
    struct stat byNumber {};
    const bool own = !name.empty() && *end == '\0' && number >= 0 && number <= INT_MAX &&
                     ::stat(link.text.c_str(), &byPath) == 0 &&
                     ::fstat(static_cast<int>(number), &byNumber) == 0 &&
                     byPath.st_dev == byNumber.st_dev && byPath.st_ino == byNumber.st_ino;
    if (!own) {
        *file = std::fopen(link.text.c_str(), "wb");
        return *file != nullptr ? 0 : xsys_errorFromErrno(errno);
    }
    const int descriptor = ::dup(static_cast<int>(number));
    if (descriptor < 0) return xsys_errorFromErrno(errno);
    if ((*file = ::fdopen(descriptor, "wb")) == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return xsys_errorFromErrno(error);
    }
    return 0;
}

int32_t checkWritable(const Argument& target) {
    if (::faccessat(AT_FDCWD, target.text.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    return xsys_errorFromErrno(errno);
}

int32_t createTemporaryBeside(const Argument& target, bool targetExists, Argument* created,
                              std::FILE** file) {
    *file = nullptr;
    std::string pattern = temporaryPattern(target.text);
    if (pattern.size() >= sizeof liveTemporary) return xsys_errorFromErrno(ENAMETOOLONG);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int descriptor = -1;
    {
        const SignalsBlocked blocked;
        descriptor = ::mkstemp(name.data());
        if (descriptor < 0) return xsys_errorFromErrno(errno);
        std::memcpy(liveTemporary, name.data(), name.size());
        hasLiveTemporary = 1;
    }
    *created = argumentFromUtf8(name.data());
    int32_t rc = copyOwnerAndMode(descriptor, target.text, targetExists);
    if (rc >= 0 && (*file = ::fdopen(descriptor, "wb")) == nullptr) rc = xsys_errorFromErrno(errno);
    if (rc < 0) {
        ::close(descriptor);
        removeTemporary(*created);
    }
    return rc;
}

int32_t replaceFile(const Argument& temporary, const Argument& target) {
    const SignalsBlocked blocked;
    if (std::rename(temporary.text.c_str(), target.text.c_str()) != 0) return xsys_errorFromErrno(errno);
    hasLiveTemporary = 0;
    return 0;
}

void removeTemporary(const Argument& temporary) {
    const SignalsBlocked blocked;
    (void)::unlink(temporary.text.c_str());
    hasLiveTemporary = 0;
}

void installInterruptCleanup() {
    for (int signal : kCleanupSignals) {
        struct sigaction action {};
        // A signal the program was started with ignored stays ignored.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler == SIG_IGN) continue;
        action.sa_handler = removeTemporaryAndEnd;
        sigemptyset(&action.sa_mask);
        for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        (void)::sigaction(signal, &action, nullptr);
    }
}

void setBinaryMode(std::FILE* /*file*/) {}

bool isTerminal(std::FILE* file) { return ::isatty(::fileno(file)) != 0; }

}  // namespace tool
