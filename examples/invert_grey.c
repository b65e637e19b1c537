// SPDX-License-Identifier: MIT
/* Loads a BMP as grey, inverts it and writes it back as an 8-bit BMP.
 *   invert_grey_c IN.bmp OUT.bmp
 * Paths are taken as UTF-8 whatever the locale (wide_main.h). */
#include <stddef.h>
#include <stdio.h>
#include <wchar.h>

#include "wide_main.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

static void invert(const ximg_window* window) {
    int32_t x, y;
    for (y = 0; y < window->height; ++y) {
        uint8_t* row = window->data + (ptrdiff_t)y * window->stride;
        for (x = 0; x < window->width; ++x) row[x] = (uint8_t)(255 - row[x]);
    }
}

static int exampleMain(int argc, wchar_t** argv) {
    ximg_image8 image;
    ximg_window window;
    int32_t result;

    if (argc != 3) {
        fputs("usage: invert_grey_c IN.bmp OUT.bmp\n", stderr);
        return 2;
    }
    ximg_image8_construct(&image);
    result = ximg_bmpLoadFilename8(argv[1], &image);
    if (result >= 0) result = ximg_window_init(&window, &image);
    if (result >= 0) {
        invert(&window);
        result = ximg_bmpStoreFilename8(argv[2], &image);
    }
    ximg_image8_destruct(&image);

    if (result < 0) {
        fprintf(stderr, "%s (%s)\n", ximg_bmpResultMessage(result), ximg_bmpResultName(result));
        return 1;
    }
    printf("wrote the inverted image with ximg_bmp %s\n", XIMG_BMP_VERSION_STRING);
    return 0;
}
