// SPDX-License-Identifier: MIT
// _fseeki64: the run-time library's fseek with a 64-bit offset.
#include "file_seek.h"

bool bmpSeekFile(std::FILE* file, int64_t offset, int origin) {
    return _fseeki64(file, offset, origin) == 0;
}
