#include "demo/overlays.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/display.h"
#include "demo/picture.h"
#include "demo/pointer.h"
#include "glutil/draw.h"
#include "glutil/text.h"
#include "glutil/texture.h"
#include "panel/panel.h"
#include "shadows/shadows.h"
#include "shadows/techniques.h"

namespace {

const controlPanel* panel = nullptr;
overlayChoice chosen;
bool mapMissing = false;  // the depth map is asked for, and the last frame's technique had none

// The drawing area, bottom-left origin, as the panel leaves it.
void drawing_area(int& x, int& y, int& w, int& h) { panel->get_viewport_area(&x, &y, &w, &h); }

// Writes the drawing area as lighting-demo-N.png, N the first number from 1 with no such file
// (never overwriting one made meanwhile; see save_numbered_png).
void save_picture() {
    int x, y, w, h;
    drawing_area(x, y, w, h);
    std::string name, why;
    if (!save_numbered_png("lighting-demo-", w, h, read_back_buffer(x, y, w, h), "Could not write ", name, why)) {
        fprintf(stderr, "Could not write %s: %s\n", name.c_str(), why.c_str());
        return;
    }
    printf("Wrote %s (%d x %d)\n", name.c_str(), w, h);
    fflush(stdout);
}

// --- the help box ---------------------------------------------------------------------------------

// The keys that choose a technique: the digits reach the first ten, the brackets step through
// them all (made before helpLines, which points into them).
const std::string techniqueKeys = "0 - " + std::to_string(std::min(shadow_technique_count, 10) - 1) + ", [ ]";
const std::string rightKeys = "Shift + " + techniqueKeys;

// Two columns: the key or mouse action, and what it does.
const char* const helpLines[][2] = {
    {"Keys, pointer over the picture:", ""},
    {techniqueKeys.c_str(), "choose a technique ([ ] step through all)"},
    {"c", "compare: a second technique on the right"},
    {rightKeys.c_str(), "choose the right part's technique"},
    {"m", "show the light's depth map (shadow maps)"},
    {"e, g", "error map (red, blue: wrong) / reference"},
    {"p", "save the picture shown as lighting-demo-N.png"},
    {"r", "put the objects back where they start"},
    {"Space, .", "pause the clock / step it by one frame"},
    {"z (held)", "magnify the pixels under the pointer x8"},
    {"h, F1", "show or hide this help"},
    {"q, Esc", "quit"},
    {"Mouse, over the picture:", ""},
    {"drag", "turn the view (Ctrl + drag: the light)"},
    {"drag the divider", "move it (compare view)"},
    {"right drag, wheel", "nearer, farther (Shift + wheel: zoom)"},
    {"double-click", "put the view back as it started"},
    {"Mouse, in the panel below:", ""},
    {"drag a ball", "turn the model, the view or the light"},
    {"double-click a ball", "turn it back to its start"},
    {"drag a number", "sideways; Shift x10, Alt x0.1"},
    {"wheel on a number", "step it by 0.1"},
    {"double-click a number", "type a value, then Return"},
    {"click a list", "pick an item"},
};

// The help when the drawing area has no room for it whole: a line of short entries, key and
// word, in the order of helpLines. The panel's own rows are left out (the panel is in view), and
// so are the clock's keys and the magnifier's: these entries fill the three lines of the
// smallest window's area, where the magnifier has no room to show.
const char* const helpBrief[][2] = {
    {techniqueKeys.c_str(), "technique"}, {"c", "compare"}, {"m", "depth map"}, {"e, g", "errors"}, {"p", "save"},
    {"r", "reset"}, {"h", "help"}, {"q", "quit"}, {"drag", "view"}, {"Ctrl+drag", "light"},
    {"wheel", "distance"}, {"double-click", "view back"},
};

// The help's fonts, largest first, with their line heights.
struct helpFont {
    oglFont font;
    int lineH;
};
const helpFont helpFonts[] = {{oglFont::helvetica12, 16}, {oglFont::helvetica10, 13}};
constexpr int kHelpRows = int(sizeof helpLines / sizeof helpLines[0]);
constexpr int kIndent = 8, kKeyGap = 14, kColumnGap = 20;

// Whole sections of helpLines, rows [first, end), set as one column of the box.
struct helpColumn {
    int first, end;
    int keyW = 0, w = 0;
};

helpColumn measure_column(oglFont font, int first, int end) {
    helpColumn c{first, end};
    int textW = 0, headW = 0;
    for (int i = first; i < end; i++) {
        const char* const* l = helpLines[i];
        if (*l[1]) c.keyW = std::max(c.keyW, oglTextWidth(font, l[0])), textW = std::max(textW, oglTextWidth(font, l[1]));
        else headW = std::max(headW, oglTextWidth(font, l[0]));
    }
    c.w = std::max(headW, kIndent + c.keyW + kKeyGap + textW);
    return c;
}

// The rows in one column, or in two split before the section heading that makes the longer
// of them shortest.
std::vector<helpColumn> help_columns(oglFont font, int count) {
    if (count == 1) return {measure_column(font, 0, kHelpRows)};
    int split = kHelpRows;
    for (int i = 1; i < kHelpRows; i++)
        if (!*helpLines[i][1] && std::max(i, kHelpRows - i) < std::max(split, kHelpRows - split)) split = i;
    return {measure_column(font, 0, split), measure_column(font, split, kHelpRows)};
}

// A brief entry's width: its key, a space and its word.
int brief_width(oglFont font, int i) {
    return oglTextWidth(font, helpBrief[i][0]) + 4 + oglTextWidth(font, helpBrief[i][1]);
}

// The brief entries flowed into lines no wider than width; empty if one entry alone is wider.
std::vector<std::vector<int>> brief_lines(oglFont font, int width) {
    std::vector<std::vector<int>> lines(1);
    int x = 0;
    for (int i = 0; i < int(sizeof helpBrief / sizeof helpBrief[0]); i++) {
        int w = brief_width(font, i);
        if (w > width) return {};
        if (x > 0 && x + kKeyGap + w > width) lines.emplace_back(), x = 0;
        x += (x > 0 ? kKeyGap : 0) + w;
        lines.back().push_back(i);
    }
    return lines;
}

// How the help is set in a drawing area: its font, the box's margin, padding and size, and
// either whole columns of helpLines or the brief entries' lines.
struct helpForm {
    const helpFont* font = nullptr;
    int margin = 10, pad = 8, boxW = 0, boxH = 0;
    std::vector<helpColumn> columns;
    std::vector<std::vector<int>> brief;
};

// The first way that fits a drawing area of w x h whole: one column, then two, in the larger
// font and then the smaller; else the brief entries with a narrower margin (cut at the area's
// edge if even they do not fit). No font when not even one brief entry fits across.
helpForm help_form(int w, int h) {
    helpForm form;
    for (const helpFont& f : helpFonts)
        for (int count : {1, 2}) {
            std::vector<helpColumn> c = help_columns(f.font, count);
            int rows = 0, width = 2 * form.pad + kColumnGap * (int(c.size()) - 1);
            for (const helpColumn& col : c) rows = std::max(rows, col.end - col.first), width += col.w;
            const int height = rows * f.lineH + 2 * form.pad;
            if (width + 2 * form.margin <= w && height + 2 * form.margin <= h) {
                form.font = &f, form.columns = c, form.boxW = width, form.boxH = height;
                return form;
            }
        }
    // Brief: as small a frame as still reads as a box.
    form.margin = 3, form.pad = 4;
    for (const helpFont& f : helpFonts) {
        form.brief = brief_lines(f.font, w - 2 * form.margin - 2 * form.pad);
        if (form.brief.empty()) continue;
        form.font = &f;
        form.boxH = int(form.brief.size()) * (f.lineH - 1) + 2 * form.pad;
        if (form.boxH + 2 * form.margin <= h) break;
    }
    if (!form.font) return form;
    for (auto& line : form.brief) {
        int lw = 0;
        for (int i : line) lw += (lw > 0 ? kKeyGap : 0) + brief_width(form.font->font, i);
        form.boxW = std::max(form.boxW, lw + 2 * form.pad);
    }
    return form;
}

// The help's text in the box whose top-left corner is (left, top), GL's y upwards. Baselines sit
// a little above each row's bottom; the raster position is in pixels.
void print_help(const helpForm& form, int left, int top) {
    const oglFont font = form.font->font;
    for (size_t r = 0; r < form.brief.size(); r++) {
        int px = left + form.pad, base = top - form.pad - int(r + 1) * (form.font->lineH - 1) + 3;
        for (int i : form.brief[r]) {
            glColor3f(1.0f, 0.85f, 0.4f);
            oglPrintAt(font, px, base, helpBrief[i][0]);
            glColor3f(1.0f, 1.0f, 1.0f);
            oglPrintAt(font, px + oglTextWidth(font, helpBrief[i][0]) + 4, base, helpBrief[i][1]);
            px += brief_width(font, i) + kKeyGap;
        }
    }
    int colX = left + form.pad;
    for (const helpColumn& c : form.columns) {
        for (int i = c.first; i < c.end; i++) {
            int base = top - form.pad - (i - c.first + 1) * form.font->lineH + 4;
            const char* const* l = helpLines[i];
            if (*l[1]) {
                glColor3f(1.0f, 0.85f, 0.4f);
                oglPrintAt(font, colX + kIndent, base, l[0]);
                glColor3f(1.0f, 1.0f, 1.0f);
                oglPrintAt(font, colX + kIndent + c.keyW + kKeyGap, base, l[1]);
            } else {
                glColor3f(0.7f, 0.85f, 1.0f);
                oglPrintAt(font, colX, base, l[0]);
            }
        }
        colX += c.w + kColumnGap;
    }
}

// 2-D drawing in pixels over the rectangle x, y, w, h of the window (oglBeginPixelOverlay), for
// as long as it lives: whatever does not fit is cut at the rectangle's edge.
class pixelOverlay {
public:
    pixelOverlay(int x, int y, int w, int h) { oglBeginPixelOverlay(x, y, w, h); }
    ~pixelOverlay() { oglEndPixelOverlay(); }
    pixelOverlay(const pixelOverlay&) = delete;
    pixelOverlay& operator=(const pixelOverlay&) = delete;
};

// A dark, half-transparent box in the drawing area's upper left corner with the help text,
// drawn over the finished frame in pixel units, in the largest form that fits, never under the
// panel.
void draw_help() {
    int x, y, w, h;
    drawing_area(x, y, w, h);
    if (w <= 0 || h <= 0) return;
    const helpForm form = help_form(w, h);
    if (!form.font) return;
    const int left = form.margin, top = h - form.margin;
    {
        pixelOverlay overlay(x, y, w, h);
        glColor4f(0.0f, 0.0f, 0.0f, 0.75f);
        glBegin(GL_QUADS);
        glVertex2i(left, top);
        glVertex2i(left, top - form.boxH);
        glVertex2i(left + form.boxW, top - form.boxH);
        glVertex2i(left + form.boxW, top);
        glEnd();
        print_help(form, left, top);
    }
    Check("After the help overlay");
}

// --- the depth map ----------------------------------------------------------------------------

// The state for showing a depth texture as a plain grey picture in the square of the window
// at (x, y), size pixels wide, as long as it lives: every state it changes (fixed-function
// state, both matrices, the program, texture unit 0's binding and the map's comparison
// settings) is saved when it is made and put back when it goes.
class depthMapView {
public:
    depthMapView(const oglTexture& map, int x, int y, int size) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT |
                     GL_TRANSFORM_BIT | GL_TEXTURE_BIT);
        glUseProgramObjectARB(0);
        glViewport(x, y, size, size);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_LIGHTING, GL_BLEND, GL_CULL_FACE}) glDisable(cap);
        glDepthMask(GL_FALSE);

        // Looked up as plain depth, near black and far white, not compared.
        glBindTexture(GL_TEXTURE_2D, map.handle);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, &depthMode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_TEXTURE_2D);
    }
    ~depthMapView() {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, compareMode);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, depthMode);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glActiveTexture(GLenum(activeUnit));
        glUseProgramObjectARB(program);
    }
    depthMapView(const depthMapView&) = delete;
    depthMapView& operator=(const depthMapView&) = delete;

