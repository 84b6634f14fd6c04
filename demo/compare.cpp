#include "demo/compare.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo/display.h"
#include "glutil/draw.h"
#include "glutil/text.h"
#include "shadows/techniques.h"

namespace {

// The labels' font and their box: as legible over a bright ground as over the blue sky.
constexpr oglFont kFont = oglFont::helvetica12;
constexpr int kLineH = 16, kPad = 5, kMargin = 6;

// A label's box, GL's y upwards: left, bottom, width and height in the drawing area's pixels.
struct box {
    int x, y, w, h;
};

// Each label flanks the divider at the top, the left one ending where the right one begins:
// the readout's overlay (the drawing area's top right) and the help box (its top left) keep to
// the outer corners. A part narrower than its label shows the label from the part's outer edge.
box label_box(const compareLabel& label, bool rightPart, int splitX, int h) {
    const int textW = std::max(oglTextWidth(kFont, label.name), label.line.empty() ? 0 : oglTextWidth(kFont, label.line));
    box b;
    b.w = textW + 2 * kPad;
    b.h = (label.line.empty() ? 1 : 2) * kLineH + 2 * kPad - 4;
    b.x = rightPart ? splitX + kMargin : std::max(splitX - kMargin - b.w, kMargin);
    b.y = h - kMargin - b.h;
    return b;
}

// Drawn within the part's columns [from, to): a label never crosses the divider.
void draw_label(const compareLabel& label, bool rightPart, int splitX, const GLint vp[4]) {
    const int w = vp[2], h = vp[3];
    const box b = label_box(label, rightPart, splitX, h);
    const int from = rightPart ? splitX + 2 : 0, to = rightPart ? w : splitX - 1;
    if (to <= from) return;
    glScissor(vp[0] + from, vp[1], to - from, h);
    glColor4f(0.0f, 0.0f, 0.0f, 0.75f);
    glRecti(b.x, b.y, b.x + b.w, b.y + b.h);
    glColor3f(1.0f, 1.0f, 1.0f);
    const int top = b.y + b.h - kPad;
    oglPrintAt(kFont, b.x + kPad, top - kLineH + 4, label.name);
    glColor3f(1.0f, 0.85f, 0.4f);
    if (!label.line.empty()) oglPrintAt(kFont, b.x + kPad, top - 2 * kLineH + 4, label.line);
}

}  // namespace

int compare_split(double at, int w) {
    at = std::min(std::max(at, compare_at_lo), compare_at_hi);
    return int(std::lround(at * double(w)));
}

int compare_start_technique() {
    for (const char* name : {"Mesh Shadow Volumes", "Shadow Maps"}) {
        const int i = find_shadow_technique(name);
        if (i >= 0) return i;
    }
    return shadow_technique_count - 1;
}

void draw_compare_overlay(int splitX, const compareLabel& left, const compareLabel& right) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    const int w = vp[2], h = vp[3];
    if (w <= 0 || h <= 0) return;
    oglBeginPixelOverlay(vp[0], vp[1], w, h);
    // The divider: two columns of light grey, the right part's first and the left part's last.
    glColor3f(0.9f, 0.9f, 0.9f);
    glRecti(splitX - 1, 0, splitX + 1, h);
    draw_label(left, false, splitX, vp);
    draw_label(right, true, splitX, vp);
    oglEndPixelOverlay();
    Check("After the compare view's labels");
}

void join_parts(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right, int w, int h,
                int splitX, std::vector<unsigned char>& out) {
    out.resize(size_t(3) * size_t(w) * size_t(h));  // out may be left itself
    const size_t row = size_t(3) * size_t(w), leftBytes = size_t(3) * size_t(std::min(std::max(splitX, 0), w));
    for (size_t y = 0; y < size_t(h); y++) {
        if (&out != &left) std::memcpy(&out[y * row], &left[y * row], leftBytes);
        std::memcpy(&out[y * row + leftBytes], &right[y * row + leftBytes], row - leftBytes);
    }
}

const char* compare_name(int left, int right) {
    // Built once, one name a pair, so that the readout sees the same pointer for the same pair.
    static std::vector<std::string>& names = *new std::vector<std::string>(size_t(shadow_technique_count) *
                                                                            size_t(shadow_technique_count));
    std::string& name = names[size_t(left) * size_t(shadow_technique_count) + size_t(right)];
    if (name.empty()) name = std::string(shadow_techniques[left].name) + " | " + shadow_techniques[right].name;
    return name.c_str();
}
