// SPDX-License-Identifier: MIT
// The run-time library tells a descriptor's translation mode only through
// _setmode, which sets a new mode and returns the old one: the check sets
// binary and, when the old mode was a text mode, puts it back at once. No
// read or write comes between, so nothing in the FILE's buffer is translated
// in the other mode.
#include "file_mode.h"

#include <fcntl.h>
#include <io.h>

#include "ximg_bmp.h"

int32_t bmpRefuseTextMode(std::FILE* file) {
    if (file == nullptr) return 0;
    const int descriptor = _fileno(file);
    if (descriptor < 0) return 0;  // no descriptor (a string stream): nothing is translated
    const int previous = _setmode(descriptor, _O_BINARY);
    // -1: the descriptor has no mode to learn; the FILE's own reads and
    // writes then fail and report it.
    if (previous == -1 || previous == _O_BINARY) return 0;
    (void)_setmode(descriptor, previous);
    return BMP_E_TEXTMODE;
}
