// SPDX-License-Identifier: MIT
/* A program built for the MSVC ABI (clang --target=x86_64-pc-windows-msvc,
 * linked by lld-link against the .lib import libraries) that hands FILEs from
 * its own C run-time, the Universal C Runtime, to every FILE entry point.
 * There is no MSVC start-up code here, so the entry point is consumerMain and
 * the program ends through exit(), which flushes and closes its FILEs.
 * Prints one line per check; the exit status is the number of failures.
 * The C headers are MinGW-w64's in UCRT form (-D_UCRT); their stdlib.h does
 * not parse in MSVC mode, so exit() is declared here as the UCRT exports it. */
#include <stdio.h>

#include "ximg.h"
#include "ximg_bmp.h"
#include "xstd.h"

__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);

enum { kWidth = 7, kHeight = 5 };

static int failures = 0;

static void report(const char* what, int ok) {
    fputs(ok ? "ok   " : "FAIL ", stdout);
    fputs(what, stdout);
    fputs("\n", stdout);
    if (!ok) ++failures;
}

static int bindImage(ximg_image8* image) {
    xstd_rect32 rect;
    if (ximg_image8_construct(image) < 0 || xstd_rect32_init(&rect, 0, 0, kWidth, kHeight) < 0)
        return 0;
    return ximg_image8_assignNewRect(image, &rect) >= 0;
}

static void fillPlane(ximg_image8* image, int seed) {
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            image->storage[y * image->stride + x] = (uint8_t)(seed + 37 * x + 11 * y);
}

static int samePixels(const ximg_image8* a, const ximg_image8* b) {
    if (a->width != b->width || a->height != b->height) return 0;
    for (int y = 0; y < a->height; ++y)
        for (int x = 0; x < a->width; ++x)
            if (a->storage[y * a->stride + x] != b->storage[y * b->stride + x]) return 0;
    return 1;
}

static void greyFamily(void) {
    ximg_image8 source;
    ximg_image8 loaded;
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    FILE* file;
    report("grey image bound", bindImage(&source));
    fillPlane(&source, 3);
    file = fopen("consumer_grey.bmp", "wb");
    report("ximg_bmpStore8 on the program's FILE", file && ximg_bmpStore8(file, &source) >= 0);
    if (file) fclose(file);
    file = fopen("consumer_grey.bmp", "rb");
    report("ximg_bmpGetImageSize on the program's FILE",
           file && ximg_bmpGetImageSize(file, &width, &height, &bits) >= 0 && width == kWidth &&
               height == kHeight && bits == 8);
    ximg_image8_construct(&loaded);
    report("ximg_bmpLoad8 on the program's FILE",
           file && ximg_bmpLoad8(file, &loaded) >= 0 && samePixels(&source, &loaded));
    if (file) fclose(file);
    file = fopen("consumer_grey.bmp", "r");
    report("text-mode FILE refused with BMP_E_TEXTMODE",
           file && ximg_bmpGetImageSize(file, &width, &height, &bits) == BMP_E_TEXTMODE);
    if (file) fclose(file);
    ximg_image8_destruct(&loaded);
    ximg_image8_destruct(&source);
}

static void colourFamily(void) {
    ximg_image3Plane8 source;
    ximg_image3Plane8 loaded;
    xstd_rect32 rect;
    FILE* file;
    int same = 1;
    ximg_image3Plane8_construct(&source);
    report("colour image bound", xstd_rect32_init(&rect, 0, 0, kWidth, kHeight) >= 0 &&
                                     ximg_image3Plane8_assignNewRect(&source, &rect) >= 0);
    for (int plane = 0; plane < 3; ++plane) fillPlane(&source.planes[plane], 50 * plane);
    file = fopen("consumer_colour.bmp", "wb");
    report("ximg_bmpStore3Plane8 on the program's FILE",
           file && ximg_bmpStore3Plane8(file, &source) >= 0);
    if (file) fclose(file);
    ximg_image3Plane8_construct(&loaded);
    file = fopen("consumer_colour.bmp", "rb");
    report("ximg_bmpLoad3Plane8 on the program's FILE",
           file && ximg_bmpLoad3Plane8(file, &loaded) >= 0);
    if (file) fclose(file);
    for (int plane = 0; plane < 3; ++plane)
        same = same && samePixels(&source.planes[plane], &loaded.planes[plane]);
    report("colour pixels come back", same);
    ximg_image3Plane8_destruct(&loaded);
    ximg_image3Plane8_destruct(&source);
}

int consumerMain(void) {
    greyFamily();
    colourFamily();
    exit(failures);
}
