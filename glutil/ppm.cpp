/*
 * Builds the whole file in one string: top-first pixels are appended as one block, bottom-first
 * ones row by row from h - 1 down to 0.
 */
#include "glutil/ppm.h"

std::string oglEncodePPM(int w, int h, const unsigned char* rgb, oglRows order) {
    std::string file = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    const size_t row = size_t(w) * 3;
    if (order == oglRows::topFirst) {
        file.append(reinterpret_cast<const char*>(rgb), row * size_t(h));
        return file;
    }
    file.reserve(file.size() + row * size_t(h));
    for (int y = h - 1; y >= 0; y--) file.append(reinterpret_cast<const char*>(rgb) + size_t(y) * row, row);
    return file;
}
