// SPDX-License-Identifier: MIT
// Internal to xsys: the operating-system half, one source per system
// (file_posix.cpp; file_win32.cpp and errors_win32.cpp), with errno mapped for
// both in errno_codes.cpp. The FILE positions and the large-block hint that
// xstd and ximg use too are declared in xsys_internal.h.
#ifndef XSYS_OS_H
#define XSYS_OS_H

#include <cstdint>
#include <cstdio>

#include "xsys_internal.h"

extern "C" {

// Opens path with mode ("rb", "w+b", ...). 0 and *file set, or a negative
// code with *file null: XSYS_E_NAMEINVALID when the path has no native form,
// else the mapped errno of the open.
int32_t xsys_osFileOpen(const wchar_t* path, const char* mode, FILE** file);

}  // extern "C"

#endif
