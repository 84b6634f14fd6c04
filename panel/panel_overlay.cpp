// The frame-time readout drawn over the picture, for windows whose panel has no room for it.
#include <GL/glew.h>

#include <algorithm>
#include <string>
#include <vector>

#include "glutil/draw.h"
#include "glutil/text.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"

namespace {

constexpr oglFont kFont = oglFont::helvetica12;
constexpr int kLineH = 15;

float textWidth(const std::string& s) { return float(oglTextWidth(kFont, s)); }

// A dark, half-transparent box with the lines (the first, the technique, tinted), box in pixels
// from the top-left of an area of height areaH, whose GL viewport is current.
void paintOverlay(const layoutRect& box, float areaH, const std::vector<std::string>& lines) {
    glColor4f(0.0f, 0.0f, 0.0f, 0.6f);
    const float top = areaH - box.y, bottom = areaH - box.y - box.h;
    glBegin(GL_QUADS);
    glVertex2f(box.x, top);
    glVertex2f(box.x, bottom);
    glVertex2f(box.x + box.w, bottom);
    glVertex2f(box.x + box.w, top);
    glEnd();
    // Right-aligned, as in the panel; baselines a little above each line's bottom.
    const float right = box.x + box.w - 5;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i == 0) glColor3f(0.7f, 0.85f, 1.0f);
        else glColor3f(1.0f, 1.0f, 1.0f);
        const float base = top - 5 - float(i + 1) * kLineH + 4;
        oglPrintAt(kFont, right - textWidth(lines[i]), base, lines[i]);
    }
}

}  // namespace

void controlPanel::draw_readout_overlay(bool topTaken) {
    int x, y, w, h;
    get_viewport_area(&x, &y, &w, &h);
    layoutRect box;
    const bool shown = !readoutInPanel && !topTaken && !readoutName.empty() && w > 0 && h > 0;
    if (shown) {
        const std::vector<std::string> lines = readoutLines();
        // As wide as the widest line it can show, so that the box keeps its size as they change.
        float textW = textWidth("00.00 ms  00 fps (paced)");
        for (const std::string& l : readoutWidest) textW = std::max(textW, textWidth(l));
        for (const std::string& l : lines) textW = std::max(textW, textWidth(l));
        box = readoutOverlay(float(w), textW, float(lines.size()) * kLineH);
        // Never over the panel, however small the drawing area.
        oglBeginPixelOverlay(x, y, w, h);
        paintOverlay(box, float(h), lines);
        oglEndPixelOverlay();
    }
    const int r[4] = {int(box.x), int(box.y), int(box.w), int(box.h)};
    if (!std::equal(r, r + 4, overlayShown)) {
        std::copy(r, r + 4, overlayShown);
        if (observer.overlaid) observer.overlaid(r[0], r[1], r[2], r[3]);
    }
}
