#include "demo/compare.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "demo/display.h"
#include "demo/settings.h"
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

// A label as drawn: its lines, the name's first, and its box.
struct laidLabel {
    std::vector<std::string> lines;
    size_t nameLines = 0;
    box b{};
    bool moved = false;  // drawn across the divider, its part being too narrow for it
};

// The text's pieces: its words (split at spaces), or its phrases (split after ", " and ": "); a
// parenthesis is kept whole ("(switches on: 1 3)").
std::vector<std::string> pieces_of(const std::string& text, bool phrases) {
    std::vector<std::string> pieces(1);
    int depth = 0;
    for (char c : text) {
        const std::string& piece = pieces.back();
        const bool ends = c == ' ' && depth == 0 && !piece.empty() &&
                          (!phrases || piece.back() == ',' || piece.back() == ':');
        if (ends) {
            pieces.emplace_back();
            continue;
        }
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        pieces.back() += c;
    }
    if (pieces.back().empty()) pieces.pop_back();
    return pieces;
}

int widest_word(const compareLabel& label) {
    int w = 0;
    for (const std::string* text : {&label.name, &label.line})
        for (const std::string& word : pieces_of(*text, false)) w = std::max(w, oglTextWidth(kFont, word));
    return w;
}

// The text as lines no wider than `width` where its words allow, broken after its phrases first.
void wrap(const std::string& text, int width, std::vector<std::string>& lines) {
    const size_t first = lines.size();
    auto add = [&](const std::string& piece) {
        if (lines.size() > first && oglTextWidth(kFont, lines.back() + " " + piece) <= width) lines.back() += " " + piece;
        else lines.push_back(piece);
    };
    for (const std::string& phrase : pieces_of(text, true)) {
        const bool fits = lines.size() > first && oglTextWidth(kFont, lines.back() + " " + phrase) <= width;
        if (fits || oglTextWidth(kFont, phrase) <= width) add(phrase);
        else
            for (const std::string& word : pieces_of(phrase, false)) add(word);
    }
}

laidLabel lay_out(const compareLabel& label, int textWidth) {
    laidLabel l;
    wrap(label.name, textWidth, l.lines);
    l.nameLines = l.lines.size();
    wrap(label.line, textWidth, l.lines);
    int w = 0;
    for (const std::string& line : l.lines) w = std::max(w, oglTextWidth(kFont, line));
    l.b.w = w + 2 * kPad;
    l.b.h = int(l.lines.size()) * kLineH + 2 * kPad - 4;
    return l;
}

// Each label flanks the divider at the top, the left one ending where the right one begins:
// the readout's overlay (the drawing area's top right) and the help box (its top left) keep to
// the outer corners. A label wider than its part wraps onto more lines; in a part too narrow
// even for its longest word (a part may be a twentieth of the area) it is moved inward from the
// area's edge, under the other part's label and across the divider, so that it is always whole.
void place_labels(const compareLabel& left, const compareLabel& right, int splitX, int w, int h, laidLabel out[2]) {
    const int room[2] = {splitX - 2 * kMargin - 2 * kPad, w - splitX - 2 * kMargin - 2 * kPad};
    const compareLabel* labels[2] = {&left, &right};
    for (int part = 0; part < 2; part++) {
        const bool moved = widest_word(*labels[part]) > room[part];
        laidLabel& l = out[part];
        l = lay_out(*labels[part], moved ? w - 2 * kMargin - 2 * kPad : room[part]);
        l.moved = moved;
        l.b.y = h - kMargin - l.b.h;
        if (!l.moved) l.b.x = part == 1 ? splitX + kMargin : splitX - kMargin - l.b.w;
        else l.b.x = part == 1 ? w - kMargin - l.b.w : kMargin;
    }
    for (int part = 0; part < 2; part++)
        if (out[part].moved) out[part].b.y = out[1 - part].b.y - kMargin - out[part].b.h;
}

// Drawn within the part's columns [from, to), unless moved: a label never crosses the divider
// but to stay whole.
void draw_label(const laidLabel& l, bool rightPart, int splitX, const GLint vp[4]) {
    const int w = vp[2], h = vp[3];
    const int from = l.moved ? 0 : rightPart ? splitX + 2 : 0, to = l.moved ? w : rightPart ? w : splitX - 1;
    if (to <= from) return;
    glScissor(vp[0] + from, vp[1], to - from, h);
    glColor4f(0.0f, 0.0f, 0.0f, 0.75f);
    glRecti(l.b.x, l.b.y, l.b.x + l.b.w, l.b.y + l.b.h);
    const int top = l.b.y + l.b.h - kPad;
    for (size_t i = 0; i < l.lines.size(); i++) {
        if (i < l.nameLines) glColor3f(1.0f, 1.0f, 1.0f);
        else glColor3f(1.0f, 0.85f, 0.4f);
        oglPrintAt(kFont, l.b.x + kPad, top - int(i + 1) * kLineH + 4, l.lines[i]);
    }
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

void compare_labels(int left, int right, compareLabel& leftLabel, compareLabel& rightLabel) {
    leftLabel = {shadow_techniques[left].name, ""};
    rightLabel = {shadow_techniques[right].name, ""};
    if (left != right) return;
    std::string on;
    const int switches[3] = {shadow_detail1, shadow_detail2, shadow_detail3};
    for (int i = 0; i < 3; i++)
        if (switches[i]) on += " " + std::to_string(i + 1);
    leftLabel.name += on.empty() ? " (switches off)" : " (switches on:" + on + ")";
    rightLabel.name += " (switches off)";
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
    laidLabel labels[2];
    place_labels(left, right, splitX, w, h, labels);
    draw_label(labels[0], false, splitX, vp);
    draw_label(labels[1], true, splitX, vp);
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

const char* compare_reference_name(int left) {
    static std::vector<std::string>& names = *new std::vector<std::string>(size_t(shadow_technique_count));
    std::string& name = names[size_t(left)];
    if (name.empty()) name = std::string(shadow_techniques[left].name) + " | reference";
    return name.c_str();
}
