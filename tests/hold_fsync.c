/* Preloaded into a program under test to catch a picture save in its middle: the fsync of a
 * temporary file (a name ending in ".tmp") writes the process id into the file named by
 * LIGHTING_TEST_HOLD_MARK and then never returns, so that the test can send a signal while the
 * temporary and any reservation exist. Every other fsync is the C library's. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "hold_mark.h"

int fsync(int fd) {
    char link[64], name[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, name, sizeof name - 1);
    const char* mark = getenv("LIGHTING_TEST_HOLD_MARK");
    if (mark && n > 4 && memcmp(name + n - 4, ".tmp", 4) == 0) {
        writeHoldMark(mark);
        for (;;) pause();
    }
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    return real(fd);
}
