/* SPDX-License-Identifier: MIT */
/* Loaded into the program with LD_PRELOAD by the output tests: fchmod or
 * fdopen, as XIMG_BMP_TEST_FAIL names, fails on the program's temporary file
 * (a name that begins ".ximg-bmp-"), so what the program does after that
 * failure can be seen. Every other call goes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int failsOnTemporary(const char* call, int descriptor) {
    const char* which = getenv("XIMG_BMP_TEST_FAIL");
    if (which == NULL || strcmp(which, call) != 0) return 0;
    char link[64];
    char name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    const ssize_t length = readlink(link, name, sizeof name - 1);
    if (length <= 0) return 0;
    name[length] = '\0';
    const char* base = strrchr(name, '/');
    return strncmp(base != NULL ? base + 1 : name, ".ximg-bmp-", 10) == 0;
}

int fchmod(int descriptor, mode_t mode) {
    if (failsOnTemporary("fchmod", descriptor)) {
        errno = EPERM;
        return -1;
    }
    int (*next)(int, mode_t) = NULL;
    *(void**)&next = dlsym(RTLD_NEXT, "fchmod");
    return next(descriptor, mode);
}

FILE* fdopen(int descriptor, const char* mode) {
    if (failsOnTemporary("fdopen", descriptor)) {
        errno = ENOMEM;
        return NULL;
    }
    FILE* (*next)(int, const char*) = NULL;
    *(void**)&next = dlsym(RTLD_NEXT, "fdopen");
    return next(descriptor, mode);
}
