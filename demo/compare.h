// The compare view: two techniques side by side in one drawing area, the panel's technique left
// of a vertical divider and a second one right of it, both at the same moment of the same world.
// Shared by the demo ('c') and the renderer (--compare). The frame itself is drawn by
// display_compare_frame (demo/display.h); this unit places the divider and draws the labels.
#pragma once
#include <string>
#include <vector>

// The divider's place as a fraction of the drawing area's width, and its limits: a part never
// shrinks below a twentieth of the area.
constexpr double compare_at_lo = 0.05, compare_at_hi = 0.95, compare_at_start = 0.5;

// The first column of the right part for a divider at `at` (within the limits) of w columns.
int compare_split(double at, int w);

// The technique the right part shows when none has been picked: "Mesh Shadow Volumes", the
// remedy of the technique shown at start, or (in a build without it) "Shadow Maps".
int compare_start_technique();

// What a part's label says: the technique's (or the picture's) name and, when not empty, a line
// of figures under it.
struct compareLabel {
    std::string name, line;
};

// The labels of `left` (the panel's switches) beside `right` (switches off): each the
// technique's name and, when both parts show the same technique, which switches each part has:
// "Shadow Maps (switches on: 1 3)" beside "Shadow Maps (switches off)".
void compare_labels(int left, int right, compareLabel& leftLabel, compareLabel& rightLabel);

// Over the finished frame in the current viewport: the divider as a thin light line at splitX,
// and each part's label in a dark box in its top corner beside the divider, whole: wrapped to
// fit its part, or moved across the divider when the part is too narrow even for one word. Every state touched is put back.
void draw_compare_overlay(int splitX, const compareLabel& left, const compareLabel& right);

// Two pictures of the same size (RGB rows) joined at splitX: the left one's columns before it,
// the right one's from it on. out's storage is reused.
void join_parts(const std::vector<unsigned char>& left, const std::vector<unsigned char>& right, int w, int h,
                int splitX, std::vector<unsigned char>& out);

// The compare view's name for the readout and the renderer's lines: "Shadow Volumes | Mesh
// Shadow Volumes". The same pointer for the same pair, as long as the program runs.
const char* compare_name(int left, int right);
// The same, while the right part shows the reference picture: "Shadow Volumes | reference".
const char* compare_reference_name(int left);
