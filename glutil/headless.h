// A GL context with no window and no X server, for drawing off screen.
//
// Opened through EGL on Mesa's surfaceless platform (else its first device) as a desktop GL
// compatibility context, current on a w x h pbuffer whose buffers are those of a GLUT window asked
// for GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL: 8-bit red, green and blue, no alpha,
// 24-bit depth, 8-bit stencil. The pbuffer is the default framebuffer, its back buffer the one
// drawn and read, so code written for a window draws into it unchanged. GLEW is initialised, and
// freeglut's shapes and bitmap text work in it without glutInit (which would open a display).
#pragma once

#include <string>

// Returns false with why set when EGL gives no such context (no EGL, no platform without a
// display, no matching config); the caller may then open a window instead.
bool oglOpenHeadless(int w, int h, std::string& why);
