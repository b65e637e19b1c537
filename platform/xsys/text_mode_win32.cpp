// SPDX-License-Identifier: MIT
// Whether a FILE translates its bytes (Windows text and Unicode modes). The
// run-time library tells a descriptor's mode only through _setmode, which
// also sets one: it is asked of a duplicate of the descriptor, which carries
// the same mode, so the caller's FILE keeps its own, Unicode modes included.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "xsys_internal.h"

extern "C" bool xsys_osFileTranslates(FILE* file) {
    const int descriptor = _fileno(file);
    if (descriptor < 0) return false;  // no descriptor: nothing is translated
    const int copy = _dup(descriptor);
    // No descriptor to spare: the mode cannot be learnt without changing it;
    // the FILE is taken as the caller opened it.
    if (copy < 0) return false;
    const int previous = _setmode(copy, _O_BINARY);
    (void)_close(copy);
    return previous != -1 && previous != _O_BINARY;
}
