// SPDX-License-Identifier: MIT
// Internal: the path entry points of the stdio families. The path is opened
// with the given mode, the FILE entered in the call's release list at once,
// handed to the stdio function and closed on every way out; the result passes
// through the release step (also when the open failed and the list is empty).
#ifndef BMP_PATH_FILE_H
#define BMP_PATH_FILE_H

#include <cstdint>
#include <cstdio>

#include "release_list.h"
#include "ximg_bmp.h"
#include "xsys.h"

template <typename UseFile>
int32_t bmpWithPathFile(const wchar_t* path, const wchar_t* mode, UseFile useFile) {
    BmpReleaseList releases;
    std::FILE* file = nullptr;
    int32_t result = xsys_fileOpenW(path, mode, &file);
    if (result >= 0) {
        releases.addHandle(&file, xsys_fileCloseNoFail);
        result = useFile(file);
    }
    return releases.run(result);
}

// The path writers: as bmpWithPathFile with mode "wb", and the written FILE
// is flushed before the release list closes it, so that bytes the system
// refuses at that point give BMP_E_WRITE instead of a dropped close status.
template <typename StoreFile>
int32_t bmpStoreWithPathFile(const wchar_t* path, StoreFile storeFile) {
    return bmpWithPathFile(path, L"wb", [&storeFile](std::FILE* file) {
        const int32_t result = storeFile(file);
        if (result < 0) return result;
        return xsys_fileFlush(file) < 0 ? BMP_E_WRITE : result;
    });
}

#endif
