// SPDX-License-Identifier: MIT
// Windows half of the output files: paths are the wide strings as given;
// MoveFileExW replaces the target in one step; Ctrl-C, Ctrl-Break and closing
// the console remove the temporary before the program ends. Windows has no
// descriptor links, and a new file takes its folder's inherited access
// rights, not OUT's.
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "output.h"
#include "xsys.h"

namespace tool {

namespace {

// The temporary to remove when the console interrupts the program; the
// handler runs on a thread of its own, so the name is kept whole before the
// flag says it is there.
wchar_t liveTemporary[32768];
volatile LONG hasLiveTemporary = 0;

BOOL WINAPI removeTemporaryOnInterrupt(DWORD /*event*/) {
    if (InterlockedCompareExchange(&hasLiveTemporary, 0, 0) != 0) (void)DeleteFileW(liveTemporary);
    return FALSE;  // the default handler then ends the program
}

int32_t resultFromLastError() {
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return XSYS_E_NOTFOUND;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return XSYS_E_ACCESSDENIED;
        default: return XSYS_E_FAIL;
    }
}

// "DIR\.ximg-bmp-PID-N.tmp": a short name of its own, whatever OUT's is.
std::wstring temporaryName(const std::wstring& target, unsigned attempt) {
    const size_t separator = target.find_last_of(L"/\\:");
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    return target.substr(0, nameStart) + L".ximg-bmp-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(attempt) + L".tmp";
}

void setLiveTemporary(const std::wstring& name) {
    if (name.size() >= sizeof liveTemporary / sizeof liveTemporary[0]) return;
    InterlockedExchange(&hasLiveTemporary, 0);
    name.copy(liveTemporary, name.size());
    liveTemporary[name.size()] = L'\0';
    InterlockedExchange(&hasLiveTemporary, 1);
}

int32_t fileFromHandle(HANDLE handle, std::FILE** file) {
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return XSYS_E_FAIL;
    }
    if ((*file = _fdopen(descriptor, "wb")) == nullptr) {
        _close(descriptor);
        return XSYS_E_FAIL;
    }
    return 0;
}

}  // namespace

std::filesystem::path nativePath(const Argument& path) { return std::filesystem::path(path.path); }
Argument argumentFromNative(const std::filesystem::path& path) { return argumentFromWide(path.wstring()); }

bool isDescriptorLink(const std::filesystem::path& /*link*/) { return false; }

bool isDescriptorFolder(const std::filesystem::path& /*path*/) { return false; }

// Windows has no sticky folders for links to be planted in.
int32_t checkLinkMayBeFollowed(const std::filesystem::path& /*link*/, std::string* /*why*/) { return 0; }

int32_t openWithoutTruncating(const Argument& path, bool /*descriptorLink*/, StraightTarget* opened,
                              std::string* /*why*/) {
    // Neither created nor truncated: what is opened decides what happens.
    const int descriptor = _wopen(path.path.c_str(), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) return xsys_errorFromErrno(errno);
    struct _stat64 status {};
    if (_fstat64(descriptor, &status) != 0) {
        const int error = errno;
        _close(descriptor);
        return xsys_errorFromErrno(error);
    }
    if ((status.st_mode & _S_IFMT) == _S_IFREG) {
        // A regular file is replaced, never written over in place.
        _close(descriptor);
        opened->regular = true;
        return 0;
    }
    if ((opened->file = _fdopen(descriptor, "wb")) == nullptr) {
        const int error = errno;
        _close(descriptor);
        return xsys_errorFromErrno(error);
    }
    return 0;
}

int32_t checkWritable(const Argument& target) {
    const DWORD attributes = GetFileAttributesW(target.path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        return XSYS_E_ACCESSDENIED;
    return 0;
}

int32_t createTemporaryBeside(const Argument& target, bool /*targetExists*/, Argument* created,
                              std::FILE** file) {
    *file = nullptr;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = temporaryName(target.path, attempt);
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return resultFromLastError();
        }
        setLiveTemporary(name);
        *created = argumentFromWide(name);
        const int32_t rc = fileFromHandle(handle, file);
        if (rc < 0) removeTemporary(*created);
        return rc;
    }
    return XSYS_E_EXISTS;
}

int32_t replaceFile(const Argument& temporary, const Argument& target) {
    if (!MoveFileExW(temporary.path.c_str(), target.path.c_str(), MOVEFILE_REPLACE_EXISTING))
        return resultFromLastError();
    InterlockedExchange(&hasLiveTemporary, 0);
    return 0;
}

void removeTemporary(const Argument& temporary) {
    InterlockedExchange(&hasLiveTemporary, 0);
    (void)DeleteFileW(temporary.path.c_str());
}

void installInterruptCleanup() { (void)SetConsoleCtrlHandler(removeTemporaryOnInterrupt, TRUE); }

void setBinaryMode(std::FILE* file) { (void)_setmode(_fileno(file), _O_BINARY); }

bool isTerminal(std::FILE* file) { return _isatty(_fileno(file)) != 0; }

}  // namespace tool
