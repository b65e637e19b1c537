// SPDX-License-Identifier: MIT
// The run-time library tells a descriptor's translation mode only through
// _setmode, which sets a new mode and returns the old one. It is asked of a
// duplicate of the FILE's descriptor, which carries the same mode, so the
// caller's descriptor keeps its own in every form: a Unicode mode could not
// be put back from what _setmode reports, which tells UTF-8 from UTF-16 only
// as "wide text", and setting that turns a UTF-8 FILE into a UTF-16 one.
#include "file_mode.h"

#include <fcntl.h>
#include <io.h>

#include "ximg_bmp.h"

namespace {

// Only without a descriptor to spare: the mode is set on the caller's own
// descriptor and the old one put back, exactly for binary and ANSI text.
bool translatesInPlace(int descriptor) {
    const int previous = _setmode(descriptor, _O_BINARY);
    if (previous == -1 || previous == _O_BINARY) return false;
    (void)_setmode(descriptor, previous);
    return true;
}

bool translates(int descriptor) {
    const int copy = _dup(descriptor);
    if (copy < 0) return translatesInPlace(descriptor);
    const int previous = _setmode(copy, _O_BINARY);
    (void)_close(copy);
    // -1: the descriptor has no mode to learn; the FILE's own reads and
    // writes then fail and report it.
    return previous != -1 && previous != _O_BINARY;
}

}  // namespace

int32_t bmpRefuseTextMode(std::FILE* file) {
    if (file == nullptr) return 0;
    const int descriptor = _fileno(file);
    if (descriptor < 0) return 0;  // no descriptor (a string stream): nothing is translated
    return translates(descriptor) ? BMP_E_TEXTMODE : 0;
}
