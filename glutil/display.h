// The X display check a GLUT program makes before glutInit. Without a display GLUT ends the
// process with a bare line of its own; this says which program needs what instead.
#pragma once

struct _XDisplay;  // Xlib's Display
using oglDisplayProbe = _XDisplay*;

// Opens the display GLUT would open ("-display NAME" among the arguments, else $DISPLAY; argv
// may be null). When it cannot be opened, prints
//   PROGRAM: cannot open X display "NAME"; it needs an X11 display (set DISPLAY).
// on standard error and exits with status 1. The connection is returned open: close it with
// oglCloseDisplayProbe only after glutInit, since were it the server's last client, closing it
// first would let the server reset and refuse GLUT's own connection.
oglDisplayProbe oglRequireDisplay(const char* program, int argc, char** argv);
void oglCloseDisplayProbe(oglDisplayProbe probe);
