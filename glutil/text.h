// Text in GLUT's bitmap fonts for 2-D drawing in pixel units over a finished frame (see
// oglBeginPixelOverlay): how wide a line is, and printing it from a point of its baseline.
#pragma once
#include <string>

enum class oglFont { helvetica10, helvetica12 };

// The line's width in pixels.
int oglTextWidth(oglFont font, const std::string& text);

// Prints the line in the current colour, its baseline's left end at (x, y) in the current
// projection (pixels in an overlay).
void oglPrintAt(oglFont font, float x, float y, const std::string& text);
