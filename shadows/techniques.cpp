/*
 * Holds one constant table that ties each technique's list name to its three switch tips, a
 * function that builds it and the flags used when its pictures are judged, and looks rows up by
 * name. A caller turns a name into an index with find_shadow_technique, then reads the row or
 * calls its make, so nothing is built until asked for. The index is simply the row's position, so
 * moving a row changes the number that stands for it. Tips and view bits follow the same switch
 * order: the first tip belongs to bit 0, the third to bit 2.
 */
#include "shadows/techniques.h"

#include <cctype>

#include "shadows/shadows.h"

namespace {

// Each instantiation is an ordinary function with the same signature, so its address fits the
// table's make field and is a constant the constexpr table can hold. Technique must convert to
// shadowMethod and need no constructor arguments.
template <class Technique>
shadowMethod* make() {
    // Every call creates a separate object and no pointer to it is kept here, so the caller has to
    // hold on to the result.
    return new Technique;
}

constexpr const char* kNoEffect = "No effect under this technique.";
constexpr const char* kNoShadows = "No effect: \"None\" draws no shadows.";

// "Penumbra Limit Maps" is drawn as "Shadow Maps" is, so the switches do the same under both.
constexpr const char* kMapStripes = "Draws the depth map as a translucent striped surface over the shadowed scene.";
// This view replaces the scene, so rows using it need bit 1 set in views; with the other two map
// switches that makes 0b111.
constexpr const char* kMapLightView = "Shows the light's own view of the objects in the top-left corner instead of the scene.";
constexpr const char* kMapCoords =
    "Paints the scene with its shadow-map coordinates as colours; no map is made, the other switches do "
    "nothing.";

}  // namespace

// constexpr, so it is complete before any dynamic initialiser of another unit could read it.
constexpr shadowTechnique shadow_techniques[] = {
    {"None", {kNoShadows, kNoShadows, kNoShadows}, make<noShadows>, false, 0},
    {"Decal",
     {"Draws a yellow line from each object down to the centre of its shadow blob.", kNoEffect, kNoEffect},
     make<decalShadows>, false, 0},
    {"Projected (no stencil)",
     {kNoEffect, kNoEffect,
      "Lets the flattened shadows write depth, so where they overlap the ground is darkened once, not once "
      "per layer."},
     make<projectedShadows>, false, 0},
    {"Projected (stencil)",
     {"Darkens every pixel except those under exactly two shadow layers, so double shadows stand out lit.",
      "Counts the shadow layers in the stencil buffer but skips the darkening: the lit scene alone.",
      "Lets the flattened shadows write depth, so overlapping layers mostly count once."},
     make<projectedStencilShadows>, false, 0b011},
    {"Shadow Volumes",
     {"Blends the shadow volumes over the scene in faint yellow instead of darkening the shadows.",
      "Counts the volume faces behind the visible surface (depth-fail) instead of those in front; right also "
      "with the eye inside a shadow.",
      "Leaves the volumes' back faces out of the count, so whatever lies behind a volume's front is "
      "darkened too."},
     make<shadowVolumes>, false, 0b001},
    {"Shadow Maps", {kMapStripes, kMapLightView, kMapCoords}, make<shadowMaps>, true, 0b111},
    {"Penumbra Limit Maps", {kMapStripes, kMapLightView, kMapCoords}, make<penumbraLimitMaps>, true, 0b111},
    {"Fitted Shadow Maps",
     {"Uses the fixed box over the ground square from -1.5 to 1.5 and 3.0 high instead of the one fitted to the "
      "objects, so shadows falling outside it are lost.",
      "Leaves out the slope-scaled depth offset and the normal offset of the lookups, so lit surfaces "
      "shadow themselves in stripes (acne).",
      "Makes one comparison with the nearest texel per pixel instead of filtering, so shadow edges are "
      "blocky."},
     make<fittedShadowMaps>, true, 0, true},
    {"Mesh Shadow Volumes",
     {"Blends the volumes' faces in front of the scene in faint yellow instead of darkening the shadows.",
      "Counts the volume faces in front of the visible surface (depth-pass) instead of those behind it; wrong "
      "with the eye inside a shadow.",
      "Sweeps every object's volume from the circle about its centre, as \"Shadow Volumes\" does, instead of "
      "from its own silhouette edges."},
     make<meshShadowVolumes>, false, 0b001},
    {"Soft Shadow Maps (PCSS)",
     {"Filters every shadow with the fitted map's small filter, whatever the distance behind its caster, so "
      "every edge is hard.",
      "Paints the penumbra's estimated width instead of the scene: black for none (no blocker found), white "
      "for a quarter of a unit and wider.",
      "Turns the filter's taps the same way at every pixel instead of each its own, so the penumbrae band."},
     make<softShadowMaps>, true, 0b010, true},
    {"Variance Shadow Maps",
     {"Keeps every faint light Chebyshev's bound lets through, so light leaks into shadows where casters "
      "overlap.",
      "Leaves the map of depths and their squares unblurred, so every shadow edge is hard whatever the "
      "light's size.",
      "Paints the scene with the blurred map it reads: the mean depth in red, the spread of depths in green, "
      "bright where a penumbra falls."},
     make<varianceShadowMaps>, true, 0b100},
    {"Soft Shadow Volumes",
     {"Blends every silhouette edge's wedge over the picture in faint cyan: the pixels whose share of the "
      "light's disc is worked out.",
      "Draws only the hard shadow of the light's centre, as \"Mesh Shadow Volumes\" does.",
      "Adds up the shares of the disc that overlapping penumbrae hide (a teapot's handle over its body, one "
      "caster over another) instead of taking once what they both hide, so the shadow comes out too dark "
      "where they overlap."},
     make<softShadowVolumes>, false, 0b001},
};

// The header declares the array without a size, so the rows can be counted only here, after the
// table. The count follows the table by itself: twelve rows give 12, with indexes 0 to 11.
const int shadow_technique_count = int(sizeof shadow_techniques / sizeof shadow_techniques[0]);

// Letter case aside: the renderer's --technique takes "shadow volumes" too.
static bool sameName(const char* a, const char* b) {
    // Stops at the end of the shorter name. The casts matter because tolower is undefined for
    // negative values other than EOF, which a plain char above 127 may be.
    for (; *a && *b; a++, b++)
        if (std::tolower((unsigned char)*a) != std::tolower((unsigned char)*b)) return false;
    // At least one name has ended here, so they are equal only if both have: "Decal" against
    // "decals" compares the terminator with 's' and fails.
    return *a == *b;
}

// Whole names are compared, so "shadow volumes" gives 4 and never the "Mesh Shadow Volumes" row.
// The name must not be null.
int find_shadow_technique(const char* name) {
    // The first match wins, so two rows whose names differ only in case would leave the second
    // unreachable by name.
    for (int i = 0; i < shadow_technique_count; i++)
        if (sameName(shadow_techniques[i].name, name)) return i;
    // Partial and empty names end up here too; check for -1 before indexing the table.
    return -1;
}
