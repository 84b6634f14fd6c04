/*
 * Looks up fixed help text in a constant table, by technique index for the row and by check box
 * for the column. Nothing is built or stored at run time: the single function checks both indices
 * and hands back a pointer into the table's string literals, so callers need not free or copy the
 * text.
 */
#include "demo/detail_tips.h"

namespace {

// Shared by the switches that do nothing under Decal and Projected (no stencil); the None row
// gives its own reason instead. It must stand above kTips, whose initialiser reads it.
const char* const kNoEffect = "No effect under this technique.";

// One row a technique, in list order; the same three switches mean different things in each.
const char* const kTips[7][3] = {
    // None
    {"No effect: \"None\" draws no shadows.", "No effect: \"None\" draws no shadows.",
     "No effect: \"None\" draws no shadows."},
    // Decal
    {"Draws a yellow line from each object down to the centre of its shadow blob.", kNoEffect, kNoEffect},
    // Projected (no stencil)
    {kNoEffect, kNoEffect,
     "Lets the flattened shadows write depth, so where they overlap the ground is darkened once, not once "
     "per layer."},
    // Projected (stencil)
    {"Darkens every pixel except those under exactly two shadow layers, so double shadows stand out lit.",
     "Counts the shadow layers in the stencil buffer but skips the darkening: the lit scene alone.",
     "Lets the flattened shadows write depth, so overlapping layers mostly count once."},
    // Shadow Volumes
    {"Blends the shadow volumes over the scene in faint yellow instead of darkening the shadows.",
     "Counts the volume faces behind the visible surface (depth-fail) instead of those in front; right also "
     "with the eye inside a shadow.",
     "Leaves the volumes' back faces out of the count, so whatever lies behind a volume's front is "
     "darkened too."},
    // Shadow Maps
    {"Draws the depth map as a translucent striped surface over the shadowed scene.",
     "Shows the light's own view of the objects in the top-left corner instead of the scene.",
     "Paints the scene with its shadow-map coordinates as colours; no map is made, the other switches do "
     "nothing."},
    // Penumbra Limit Maps: drawn as "Shadow Maps" is
    {"Draws the depth map as a translucent striped surface over the shadowed scene.",
     "Shows the light's own view of the objects in the top-left corner instead of the scene.",
     "Paints the scene with its shadow-map coordinates as colours; no map is made, the other switches do "
     "nothing."},
};

}  // namespace

// The bounds 7 and 3 repeat kTips' dimensions, so a row added there stays unreachable until the
// check grows too. Technique 3 with box 1 gives the stencil-count tip; technique 7 or box -1 gives
// an empty string.
const char* shadow_detail_tip(int technique, int box) {
    if (technique < 0 || technique >= 7 || box < 0 || box >= 3) return "";
    return kTips[technique][box];
}
