// SPDX-License-Identifier: MIT
/* The public headers compile as strict C99 and the exported functions link
 * from C under their plain names. */
#include "ximg_bmp.h"
#include "ximg_bmp_results.h"

#include <stdio.h>
#include <string.h>

/* The version macros are integers the preprocessor can compare. */
#if !defined(XIMG_BMP_VERSION_MAJOR) || XIMG_BMP_VERSION_MAJOR < 1 || XIMG_BMP_VERSION_MINOR < 0 || \
    XIMG_BMP_VERSION_PATCH < 0
#  error "version macros missing"
#endif

/* Function pointers convert among themselves in C; not to object pointers. */
typedef void (*generic_function)(void);

int main(void) {
    /* Taking each address makes the linker resolve the undecorated names. */
    const generic_function functions[] = {
        (generic_function)&ximg_bmpGetImageSize,        (generic_function)&ximg_bmpGetStorageSize,
        (generic_function)&ximg_bmpLoadStream8,         (generic_function)&ximg_bmpLoad8,
        (generic_function)&ximg_bmpLoadFromMemory8,     (generic_function)&ximg_bmpLoadFilename8,
        (generic_function)&ximg_bmpLoad3Plane8,         (generic_function)&ximg_bmpLoadFilename3Plane8,
        (generic_function)&ximg_bmpStore8,              (generic_function)&ximg_bmpStoreFilename8,
        (generic_function)&ximg_bmpStoreToMemory8,      (generic_function)&ximg_bmpStore3Plane8,
        (generic_function)&ximg_bmpStoreFilename3Plane8, (generic_function)&ximg_bmpStoreToMemory24,
    };
    int32_t size = 0;
    size_t i;
    for (i = 0; i < sizeof functions / sizeof functions[0]; ++i) {
        if (!functions[i]) return 1;
    }
    if (ximg_bmpGetStorageSize(3, 2, 8, &size) != 0 || size != 1106) {
        fprintf(stderr, "size query from C: have %ld, want 1106\n", (long)size);
        return 1;
    }
    if (strcmp(ximg_bmpResultName(BMP_E_READ), "BMP_E_READ") != 0) {
        fprintf(stderr, "result names from C: have %s\n", ximg_bmpResultName(BMP_E_READ));
        return 1;
    }
    return 0;
}