private:
    GLint activeUnit = 0, bound = 0, compareMode = 0, depthMode = 0;
    GLhandleARB program = 0;
};

// The light's depth map as a grey square in the drawing area's lower left corner, 256 pixels
// or a third of the area's height if that is less.
void draw_depth_map(const oglTexture& map) {
    int x, y, w, h;
    drawing_area(x, y, w, h);
    const int size = std::min({256, h / 3, w});
    if (size <= 0) return;
    {
        depthMapView view(map, x, y, size);
        glColor4f(1, 1, 1, 1);
        oglTextureQuad(vorn::Vector3dT<double>(-1, 1, 0), vorn::Vector3dT<double>(1, 1, 0),
                       vorn::Vector3dT<double>(-1, -1, 0), vorn::Vector3dT<double>(1, -1, 0));
    }
    Check("After the depth map view");
}

// --- the magnifier --------------------------------------------------------------------------------

// A square of kLoupeSpan pixels around the pointer, each shown as a block kLoupeZoom pixels wide,
// kLoupeMargin from the drawing area's edges. The pointed pixel is the square's (12, 12) from its
// lower left.
constexpr int kLoupeSpan = 24, kLoupeZoom = 8, kLoupeMargin = 10;
constexpr int kLoupeSize = kLoupeSpan * kLoupeZoom;

