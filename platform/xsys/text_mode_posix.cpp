// SPDX-License-Identifier: MIT
// POSIX has no text mode: a FILE's bytes are the file's bytes.
#include <cstdio>

#include "xsys_internal.h"

extern "C" bool xsys_osFileTranslates(FILE* /*file*/) { return false; }
