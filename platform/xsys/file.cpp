// SPDX-License-Identifier: MIT
// Opening and closing files by wide path; the path conversion is the OS half's.
#include <array>
#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "xsys_internal.h"
#include "xsys/os.h"

namespace {

struct ModeName {
    const wchar_t* wide;
    const char* narrow;
};

// The binary and text forms of read, write and append that callers may ask for.
constexpr std::array<ModeName, 13> acceptedModes{{
    {L"rb", "rb"}, {L"wb", "wb"}, {L"r", "r"}, {L"w", "w"}, {L"ab", "ab"},
    {L"rb+", "rb+"}, {L"r+b", "r+b"}, {L"wb+", "wb+"}, {L"w+b", "w+b"},
    {L"r+", "r+"}, {L"w+", "w+"}, {L"ab+", "ab+"}, {L"a+b", "a+b"},
}};

const char* narrowMode(const wchar_t* mode) {
    for (const ModeName& accepted : acceptedModes)
        if (std::wcscmp(accepted.wide, mode) == 0) return accepted.narrow;
    return nullptr;
}

}  // namespace

extern "C" {

int32_t xsys_fileOpenW(const wchar_t* path, const wchar_t* mode, FILE** file) {
    XSYS_FAULT_POINT();
    if (file == nullptr) return XSYS_E_INVALIDARG;
    *file = nullptr;
    if (path == nullptr || mode == nullptr) return XSYS_E_INVALIDARG;
    const char* stdioMode = narrowMode(mode);
    if (stdioMode == nullptr) return XSYS_E_INVALIDARG;
    return xsys_osFileOpen(path, stdioMode, file);
}

void xsys_fileCloseNoFail(void* file) {
    if (file != nullptr) (void)std::fclose(static_cast<FILE*>(file));
}

int32_t xsys_fileFlush(FILE* file) {
    XSYS_FAULT_POINT();
    if (file == nullptr) return XSYS_E_INVALIDARG;
    errno = 0;
    if (std::fflush(file) == 0) return 0;
    // A stdio that failed without saying why still failed.
    return errno != 0 ? xsys_errorFromErrno(errno) : XSYS_E_WRITEFAULT;
}

}  // extern "C"
