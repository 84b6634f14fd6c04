/*
 * Picks the display name, opens a connection to prove the display reachable, and leaves that
 * connection to the caller.
 */
#include "glutil/display.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

oglDisplayProbe oglRequireDisplay(const char* program, int argc, char** argv) {
    const char* name = std::getenv("DISPLAY");
    // The last -display wins; one at the very end, with no name after it, is ignored.
    for (int i = 1; argv && i + 1 < argc; i++)
        if (std::strcmp(argv[i], "-display") == 0) name = argv[++i];
    Display* probe = XOpenDisplay(name);
    if (!probe) {
        fprintf(stderr, "%s: cannot open X display \"%s\"; it needs an X11 display (set DISPLAY).\n", program,
                name ? name : "");
        exit(1);
    }
    return probe;
}

void oglCloseDisplayProbe(oglDisplayProbe probe) {
    if (probe) XCloseDisplay(probe);
}
