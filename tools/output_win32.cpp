// SPDX-License-Identifier: MIT
// Windows half of the output files: paths are the wide strings as given;
// MoveFileExW replaces the target in one step.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

#include "output.h"
#include "xsys.h"

namespace tool {

namespace {

int32_t resultFromLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return XSYS_E_NOTFOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return XSYS_E_ACCESSDENIED;
        default: return XSYS_E_FAIL;
    }
}

// "DIR\.NAME.PID-N.tmp" from "DIR\NAME" or "NAME".
std::wstring temporaryName(const std::wstring& path, unsigned attempt) {
    const size_t separator = path.find_last_of(L"/\\:");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    return path.substr(0, nameStart) + L"." + path.substr(nameStart) + L"." +
           std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
}

}  // namespace

std::filesystem::path nativePath(const Argument& path) { return std::filesystem::path(path.path); }

int32_t createFileBeside(const Argument& beside, Argument* created, std::FILE** file) {
    *file = nullptr;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = temporaryName(beside.path, attempt);
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return resultFromLastError();
        }
        *created = argumentFromWide(name);
        const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        if (descriptor < 0) {
            CloseHandle(handle);
        } else if ((*file = _fdopen(descriptor, "wb")) == nullptr) {
            _close(descriptor);
        }
        if (*file == nullptr) {
            DeleteFileW(name.c_str());
            return XSYS_E_FAIL;
        }
        return 0;
    }
    return XSYS_E_EXISTS;
}

int32_t replaceFile(const Argument& from, const Argument& to) {
    if (!MoveFileExW(from.path.c_str(), to.path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return resultFromLastError();
    return 0;
}

void removeFile(const Argument& path) { (void)DeleteFileW(path.path.c_str()); }

void setBinaryMode(std::FILE* file) { (void)_setmode(_fileno(file), _O_BINARY); }

}  // namespace tool
