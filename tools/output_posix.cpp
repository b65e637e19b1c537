// SPDX-License-Identifier: MIT
// POSIX half of the output files: paths are the bytes as given; rename(2)
// replaces the target in one step.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "output.h"
#include "xsys.h"

namespace tool {

namespace {

// "DIR/.NAME.XXXXXX" for mkstemp, from "DIR/NAME" or "NAME".
std::string temporaryPattern(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".XXXXXX";
}

// The permissions a new file would get: those of the file it replaces, else
// 0666 less the umask, as for any file the program creates.
mode_t permissionsFor(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::filesystem::path nativePath(const Argument& path) { return std::filesystem::path(path.text); }

int32_t createFileBeside(const Argument& beside, Argument* created, std::FILE** file) {
    *file = nullptr;
    std::string pattern = temporaryPattern(beside.text);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) return xsys_errorFromErrno(errno);
    *created = argumentFromUtf8(name.data());
    if (::fchmod(descriptor, permissionsFor(beside.text)) != 0 ||
        (*file = ::fdopen(descriptor, "wb")) == nullptr) {
        const int error = errno;
        ::close(descriptor);
        ::unlink(name.data());
        return xsys_errorFromErrno(error);
    }
    return 0;
}

int32_t replaceFile(const Argument& from, const Argument& to) {
    if (std::rename(from.text.c_str(), to.text.c_str()) != 0) return xsys_errorFromErrno(errno);
    return 0;
}

void removeFile(const Argument& path) { (void)::unlink(path.text.c_str()); }

void setBinaryMode(std::FILE* /*file*/) {}

}  // namespace tool