// The state for copying pixels of the drawing area, x, y, w, h, zoomed and opaque, as long as it
// lives: the pixel overlay's, without blending, and the pixel zoom, the pixel stores and the
// program (none while it lives) besides.
class loupeView {
public:
    loupeView(int x, int y, int w, int h) : overlay(x, y, w, h) {
        program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
        glUseProgramObjectARB(0);
        glPushAttrib(GL_PIXEL_MODE_BIT);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glDisable(GL_BLEND);
    }
    ~loupeView() {
        glPopClientAttrib();
        glPopAttrib();
        glUseProgramObjectARB(program);
    }
    loupeView(const loupeView&) = delete;
    loupeView& operator=(const loupeView&) = delete;

private:
    pixelOverlay overlay;
    GLhandleARB program = 0;
};

// A filled rectangle in the overlay's pixels, [x0, x1) x [y0, y1).
void fill(int x0, int y0, int x1, int y1) {
    glBegin(GL_QUADS);
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
    glEnd();
}

// A line one pixel wide just outside the rectangle [x0, x1) x [y0, y1), `away` pixels out.
void outline(int x0, int y0, int x1, int y1, int away) {
    x0 -= away, y0 -= away, x1 += away, y1 += away;
    fill(x0 - 1, y0 - 1, x1 + 1, y0);
    fill(x0 - 1, y1, x1 + 1, y1 + 1);
    fill(x0 - 1, y0, x0, y1);
    fill(x1, y0, x1 + 1, y1);
}

