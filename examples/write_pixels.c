// SPDX-License-Identifier: MIT
/* Writing your own pixels: gives images storage of a chosen size, fills it
 * row by row, and stores it as grey and as colour, to files and to memory.
 *   write_pixels DIR
 * writes DIR/grey.bmp, DIR/grey-memory.bmp, DIR/colour.bmp and
 * DIR/colour-memory.bmp (the memory forms' blocks, saved as they are).
 *
 * Storage layout: an ximg_image8 holds width x height bytes, the top row
 * first; row y starts at storage + y * stride, and stride (at least width) is
 * the image's to choose, so always step rows by it. A three-plane image is
 * three such planes of one size: planes[0] red, [1] green, [2] blue. */
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "wide_main.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"
#include "xsys.h"

enum { kWidth = 320, kHeight = 200 };

/* Reports a failed step; the result passes through. */
static int32_t check(int32_t result, const char* step) {
    if (result < 0)
        fprintf(stderr, "%s: %s (%s)\n", step, ximg_bmpResultMessage(result),
                ximg_bmpResultName(result));
    return result;
}

/* New wide string dir + "/" + name; null when out of memory. */
static wchar_t* joinPath(const wchar_t* dir, const wchar_t* name) {
    const size_t length = wcslen(dir) + 1 + wcslen(name);
    wchar_t* path = (wchar_t*)malloc((length + 1) * sizeof *path);
    if (path) {
        wcscpy(path, dir);
        wcscat(path, L"/");
        wcscat(path, name);
    }
    return path;
}

/* Fills one plane: value(x, y) = (x * xStep + y * yStep) mod 256. */
static void fillPlane(ximg_image8* plane, int32_t xStep, int32_t yStep) {
    int32_t x, y;
    for (y = 0; y < plane->height; ++y) {
        uint8_t* row = plane->storage + (ptrdiff_t)y * plane->stride;
        for (x = 0; x < plane->width; ++x) row[x] = (uint8_t)((x * xStep + y * yStep) & 0xFF);
    }
}

/* Saves size bytes of block to path, through xsys's wide-path open. */
static int32_t saveBlock(const wchar_t* path, const void* block, int32_t size) {
    FILE* file = NULL;
    int32_t result = xsys_fileOpenW(path, L"wb", &file);
    if (result < 0) return result;
    if (fwrite(block, 1, (size_t)size, file) != (size_t)size) result = XSYS_E_WRITEFAULT;
    if (fclose(file) != 0 && result >= 0) result = XSYS_E_WRITEFAULT;
    return result;
}

/* The memory forms: ask the size, give a block of it, store, save the block. */
static int32_t newBlock(const ximg_image8* plane, uint32_t bits, void** block, int32_t* size) {
    const int32_t result =
        check(ximg_bmpGetStorageSize(plane->width, plane->height, bits, size), "size query");
    if (result < 0) return result;
    *block = malloc((size_t)*size);
    return *block ? 0 : check(XSYS_E_OUTOFMEMORY, "block");
}

static int32_t storeGreyToMemory(const ximg_image8* grey, const wchar_t* path) {
    void* block = NULL;
    int32_t size = 0;
    int32_t result = newBlock(grey, 8, &block, &size);
    if (result >= 0) result = check(ximg_bmpStoreToMemory8(block, grey), "grey to memory");
    if (result >= 0) result = check(saveBlock(path, block, size), "save grey block");
    free(block);
    return result;
}

static int32_t storeColourToMemory(const ximg_image3Plane8* colour, const wchar_t* path) {
    void* block = NULL;
    int32_t size = 0;
    int32_t result = newBlock(&colour->planes[0], 24, &block, &size);
    if (result >= 0) result = check(ximg_bmpStoreToMemory24(block, colour), "colour to memory");
    if (result >= 0) result = check(saveBlock(path, block, size), "save colour block");
    free(block);
    return result;
}

/* A grey image: storage of kWidth x kHeight (zero-filled), a diagonal ramp,
 * and two words of the caller's own, which the trailer carries. */
static int32_t writeGrey(const wchar_t* filePath, const wchar_t* memoryPath) {
    ximg_image8 grey;
    xstd_rect32 rect;
    int32_t result;
    ximg_image8_construct(&grey);
    result = check(xstd_rect32_init(&rect, 0, 0, kWidth, kHeight), "rectangle");
    if (result >= 0) result = check(ximg_image8_assignNewRect(&grey, &rect), "grey storage");
    if (result >= 0) {
        fillPlane(&grey, 1, 1);
        grey.userWord0 = 2026;
        grey.userWord1 = 12;
        result = check(ximg_bmpStoreFilename8(filePath, &grey), "grey to file");
    }
    if (result >= 0) result = storeGreyToMemory(&grey, memoryPath);
    ximg_image8_destruct(&grey);
    return result;
}

/* A colour image: red grows to the right, green downwards, blue along the
 * other diagonal. */
static int32_t writeColour(const wchar_t* filePath, const wchar_t* memoryPath) {
    ximg_image3Plane8 colour;
    xstd_rect32 rect;
    int32_t result;
    ximg_image3Plane8_construct(&colour);
    result = check(xstd_rect32_init(&rect, 0, 0, kWidth, kHeight), "rectangle");
    if (result >= 0) result = check(ximg_image3Plane8_assignNewRect(&colour, &rect), "colour storage");
    if (result >= 0) {
        fillPlane(&colour.planes[0], 1, 0);
        fillPlane(&colour.planes[1], 0, 1);
        fillPlane(&colour.planes[2], -1, 1);
        result = check(ximg_bmpStoreFilename3Plane8(filePath, &colour), "colour to file");
    }
    if (result >= 0) result = storeColourToMemory(&colour, memoryPath);
    ximg_image3Plane8_destruct(&colour);
    return result;
}

static int exampleMain(int argc, wchar_t** argv) {
    static const wchar_t* const names[] = {L"grey.bmp", L"grey-memory.bmp", L"colour.bmp",
                                           L"colour-memory.bmp"};
    wchar_t* paths[4] = {NULL, NULL, NULL, NULL};
    int32_t result = 0;
    int i;
    if (argc != 2) {
        fputs("usage: write_pixels DIR\n", stderr);
        return 2;
    }
    for (i = 0; i < 4; ++i) {
        paths[i] = joinPath(argv[1], names[i]);
        if (!paths[i]) result = check(XSYS_E_OUTOFMEMORY, "paths");
    }
    if (result >= 0) result = writeGrey(paths[0], paths[1]);
    if (result >= 0) result = writeColour(paths[2], paths[3]);
    for (i = 0; i < 4; ++i) free(paths[i]);
    if (result < 0) return 1;
    printf("wrote four %dx%d images with ximg_bmp %s\n", kWidth, kHeight, XIMG_BMP_VERSION_STRING);
    return 0;
}
