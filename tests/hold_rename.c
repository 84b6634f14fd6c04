/* Preloaded into the renderer to catch its outputs between two steps. A temporary is a file whose
 * name ends in ".tmp".
 *   LIGHTING_TEST_HOLD_AFTER_RENAME=N  once N temporaries have taken their targets' names,
 *   LIGHTING_TEST_HOLD_AFTER_CREATE=N  once N temporaries have been created (before anything else
 *                                      is done with the last),
 * the process id is written into the file named by LIGHTING_TEST_HOLD_MARK, and the step waits
 * until the test removes that file.
 *   LIGHTING_TEST_FAIL_RENAME=N        the Nth temporary's rename fails with EIO, once.
 * Every other call is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hold_mark.h"

static int isTemporary(const char* path) {
    size_t n = strlen(path);
    return n > 4 && strcmp(path + n - 4, ".tmp") == 0;
}

static int envNumber(const char* name) {
    const char* v = getenv(name);
    return v ? atoi(v) : 0;
}

static void holdHere(void) {
    const char* mark = getenv("LIGHTING_TEST_HOLD_MARK");
    if (!mark) return;
    writeHoldMark(mark);
    while (access(mark, F_OK) == 0) usleep(2000);
}

static int renamed = 0, created = 0, failed = 0;

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    int (*real)(int, const char*, int, const char*, unsigned) =
        (int (*)(int, const char*, int, const char*, unsigned))dlsym(RTLD_NEXT, "renameat2");
    if (!isTemporary(from)) return real(fromDir, from, toDir, to, flags);
    if (!failed && envNumber("LIGHTING_TEST_FAIL_RENAME") == renamed + 1) {
        failed = 1; /* once: the renames that undo it are the C library's */
        errno = EIO;
        return -1;
    }
    int r = real(fromDir, from, toDir, to, flags);
    if (r == 0 && ++renamed == envNumber("LIGHTING_TEST_HOLD_AFTER_RENAME")) holdHere();
    return r;
}

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    mode_t mode = (flags & O_CREAT) ? (mode_t)va_arg(ap, int) : 0;
    va_end(ap);
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    int fd = real(path, flags, mode);
    if (fd >= 0 && (flags & O_EXCL) && isTemporary(path) && ++created == envNumber("LIGHTING_TEST_HOLD_AFTER_CREATE"))
        holdHere();
    return fd;
}
