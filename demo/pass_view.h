// The drawing area as one pass of the technique's frame leaves it ('n', --step N), and the
// counts a stencil pass leaves as colours over it ('k', --overlay counts). The techniques name
// their passes where they draw them (shadows/passes.h); this unit watches one frame's.
#pragma once
#include <functional>
#include <string>
#include <vector>

// The colours of a pixel counted 1, 2, and 3 or more (a count below zero, wrapped, among
// them); a pixel counted 0 keeps its own colour. Said in words for the help: "1 cyan, ...".
extern const unsigned char count_colours[3][3];
extern const char* const count_colour_words;

// What one frame's passes showed, kept for the pass asked for.
struct passCapture {
    int wanted = 0;       // the pass whose picture is kept, counted from 1; 0 for none
    bool counts = false;  // keep the counts of the frame's last stencil pass
    int passes = 0;       // the passes the frame drew
    std::string words;    // the wanted pass's own words
    // The drawing area as the wanted pass left it, RGB rows top first: a stencil pass's counts
    // painted over it, an off-screen pass's target in its place.
    std::vector<unsigned char> picture;
    std::vector<unsigned char> stencil;  // the last stencil pass's counts, rows top first; or empty
};

// Draws a frame through `draw`, over the drawing area that is the viewport, watching its passes
// into `capture` (the fields from `passes` on are this frame's). Returns what `draw` returns.
bool capture_passes(const std::function<bool()>& draw, passCapture& capture);

// Every pixel of the picture (w x h, RGB, rows top first) with a count other than 0 painted in
// its count's colour.
void paint_counts(std::vector<unsigned char>& rgb, const std::vector<unsigned char>& counts);

// The pass view's label, "2/3 the volumes counted ...", in a dark box at the bottom of the
// drawing area that is the viewport.
void draw_pass_label(const std::string& label);
