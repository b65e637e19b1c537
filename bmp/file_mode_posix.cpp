// SPDX-License-Identifier: MIT
// POSIX has no text mode: a FILE's bytes are the file's bytes.
#include "file_mode.h"

int32_t bmpRefuseTextMode(std::FILE* /*file*/) { return 0; }
