// Internal: the path entry points of the stdio families. The path is opened
// with the given mode, the FILE entered in the call's release list at once,
// handed to the stdio function and closed on every way out; the result passes
// through the release step (also when the open failed and the list is empty).
#ifndef BMP_PATH_FILE_H
#define BMP_PATH_FILE_H

#include <cstdint>
#include <cstdio>

#include "release_list.h"
#include "xsys.h"

template <typename UseFile>
int32_t bmpWithPathFile(const wchar_t* path, const wchar_t* mode, UseFile useFile) {
    ReleaseList releases;
    std::FILE* file = nullptr;
    int32_t result = xsys_fileOpenW(path, mode, &file);
    if (result >= 0) {
        releases.addHandle(&file, xsys_fileCloseNoFail);
        result = useFile(file);
    }
    return releases.run(result);
}

#endif
