// SPDX-License-Identifier: MIT
// Windows half of the inputs: a FILE over bytes in memory is a temporary
// file that the system deletes when it is closed.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "input.h"
#include "xsys.h"

namespace tool {

namespace {

HANDLE createDeletedOnClose() {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // GetTempPathW gives 0 on failure, or the size it needs when the buffer is too small, so a
    // length past MAX_PATH means folder holds no usable path.
    if (length == 0 || length > MAX_PATH) return INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name = std::wstring(folder) + L"ximg-bmp-in-" +
                                  std::to_wstring(GetCurrentProcessId()) + L"-" +
                                  std::to_wstring(attempt) + L".tmp";
        // CREATE_NEW fails on a name already taken instead of opening that file, and only that
        // failure moves on to the next number. Share mode 0 keeps other opens out meanwhile.
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return handle;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// Ownership passes from the handle to the descriptor and then to the FILE, so each failure closes
// just the latest owner, which closes what it holds.
int32_t openFileOverBytes(const Bytes& bytes, std::FILE** file) {
    *file = nullptr;
    HANDLE handle = createDeletedOnClose();
    if (handle == INVALID_HANDLE_VALUE) return XSYS_E_FAIL;
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return XSYS_E_FAIL;
    }
    std::FILE* opened = _fdopen(descriptor, "w+b");
    if (opened == nullptr) {
        _close(descriptor);
        return XSYS_E_FAIL;
    }
    // The seek lets the caller read from the first byte. Empty input passes too, since 0 written
    // equals size 0.
    if (std::fwrite(bytes.data(), 1, bytes.size(), opened) != bytes.size() || std::fflush(opened) != 0 ||
        std::fseek(opened, 0, SEEK_SET) != 0) {
        std::fclose(opened);
        return XSYS_E_WRITEFAULT;
    }
    *file = opened;
    return 0;
}

// The temporary file is on disk already: a position past its end is set as
// on any file.
int32_t openSeekableCopy(const Bytes& bytes, std::FILE** file) { return openFileOverBytes(bytes, file); }

int seekFile64(std::FILE* file, uint64_t offset) {
    if (offset > static_cast<uint64_t>(INT64_MAX)) return -1;
    return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0 ? 0 : -1;
}

// Windows has no links that stand for descriptors.
int descriptorNamedBy(const Argument&) { return -1; }
char descriptorKind(int) { return 'o'; }
int32_t openDescriptor(int, std::FILE** file) {
    *file = nullptr;
    return XSYS_E_FAIL;
}

void setStandardInputBinary() { (void)_setmode(_fileno(stdin), _O_BINARY); }

}  // namespace tool
