// SPDX-License-Identifier: MIT
/* Loads a BMP as grey, inverts it and writes it back as an 8-bit BMP.
 *   invert_grey_c IN.bmp OUT.bmp */
#include <locale.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

/* The codec takes wide paths; argv is in the locale's multibyte encoding. */
static wchar_t* widen(const char* text) {
    size_t length = mbstowcs(NULL, text, 0);
    wchar_t* wide;
    if (length == (size_t)-1) return NULL;
    wide = (wchar_t*)malloc((length + 1) * sizeof *wide);
    if (wide) mbstowcs(wide, text, length + 1);
    return wide;
}

static void invert(const ximg_window* window) {
    int32_t x, y;
    for (y = 0; y < window->height; ++y) {
        uint8_t* row = window->data + (ptrdiff_t)y * window->stride;
        for (x = 0; x < window->width; ++x) row[x] = (uint8_t)(255 - row[x]);
    }
}

int main(int argc, char** argv) {
    wchar_t *input, *output;
    ximg_image8 image;
    ximg_window window;
    int32_t result;

    if (argc != 3) {
        fprintf(stderr, "usage: %s IN.bmp OUT.bmp\n", argv[0]);
        return 2;
    }
    setlocale(LC_ALL, "");
    input = widen(argv[1]);
    output = widen(argv[2]);
    if (!input || !output) {
        fprintf(stderr, "paths are not valid in this locale\n");
        free(input);
        free(output);
        return 2;
    }

    ximg_image8_construct(&image);
    result = ximg_bmpLoadFilename8(input, &image);
    if (result >= 0) result = ximg_window_init(&window, &image);
    if (result >= 0) {
        invert(&window);
        result = ximg_bmpStoreFilename8(output, &image);
    }
    ximg_image8_destruct(&image);
    free(input);
    free(output);

    if (result < 0) {
        fprintf(stderr, "%s (%s)\n", ximg_bmpResultMessage(result), ximg_bmpResultName(result));
        return 1;
    }
    printf("wrote %s with ximg_bmp %s\n", argv[2], XIMG_BMP_VERSION_STRING);
    return 0;
}
