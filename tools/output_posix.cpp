// SPDX-License-Identifier: MIT
// POSIX half of the output files: paths are the bytes as given; rename(2)
// replaces the target in one step; every signal whose default action ends the
// program removes the temporary before the program ends as the signal would.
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

#include "commands.h"
#include "output.h"
#include "xsys.h"

namespace tool {

namespace {

// The file system the kernel shows descriptors on (/proc/PID/fd).
constexpr long kProcMagic = 0x9FA0;

// The signals whose default action ends the program (SIGKILL and SIGSTOP
// aside, which cannot be caught), besides the real-time ones; SIGXFSZ is
// ignored instead, so a write past a file-size limit fails as any other.
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
    SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS,
#if defined(SIGSTKFLT)
    SIGSTKFLT,
#endif
#if defined(SIGPOLL)
    SIGPOLL,
#elif defined(SIGIO)
    SIGIO,
#endif
#if defined(SIGPWR)
    SIGPWR,
#endif
#if defined(SIGEMT)
    SIGEMT,
#endif
#if defined(SIGLOST)
    SIGLOST,
#endif
};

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

// Blocks every signal for its lifetime, so the handler never sees the
// temporary half made or half forgotten.
class SignalsBlocked {
public:
    SignalsBlocked() {
        sigset_t blocked;
        sigfillset(&blocked);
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

namespace {

// The program's own descriptor N when `link` is /dev/fd/N or
// /proc/self/fd/N (the same open file, not only the same file); -1 if not.
int ownDescriptorNamedBy(const std::string& link) {
    const std::string name = std::filesystem::path(link).filename().string();
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    struct stat byPath {};
    struct stat byNumber {};
    const bool own = !name.empty() && *end == '\0' && number >= 0 && number <= INT_MAX &&
                     ::stat(link.c_str(), &byPath) == 0 &&
                     ::fstat(static_cast<int>(number), &byNumber) == 0 &&
                     byPath.st_dev == byNumber.st_dev && byPath.st_ino == byNumber.st_ino;
    return own ? static_cast<int>(number) : -1;
}

int32_t fileFromDescriptor(int descriptor, std::FILE** file) {
    // "w" never truncates what fdopen is given.
    if ((*file = ::fdopen(descriptor, "wb")) != nullptr) return 0;
    const int error = errno;
    ::close(descriptor);
    return xsys_errorFromErrno(error);
}

// The name of the regular file another process's descriptor link leads to,
// when that name still holds the file that was opened; empty otherwise.
std::string nameOfOpenedFile(const std::string& link, const struct stat& opened) {
    std::error_code error;
    const std::filesystem::path name = std::filesystem::read_symlink(link, error);
    struct stat byName {};
    if (error || !name.is_absolute() || ::stat(name.c_str(), &byName) != 0 ||
        byName.st_dev != opened.st_dev || byName.st_ino != opened.st_ino)
        return {};
    return name.string();
}

}  // namespace

int32_t openWithoutTruncating(const Argument& path, bool descriptorLink, StraightTarget* opened,
                              std::string* why) {
    if (descriptorLink) {
        // A descriptor of the program's own is written where it stands,
        // whatever it is, as a redirection to it would be.
        if (const int own = ownDescriptorNamedBy(path.text); own >= 0) {
            const int descriptor = ::dup(own);
            if (descriptor < 0) return xsys_errorFromErrno(errno);
            return fileFromDescriptor(descriptor, &opened->file);
        }
    }
    // Neither created nor truncated: what is opened decides what happens.
    const int descriptor = ::open(path.text.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        if (descriptorLink && error == ENOENT) {
            *why = "no such open descriptor";
            return XSYS_E_NOTFOUND;
        }
        return xsys_errorFromErrno(error);
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        const int error = errno;
        ::close(descriptor);
        return xsys_errorFromErrno(error);
    }
    if (!S_ISREG(status.st_mode)) return fileFromDescriptor(descriptor, &opened->file);
    // A regular file is replaced, never written over in place.
    ::close(descriptor);
    opened->regular = true;
    if (descriptorLink) {
        opened->fileName = nameOfOpenedFile(path.text, status);
        if (opened->fileName.empty()) {
            *why = "is a descriptor of a regular file that no longer has the name it had; "
                   "not written in place";
            return XSYS_E_NOTFOUND;
        }
    }
    return 0;
}

bool isDescriptorFolder(const std::filesystem::path& path) {
    return path.parent_path().filename() == "fd" && isDescriptorLink(path);
}

int32_t checkLinkMayBeFollowed(const std::filesystem::path& link, std::string* why) {
    // The kernel's rule for links in shared folders (fs.protected_symlinks):
    // in a sticky folder anyone may write, only a link of the user's own or
    // of the folder's owner is followed.
    struct stat linkStatus {};
    struct stat folder {};
    const std::string parent = link.parent_path().empty() ? "." : link.parent_path().string();
    if (::lstat(link.c_str(), &linkStatus) != 0 || ::stat(parent.c_str(), &folder) != 0) return 0;
    const mode_t shared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & shared) != shared || linkStatus.st_uid == ::geteuid() ||
        linkStatus.st_uid == folder.st_uid)
        return 0;
    *why = "not following the link " + link.string() +
           ": it is in a sticky folder anyone may write, and neither you nor the folder's "
           "owner owns it; " + describeResult(XSYS_E_ACCESSDENIED);
    return XSYS_E_ACCESSDENIED;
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
    // Past a file-size limit a write then fails with EFBIG instead of killing
    // the program, and the half-written temporary is removed as after any
    // failed write.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    std::vector<int> signals(std::begin(kEndingSignals), std::end(kEndingSignals));
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) signals.push_back(signal);
    for (int signal : signals) {
        struct sigaction action {};
        // Only a signal at its default action: one the program was started
        // with ignored stays ignored (nohup), and a handler a sanitizer's
        // run-time set up first stays its own.
        if (::sigaction(signal, nullptr, &action) != 0 || action.sa_handler != SIG_DFL ||
            (action.sa_flags & SA_SIGINFO) != 0)
            continue;
        action.sa_handler = removeTemporaryAndEnd;
        sigfillset(&action.sa_mask);
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        (void)::sigaction(signal, &action, nullptr);
    }
}

void setBinaryMode(std::FILE* /*file*/) {}

bool isTerminal(std::FILE* file) { return ::isatty(::fileno(file)) != 0; }

}  // namespace tool
