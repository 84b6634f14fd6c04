// Binary PPM (P6) images, as the harness's snapshot and the renderer write them.
#pragma once
#include <string>

// Which row of the pixel rows given comes first: framebuffers deliver the bottom row first,
// image files start with the top row.
enum class oglRows { topFirst, bottomFirst };

// The bytes of a binary PPM file of w x h pixels: the header "P6\n<w> <h>\n255\n", then the rows
// top row first, 3 bytes (R, G, B) a pixel, no padding. rgb holds w * h pixels of 3 bytes in
// rows tightly packed, in the given order.
std::string oglEncodePPM(int w, int h, const unsigned char* rgb, oglRows order = oglRows::topFirst);