// The pixels around the pointer, as drawn so far, eight times larger in the lower right corner
// (the lower left, over the depth map, while the square they come from reaches into it; the
// readout and the help keep the top), black where the square leaves the drawing area; framed,
// the pointed pixel's block ringed black and white outside it, its own colour left whole.
void draw_magnifier() {
    int px, py, x, y, w, h;
    drawing_area(x, y, w, h);
    if (!pointed_pixel(px, py) || w < kLoupeSize + 2 * kLoupeMargin + 2 || h < kLoupeSize + 2 * kLoupeMargin + 2) return;
    const int sx = px - kLoupeSpan / 2, sy = py - kLoupeSpan / 2;  // the square's lower left
    const int bottom = kLoupeMargin;
    int left = w - kLoupeMargin - kLoupeSize;
    if (sx + kLoupeSpan > left && sy < bottom + kLoupeSize) left = kLoupeMargin;
    // The part of the square inside the drawing area.
    const int x0 = std::max(sx, 0), y0 = std::max(sy, 0), x1 = std::min(sx + kLoupeSpan, w), y1 = std::min(sy + kLoupeSpan, h);
    {
        loupeView view(x, y, w, h);
        std::vector<unsigned char> pixels(size_t(3 * (x1 - x0) * (y1 - y0)));
        glReadPixels(x + x0, y + y0, x1 - x0, y1 - y0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glColor3f(0.0f, 0.0f, 0.0f);
        fill(left, bottom, left + kLoupeSize, bottom + kLoupeSize);
        glPixelZoom(float(kLoupeZoom), float(kLoupeZoom));
        glWindowPos2i(x + left + (x0 - sx) * kLoupeZoom, y + bottom + (y0 - sy) * kLoupeZoom);
        glDrawPixels(x1 - x0, y1 - y0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glColor3f(1.0f, 1.0f, 1.0f);
        outline(left, bottom, left + kLoupeSize, bottom + kLoupeSize, 0);
        const int bx = left + (px - sx) * kLoupeZoom, by = bottom + (py - sy) * kLoupeZoom;
        outline(bx, by, bx + kLoupeZoom, by + kLoupeZoom, 1);
        glColor3f(0.0f, 0.0f, 0.0f);
        outline(bx, by, bx + kLoupeZoom, by + kLoupeZoom, 0);
    }
    Check("After the magnifier");
}

}  // namespace

overlayChoice& overlay_choice() { return chosen; }

void install_overlays(const controlPanel* p) { panel = p; }

bool depth_map_missing() { return mapMissing; }

bool help_shown() { return chosen.help; }

void after_world_frame() {
    // Asked every frame, so that a map is only ever this frame's.
    const oglTexture* map = take_shadow_map();
    mapMissing = chosen.depthMap && !map;
    // Part of the picture, as shown: 'p' saves it with the map.
    if (chosen.depthMap && map) draw_depth_map(*map);
    if (chosen.savePicture) {
        chosen.savePicture = false;
        save_picture();
    }
    if (chosen.help) draw_help();
    if (chosen.magnifier) draw_magnifier();
}
