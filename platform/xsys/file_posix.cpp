// SPDX-License-Identifier: MIT
// POSIX half of the file services: wide paths become UTF-8 bytes.
#if !defined(_FILE_OFFSET_BITS)
// The C library's own switch for a 64-bit off_t; the name is its to reserve.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
#  define _FILE_OFFSET_BITS 64
#endif

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstddef>

#include "xsys/os.h"
#include "xsys_utf8.h"

static_assert(sizeof(wchar_t) == 4, "wide paths are taken as UTF-32");
static_assert(sizeof(off_t) == 8, "FILE positions must be 64-bit");

namespace {

// The kernel refuses paths of PATH_MAX bytes or more (ENAMETOOLONG), so the
// native form fits a buffer of that size and needs no allocation.
constexpr size_t kNativePathBytes = PATH_MAX;

// A native path being built: UTF-8 bytes and their count.
struct NativePath {
    char bytes[kNativePathBytes];
    size_t length = 0;
};

// Appends one byte; false when the path would pass the kernel's limit.
bool appendByte(NativePath& out, char byte) {
    if (out.length + 1 >= kNativePathBytes) return false;
    out.bytes[out.length++] = byte;
    return true;
}

// One code unit in its native form: a scalar value as UTF-8; U+DC80..U+DCFF,
// the form a byte that is not part of valid UTF-8 takes in a wide name, as
// that byte, so that every name the system can hold can be given.
int32_t appendCodeUnit(NativePath& out, char32_t codeUnit) {
    if (xsys::isEscapedByte(codeUnit))
        return appendByte(out, static_cast<char>(codeUnit - xsys::kEscapedByteBase)) ? 0
                                                                                     : XSYS_E_NAMEINVALID;
    if (!xsys::isScalarValue(codeUnit)) return XSYS_E_NAMEINVALID;
    char utf8[4];
    const size_t count = xsys::encodeUtf8(codeUnit, utf8);
    for (size_t i = 0; i < count; ++i)
        if (!appendByte(out, utf8[i])) return XSYS_E_NAMEINVALID;
    return 0;
}

// UTF-32 to the native bytes; surrogates outside U+DC80..U+DCFF and values
// above U+10FFFF have no native form, nor a path the kernel would refuse as
// too long.
int32_t nativePath(const wchar_t* path, NativePath& out) {
    for (const wchar_t* at = path; *at != L'\0'; ++at) {
        // wchar_t is a 32-bit code unit here, not a char: a negative value
        // becomes one above U+10FFFF and is refused.
        // NOLINTNEXTLINE(bugprone-signed-char-misuse,cert-str34-c)
        if (const int32_t status = appendCodeUnit(out, static_cast<char32_t>(*at)); status < 0)
            return status;
    }
    out.bytes[out.length] = '\0';
    return 0;
}

}  // namespace

extern "C" {

int32_t xsys_osFileOpen(const wchar_t* path, const char* mode, FILE** file) {
    *file = nullptr;
    NativePath native;
    if (const int32_t status = nativePath(path, native); status < 0) return status;
    errno = 0;
    FILE* opened = std::fopen(native.bytes, mode);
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
