// SPDX-License-Identifier: MIT
// POSIX half of the inputs: FILEs over bytes in memory (fmemopen, and a
// memory file descriptor where Linux has one), and the program's own
// descriptors named by path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#  include <sys/mman.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "input.h"
#include "output.h"
#include "xsys.h"

namespace tool {

namespace {

// A descriptor of its own for a copy of some bytes: anonymous memory on
// Linux, else a temporary file that is gone once closed.
int anonymousDescriptor() {
#if defined(__linux__) && defined(MFD_CLOEXEC)
    if (const int descriptor = ::memfd_create("ximg-bmp-in", MFD_CLOEXEC); descriptor >= 0) return descriptor;
#endif
    std::FILE* temporary = std::tmpfile();
    if (temporary == nullptr) return -1;
    const int descriptor = ::dup(::fileno(temporary));
    std::fclose(temporary);
    return descriptor;
}

bool writeAll(int descriptor, const Bytes& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + at, bytes.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        at += static_cast<size_t>(wrote);
    }
    return ::lseek(descriptor, 0, SEEK_SET) == 0;
}

// The descriptor number a /proc/self/fd/N or /dev/fd/N link stands for,
// when it is the program's own; -1 otherwise.
int ownDescriptor(const std::filesystem::path& link) {
    const std::string name = link.filename().string();
    char* end = nullptr;
    const long number = std::strtol(name.c_str(), &end, 10);
    struct stat byPath {};
    struct stat byNumber {};
    const bool own = !name.empty() && *end == '\0' && number >= 0 && number <= INT_MAX &&
                     ::stat(link.c_str(), &byPath) == 0 && ::fstat(static_cast<int>(number), &byNumber) == 0 &&
                     byPath.st_dev == byNumber.st_dev && byPath.st_ino == byNumber.st_ino;
    return own ? static_cast<int>(number) : -1;
}

}  // namespace

int32_t openFileOverBytes(const Bytes& bytes, std::FILE** file) {
    // fmemopen refuses a buffer of no bytes; an empty input is an empty file.
    static unsigned char none = 0;
    void* data = bytes.empty() ? &none : const_cast<uint8_t*>(bytes.data());
    *file = ::fmemopen(data, bytes.size(), "rb");
    return *file != nullptr ? 0 : xsys_errorFromErrno(errno);
}

int32_t openSeekableCopy(const Bytes& bytes, std::FILE** file) {
    *file = nullptr;
    const int descriptor = anonymousDescriptor();
    if (descriptor < 0) return xsys_errorFromErrno(errno);
    if (!writeAll(descriptor, bytes)) {
        const int error = errno;
        ::close(descriptor);
        return error != 0 ? xsys_errorFromErrno(error) : XSYS_E_WRITEFAULT;
    }
    if ((*file = ::fdopen(descriptor, "rb")) == nullptr) {
        const int error = errno;
        ::close(descriptor);
        return xsys_errorFromErrno(error);
    }
    return 0;
}

int seekFile64(std::FILE* file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
    return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0 ? 0 : -1;
}

int descriptorNamedBy(const Argument& path) {
    // Each link in turn, as the system follows them, until one stands for a
    // descriptor (/dev/stdin leads to /proc/self/fd/0).
    std::filesystem::path at = nativePath(path);
    for (int links = 0; links <= 40; ++links) {
        std::error_code error;
        if (isDescriptorLink(at)) return ownDescriptor(at);
        if (!std::filesystem::is_symlink(at, error)) return -1;
        const std::filesystem::path target = std::filesystem::read_symlink(at, error);
        if (error) return -1;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    return -1;
}

char descriptorKind(int descriptor) {
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) return 'o';
    if (S_ISREG(status.st_mode)) return 'f';
    if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return 'p';
    if (S_ISDIR(status.st_mode)) return 'd';
    return 'o';
}

int32_t openDescriptor(int descriptor, std::FILE** file) {
    const int copy = ::dup(descriptor);
    if (copy < 0) return xsys_errorFromErrno(errno);
    if ((*file = ::fdopen(copy, "rb")) == nullptr) {
        const int error = errno;
        ::close(copy);
        return xsys_errorFromErrno(error);
    }
    return 0;
}

void setStandardInputBinary() {}

}  // namespace tool
