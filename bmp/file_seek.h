// SPDX-License-Identifier: MIT
// Internal: moves a FILE's position by 64-bit offsets, so that moves past
// 2 GiB are one call on every host (a 32-bit long cannot carry them).
#ifndef BMP_FILE_SEEK_H
#define BMP_FILE_SEEK_H

#include <cstdint>
#include <cstdio>

// fseek with a 64-bit offset: true on success.
bool bmpSeekFile(std::FILE* file, int64_t offset, int origin);

#endif
