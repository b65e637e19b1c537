// SPDX-License-Identifier: MIT
/* The examples' entry point: each example defines exampleMain, which gets its
 * arguments as the wide strings the codec's path functions take.
 *
 * On Windows they come as UTF-16 through wmain (MinGW links with -municode).
 * Elsewhere the codec turns a wchar_t path into the file system's bytes as
 * UTF-8 whatever the locale, so the arguments' bytes are decoded as UTF-8 here
 * too, never through the locale (mbstowcs refuses every byte above 0x7F in
 * the C locale). A byte that is not part of valid UTF-8 becomes U+DC00 + byte
 * (U+DC80..U+DCFF), the common convention for carrying such names through;
 * a codec that does not turn those back into the byte refuses the path with
 * XSYS_E_NAMEINVALID rather than open another file. */
#ifndef XIMG_BMP_EXAMPLES_WIDE_MAIN_H
#define XIMG_BMP_EXAMPLES_WIDE_MAIN_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static int exampleMain(int argc, wchar_t** argv);

#if defined(_WIN32)

int wmain(int argc, wchar_t** argv) { return exampleMain(argc, argv); }

#else

/* Length of the valid UTF-8 sequence at text (1 to 4), or 0 when none starts
 * there; *value gets its scalar value. Overlong forms, surrogates and values
 * above U+10FFFF are not valid. The terminating NUL ends any sequence. */
static size_t exampleUtf8Sequence(const unsigned char* text, unsigned long* value) {
    unsigned long c = text[0];
    unsigned long minimum;
    size_t length;
    size_t i;
    if (c < 0x80) {
        *value = c;
        return 1;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        c &= 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        c &= 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        c &= 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    for (i = 1; i < length; ++i) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        c = (c << 6) | (text[i] & 0x3Fu);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    *value = c;
    return length;
}

/* A new wide string of text decoded as UTF-8, each byte outside valid UTF-8
 * as U+DC00 + byte; null when out of memory. */
static wchar_t* exampleWidenUtf8(const char* text) {
    const unsigned char* bytes = (const unsigned char*)text;
    const size_t size = strlen(text);
    wchar_t* wide = (wchar_t*)malloc((size + 1) * sizeof *wide);
    size_t in = 0;
    size_t out = 0;
    if (!wide) return NULL;
    while (in < size) {
        unsigned long value;
        size_t length = exampleUtf8Sequence(bytes + in, &value);
        if (length == 0) {
            value = 0xDC00ul + bytes[in];
            length = 1;
        }
        wide[out++] = (wchar_t)value;
        in += length;
    }
    wide[out] = L'\0';
    return wide;
}

int main(int argc, char** argv) {
    wchar_t** wide = (wchar_t**)calloc((size_t)argc + 1, sizeof *wide);
    int status = 0;
    int i;
    for (i = 0; wide && i < argc; ++i) {
        wide[i] = exampleWidenUtf8(argv[i]);
        if (!wide[i]) status = 3;
    }
    if (!wide) status = 3;
    if (status == 0) status = exampleMain(argc, wide);
    else fputs("out of memory\n", stderr);
    for (i = 0; wide && i < argc; ++i) free(wide[i]);
    free(wide);
    return status;
}

#endif

#endif
