/* The mark a preloaded hold leaves for the test: the process id, written whole into the file named
 * by LIGHTING_TEST_HOLD_MARK, so that the test never reads half of it. */
#pragma once
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

static void writeHoldMark(const char* mark) {
    char pid[32], part[4200];
    int len = snprintf(pid, sizeof pid, "%d\n", (int)getpid());
    snprintf(part, sizeof part, "%s.part", mark);
    int m = open(part, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (m >= 0) {
        (void)!write(m, pid, (size_t)len);
        close(m);
        rename(part, mark);
    }
}
