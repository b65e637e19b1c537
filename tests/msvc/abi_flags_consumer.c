// SPDX-License-Identifier: MIT
/* A program built for the MSVC ABI with another default calling convention
 * or packing than the platform's (/Gv, /Gz or /Zp1, given by .ci/windows-package.sh):
 * the headers' __cdecl and pushed packing must keep every call and record as
 * the DLLs have them. The static asserts hold the records' layout; the calls
 * hold the convention (under /Gv an undeclared convention links to
 * vectorcall names, name@@bytes, that no DLL exports). Entry point
 * consumerMain, as in file_consumer.c; the exit status counts failures. */
#include <stddef.h>
#include <stdio.h>

#include "ximg.h"
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"
#include "xstd.h"
#include "xsys.h"

__declspec(dllimport) __declspec(noreturn) void __cdecl exit(int status);

#define HOLDS(what) _Static_assert(what, #what)
HOLDS(sizeof(xstd_rect32) == 16 && offsetof(xstd_rect32, height) == 12);
HOLDS(sizeof(xstd_vector8) == 24 && offsetof(xstd_vector8, size) == 8 &&
      offsetof(xstd_vector8, capacity) == 16);
HOLDS(sizeof(ximg_image8) == 32 && offsetof(ximg_image8, userWord0) == 8 &&
      offsetof(ximg_image8, storage) == 16 && offsetof(ximg_image8, stride) == 24 &&
      offsetof(ximg_image8, isBound) == 28);
HOLDS(sizeof(ximg_image3Plane8) == 96 && offsetof(ximg_image3Plane8, planes[2]) == 64);
HOLDS(sizeof(ximg_window) == 24 && offsetof(ximg_window, stride) == 8 &&
      offsetof(ximg_window, data) == 16);
HOLDS(sizeof(xsys_cleanupEntry) == 24 && offsetof(xsys_cleanupEntry, target) == 8 &&
      offsetof(xsys_cleanupEntry, release) == 16);
HOLDS(sizeof(ximg_bmpResultText_) == 24 && offsetof(ximg_bmpResultText_, message) == 16);

enum { kWidth = 5, kHeight = 3, kBlockSize = 1200 };

static int failures = 0;
static int released = 0;

static void report(const char* what, int ok) {
    fputs(ok ? "ok   " : "FAIL ", stdout);
    fputs(what, stdout);
    fputs("\n", stdout);
    if (!ok) ++failures;
}

/* A release function of the caller's: it takes the convention of the
 * library's function type, not the build's default. */
static void XSYS_CALL countRelease(void* object) {
    ++*(int*)object;
}

static void imageRoundTrip(void) {
    static unsigned char block[kBlockSize];
    ximg_image8 source;
    ximg_image8 loaded;
    xstd_rect32 rect;
    int32_t size = 0;
    int same = 1;
    ximg_image8_construct(&source);
    ximg_image8_construct(&loaded);
    report("rectangle and storage", xstd_rect32_init(&rect, 0, 0, kWidth, kHeight) >= 0 &&
                                        ximg_image8_assignNewRect(&source, &rect) >= 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) source.storage[y * source.stride + x] = (uint8_t)(40 * y + x);
    source.userWord1 = 0x12345678u;
    report("size query", ximg_bmpGetStorageSize(kWidth, kHeight, 8, &size) >= 0 && size > 0 &&
                             size <= kBlockSize);
    report("grey to memory", ximg_bmpStoreToMemory8(block, &source) >= 0);
    report("grey from memory", ximg_bmpLoadFromMemory8(block, size, &loaded) >= 0 &&
                                   loaded.width == kWidth && loaded.height == kHeight);
    for (int y = 0; y < kHeight && same; ++y)
        for (int x = 0; x < kWidth; ++x)
            same = same && loaded.storage[y * loaded.stride + x] == source.storage[y * source.stride + x];
    report("pixels come back", same);
    ximg_image8_destruct(&loaded);
    ximg_image8_destruct(&source);
}

static void releaseList(void) {
    xsys_cleanupEntry entries[2];
    int32_t count = 2;
    int32_t result = 0;
    entries[0].flags = 0;
    entries[0].kind = XSYS_CLEANUP_OBJECT;
    entries[0].target = &released;
    entries[0].release = countRelease;
    entries[1] = entries[0];
    report("release list runs the caller's functions",
           xsys_cleanupExecute_(entries, &count, &result, -1) >= 0 && released == 2 &&
               count == 0 && result == 0);
}

static void refusals(void) {
    int32_t width = 0, height = 0;
    uint32_t bits = 0;
    report("null FILE refused", ximg_bmpGetImageSize(NULL, &width, &height, &bits) ==
                                    XSYS_E_INVALIDARG);
    report("result names", ximg_bmpResultName(BMP_E_READ)[0] == 'B');
}

int __cdecl consumerMain(void) {
    imageRoundTrip();
    releaseList();
    refusals();
    exit(failures);
}
