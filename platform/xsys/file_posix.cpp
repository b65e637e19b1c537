// SPDX-License-Identifier: MIT
// POSIX half of the file services: wide paths become UTF-8.
#if !defined(_FILE_OFFSET_BITS)
// The C library's own switch for a 64-bit off_t; the name is its to reserve.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#  define _FILE_OFFSET_BITS 64
#endif

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "xsys/os.h"
#include "xsys_utf8.h"

static_assert(sizeof(wchar_t) == 4, "wide paths are taken as UTF-32");
static_assert(sizeof(off_t) == 8, "FILE positions must be 64-bit");

namespace {

// UTF-32 to UTF-8; surrogates and values above U+10FFFF have no UTF-8 form.
int32_t nativePath(const wchar_t* path, std::string& out) {
    for (const wchar_t* at = path; *at != L'\0'; ++at) {
        // wchar_t is a 32-bit code unit here, not a char: a negative value
        // becomes one above U+10FFFF and is refused.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
        const auto codePoint = static_cast<char32_t>(*at);
        if (!xsys::isScalarValue(codePoint)) return XSYS_E_NAMEINVALID;
        xsys::appendUtf8(codePoint, out);
    }
    return 0;
}

}  // namespace

extern "C" {

int32_t xsys_osFileOpen(const wchar_t* path, const char* mode, FILE** file) {
    *file = nullptr;
    std::string utf8Path;
    try {
        const int32_t status = nativePath(path, utf8Path);
        if (status < 0) return status;
    } catch (...) {
        return XSYS_E_OUTOFMEMORY;
    }
    errno = 0;
    FILE* opened = std::fopen(utf8Path.c_str(), mode);
    if (opened == nullptr) return xsys_errorFromErrno(errno);
    // A directory opens for reading here but holds no bytes a caller could
    // mean; it is refused as Windows refuses it.
    struct stat status {};
    if (fstat(fileno(opened), &status) == 0 && S_ISDIR(status.st_mode)) {
        (void)std::fclose(opened);
        return XSYS_E_ISDIRECTORY;
    }
    *file = opened;
    return 0;
}

}  // extern "C"
