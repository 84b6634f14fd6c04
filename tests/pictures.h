// Pictures as the whole-program tests read them: binary PPMs from the programs' files and from
// screenshots, compared pixel by pixel.
#pragma once
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace demotest {

// An RGB picture, top row first.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    std::array<int, 3> at(int x, int y) const {
        const unsigned char* p = &rgb[(size_t(y) * w + x) * 3];
        return {p[0], p[1], p[2]};
    }
    bool empty() const { return rgb.empty(); }
};

// A binary PPM (maxval 255, any white space in its header) as an Image; empty if it is not one.
inline Image parsePPM(const std::string& ppm) {
    Image img;
    int maxval = 0, used = 0;
    if (sscanf(ppm.c_str(), "P6 %d %d %d%n", &img.w, &img.h, &maxval, &used) != 3 || maxval != 255 || img.w <= 0 ||
        img.h <= 0 || size_t(used) >= ppm.size())
        return Image{};
    img.rgb.assign(ppm.begin() + used + 1, ppm.end());
    if (img.rgb.size() != size_t(img.w) * img.h * 3) return Image{};
    return img;
}

// The pixels (top row first) of a binary PPM file the programs wrote, which must be w x h with
// the header they write ("P6", the size and 255 on three lines); the test fails if it is not.
inline std::string ppmPixels(const std::string& file, int w, int h) {
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    EXPECT_EQ(file.substr(0, header.size()), header);
    EXPECT_EQ(file.size(), header.size() + size_t(w) * h * 3);
    return file.size() > header.size() ? file.substr(header.size()) : std::string();
}

// The rectangle [x0, x1) x [y0, y1) of a picture, y counted from the top row.
struct Rect {
    int x0, y0, x1, y1;
    bool holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The part of a picture inside r; empty unless r lies within it.
inline Image crop(const Image& img, Rect r) {
    Image out;
    if (r.x0 < 0 || r.y0 < 0 || r.x1 > img.w || r.y1 > img.h || r.x1 <= r.x0 || r.y1 <= r.y0) return out;
    out.w = r.x1 - r.x0, out.h = r.y1 - r.y0;
    for (int y = r.y0; y < r.y1; y++) {
        auto row = img.rgb.begin() + (size_t(y) * img.w + r.x0) * 3;
        out.rgb.insert(out.rgb.end(), row, row + size_t(out.w) * 3);
    }
    return out;
}

// The drawing area (w x h, the top rows) of a screenshot of a window that is w wide; empty if
// the window is not.
inline Image drawingArea(const Image& win, int w, int h) {
    return win.w == w ? crop(win, {0, 0, w, h}) : Image{};
}

// Pixels where a and b differ by more than tol in some channel, counted inside the rectangle
// (or, with inside false, outside it); every pixel of the larger when the sizes differ.
inline long differing(const Image& a, const Image& b, Rect r, bool inside = true, int tol = 0) {
    if (a.w != b.w || a.h != b.h || a.rgb.size() != b.rgb.size())
        return long(std::max(a.rgb.size(), b.rgb.size()) / 3);
    long n = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++) {
            if (r.holds(x, y) != inside) continue;
            auto p = a.at(x, y), q = b.at(x, y);
            for (int c = 0; c < 3; c++)
                if (std::abs(p[c] - q[c]) > tol) {
                    n++;
                    break;
                }
        }
    return n;
}
inline long differing(const Image& a, const Image& b, int tol = 0) { return differing(a, b, {0, 0, a.w, a.h}, true, tol); }

// Pixels of exactly this colour.
inline long countColour(const Image& img, std::array<int, 3> c) {
    long n = 0;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) n += img.at(x, y) == c;
    return n;
}

}  // namespace demotest
