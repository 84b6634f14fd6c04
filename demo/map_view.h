// A light's map as a picture: a depth map in grey, near black and far white, a colour map (the
// moments of "Variance Shadow Maps") as its colours.
#pragma once

class oglTexture;

// Draws the map over the square of the window at (x, y), size pixels wide; the GL state is as
// it was when it returns.
void show_map(const oglTexture& map, int x, int y, int size);
