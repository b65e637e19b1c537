// SPDX-License-Identifier: MIT
// Win32 error codes to the shared failure codes (errno values are mapped in
// errno_codes.cpp). The XSYS_E_* values are the HRESULT forms of the matching
// Win32 errors; everything else is XSYS_E_FAIL.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <array>
#include <cstdint>

#include "xsys.h"

// Used by file_win32.cpp; internal to xsys.
extern "C" int32_t xsys_osErrorFromWin32(DWORD win32Error);

namespace {

struct Win32Code {
    DWORD win32Error;
    int32_t code;
};

constexpr std::array<Win32Code, 23> win32Codes{{
    {ERROR_FILE_NOT_FOUND, XSYS_E_NOTFOUND},
    {ERROR_PATH_NOT_FOUND, XSYS_E_NOTFOUND},
    {ERROR_INVALID_DRIVE, XSYS_E_NOTFOUND},
    {ERROR_BAD_NETPATH, XSYS_E_NOTFOUND},
    {ERROR_BAD_NET_NAME, XSYS_E_NOTFOUND},
    {ERROR_DIRECTORY, XSYS_E_NOTFOUND},
    {ERROR_ACCESS_DENIED, XSYS_E_ACCESSDENIED},
    {ERROR_SHARING_VIOLATION, XSYS_E_ACCESSDENIED},
    {ERROR_LOCK_VIOLATION, XSYS_E_ACCESSDENIED},
    {ERROR_WRITE_PROTECT, XSYS_E_ACCESSDENIED},
    {ERROR_NOT_ENOUGH_MEMORY, XSYS_E_OUTOFMEMORY},
    {ERROR_OUTOFMEMORY, XSYS_E_OUTOFMEMORY},
    {ERROR_INVALID_PARAMETER, XSYS_E_INVALIDARG},
    {ERROR_INVALID_NAME, XSYS_E_NAMEINVALID},
    {ERROR_BAD_PATHNAME, XSYS_E_NAMEINVALID},
    {ERROR_FILENAME_EXCED_RANGE, XSYS_E_NAMEINVALID},
    {ERROR_FILE_EXISTS, XSYS_E_EXISTS},
    {ERROR_ALREADY_EXISTS, XSYS_E_EXISTS},
    {ERROR_READ_FAULT, XSYS_E_READFAULT},
    {ERROR_WRITE_FAULT, XSYS_E_WRITEFAULT},
    {ERROR_SEEK, XSYS_E_SEEK},
    {ERROR_NEGATIVE_SEEK, XSYS_E_SEEK},
    {ERROR_FILE_TOO_LARGE, XSYS_E_FILETOOLARGE},
}};

}  // namespace

extern "C" int32_t xsys_osErrorFromWin32(DWORD win32Error) {
    for (const Win32Code& known : win32Codes)
        if (known.win32Error == win32Error) return known.code;
    return XSYS_E_FAIL;
}
