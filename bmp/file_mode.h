// SPDX-License-Identifier: MIT
// Internal: the FILE entry points take only binary FILEs. On Windows a FILE
// opened in text mode ("r", "w", "rt", ...) would turn CR LF into LF on
// reading and LF into CR LF on writing, corrupting pixels without an error,
// so such a FILE is refused before a byte moves. Elsewhere there is no text
// mode and every FILE passes.
#ifndef BMP_FILE_MODE_H
#define BMP_FILE_MODE_H

#include <cstdint>
#include <cstdio>

// BMP_E_TEXTMODE for a FILE in a text mode, else 0 (also for a null FILE,
// which the entry point's own checks refuse). The FILE's mode, position and
// buffer are left as they were.
int32_t bmpRefuseTextMode(std::FILE* file);

#endif
