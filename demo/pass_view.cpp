/*
 * Runs one frame with a watcher installed and copies out what the wanted pass left, with stencil
 * counts turned into colours, and draws the label for such a view. The viewport current at the
 * call fixes the area for the whole capture. The watcher runs inside the draw callback, at the end
 * of each pass, so pixels are read before later passes change them.
 */
#include "demo/pass_view.h"

#include <GL/glew.h>

#include <algorithm>

#include "demo/display.h"
#include "demo/map_view.h"
#include "demo/picture.h"
#include "glutil/draw.h"
#include "glutil/readback.h"
#include "glutil/text.h"
#include "shadows/passes.h"

const unsigned char count_colours[3][3] = {{0, 255, 255}, {255, 0, 255}, {255, 255, 0}};
const char* const count_colour_words = "1 cyan, 2 magenta, 3+ yellow";

namespace {

// The drawing area, GL's viewport: x, y, w, h.
struct area {
    GLint at[4];
};

area drawing_area() {
    area a;
    glGetIntegerv(GL_VIEWPORT, a.at);
    return a;
}

// The stencil's counts over the area, rows top first as the pictures are.
std::vector<unsigned char> read_counts(const area& a) {
    std::vector<unsigned char> counts;
    oglReadBackStencil(a.at[0], a.at[1], a.at[2], a.at[3], counts);
    Check("Reading the stencil's counts");
    return counts;
}

// An off-screen pass's target as the largest square the area holds, centred on black. It is
// drawn over the area itself, which the rest of the frame then draws on unseen: the picture
// shown is the one read here.
std::vector<unsigned char> target_picture(const oglTexture& target, const area& a) {
    const int w = a.at[2], h = a.at[3], size = std::min(w, h);
    // glClear ignores the viewport, so the scissor confines it to the area. The push also covers
    // the colour mask and clear colour, which the pass may have left in any state.
    glPushAttrib(GL_SCISSOR_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(a.at[0], a.at[1], w, h);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
    // In an 800 x 600 area the square is 600 wide and starts 100 pixels in from the left.
    show_map(target, a.at[0] + (w - size) / 2, a.at[1] + (h - size) / 2, size);
    return read_back_buffer(a.at[0], a.at[1], w, h);
}

}  // namespace

bool capture_passes(const std::function<bool()>& draw, passCapture& c) {
    const area a = drawing_area();
    c.passes = 0;
    c.words.clear();
    c.picture.clear();
    c.stencil.clear();
    watch_passes([&c, &a](const passEnd& end) {
        // Incremented before the comparison, so the first pass is 1 and a wanted of 0 matches
        // none. If wanted exceeds the passes drawn, words and picture stay empty.
        const bool wanted = ++c.passes == c.wanted;
        if (end.leaves == passLeaves::stencilCounts && (wanted || c.counts)) c.stencil = read_counts(a);
        if (!wanted) return;
        c.words = end.words;
        if (end.leaves == passLeaves::target) c.picture = target_picture(*end.target, a);
        else c.picture = read_back_buffer(a.at[0], a.at[1], a.at[2], a.at[3]);
        // A wanted stencil pass has just had its counts read above, so these are its own, not a
        // later pass's.
        if (end.leaves == passLeaves::stencilCounts) paint_counts(c.picture, c.stencil);
    });
    const bool drew = draw();
    // The watcher holds references to this call's locals, so it must be gone before the return.
    watch_passes(nullptr);
    return drew;
}

void paint_counts(std::vector<unsigned char>& rgb, const std::vector<unsigned char>& counts) {
    for (size_t i = 0; i < counts.size() && 3 * i + 2 < rgb.size(); i++) {
        if (!counts[i]) continue;
        // Counts 1, 2 and 3 pick rows 0, 1 and 2; 255 is capped to 3 and also picks row 2. Zero
        // was skipped above, as it would index -1.
        const unsigned char* colour = count_colours[std::min<int>(counts[i], 3) - 1];
        std::copy(colour, colour + 3, &rgb[3 * i]);
    }
}

void draw_pass_label(const std::string& label) {
    const area a = drawing_area();
    const int w = a.at[2], h = a.at[3];
    if (w <= 0 || h <= 0) return;
    constexpr oglFont font = oglFont::helvetica12;
    constexpr int pad = 5, margin = 6, boxH = 16 + 2 * pad - 4;
    const int boxW = oglTextWidth(font, label) + 2 * pad;
    // With w 640 and boxW 210 the box starts at 215. A label wider than the area starts at the
    // margin and runs off the right.
    const int left = std::max(margin, (w - boxW) / 2);
    oglBeginPixelOverlay(a.at[0], a.at[1], w, h);
    glColor4f(0.0f, 0.0f, 0.0f, 0.75f);
    glRecti(left, margin, left + boxW, margin + boxH);
    glColor3f(1.0f, 1.0f, 1.0f);
    oglPrintAt(font, float(left + pad), float(margin + pad + 1), label);
    oglEndPixelOverlay();
    Check("After the pass's label");
}
