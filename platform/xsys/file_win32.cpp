// SPDX-License-Identifier: MIT
// Windows half of the file services: wide paths go to the run-time library as
// they are (UTF-16, the native form). Files open through _wfsopen with full
// sharing, which is what _wfopen does, without the deprecation warning MSVC
// gives for _wfopen.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <io.h>
#include <share.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "xsys/os.h"

static_assert(sizeof(wchar_t) == 2, "wide paths are taken as UTF-16");

// errors_win32.cpp
extern "C" int32_t xsys_osErrorFromWin32(DWORD win32Error);

namespace {

constexpr int maxModeLength = 8;

// The mode was checked against the short ASCII list of stdio modes, so
// widening it byte by byte gives back the wide string the caller passed.
bool widenMode(const char* mode, wchar_t (&wide)[maxModeLength]) {
    for (int at = 0; at < maxModeLength; ++at) {
        wide[at] = static_cast<wchar_t>(static_cast<unsigned char>(mode[at]));
        if (mode[at] == '\0') return true;
    }
    return false;
}

bool isDirectory(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why the open failed. The OS error is finer than errno (an invalid name is
// not merely EINVAL); errno alone tells when the run-time library gave up
// without asking the OS, e.g. when it has no FILE left. A directory is
// refused with access denied; it gets its own code, as on POSIX.
int32_t openFailure(const wchar_t* path, DWORD win32Error, int errnoValue) {
    if (isDirectory(path)) return XSYS_E_ISDIRECTORY;
    if (win32Error != ERROR_SUCCESS) return xsys_osErrorFromWin32(win32Error);
    return xsys_errorFromErrno(errnoValue);
}

}  // namespace

extern "C" {

int32_t xsys_osFileOpen(const wchar_t* path, const char* mode, FILE** file) {
    *file = nullptr;
    wchar_t wideMode[maxModeLength];
    if (!widenMode(mode, wideMode)) return XSYS_E_INVALIDARG;
    SetLastError(ERROR_SUCCESS);
    errno = 0;
    FILE* opened = _wfsopen(path, wideMode, _SH_DENYNO);
    if (opened == nullptr) {
        const DWORD win32Error = GetLastError();
        const int errnoValue = errno;
        return openFailure(path, win32Error, errnoValue);
    }
    *file = opened;
    return 0;
}

}  // extern "C"
