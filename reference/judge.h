// The error view's frame: a technique's frame judged against the ray-cast reference of the very
// world state it shows. One call a frame; the program that calls it draws the frames.
#pragma once
#include <functional>
#include <vector>

#include "reference/quality.h"
#include "reference/reference.h"

class drawWorld;

struct frameJudgement {
    int w = 0, h = 0;
    referenceFrame truth;
    std::vector<unsigned char> technique;  // the technique's frame, RGB rows top first
    std::vector<unsigned char> none;       // the "None" frame of the same world state
    std::vector<pixelVerdict> verdicts;    // empty when the frame is not a shadow picture
    qualityFigures figures;
    double techniqueMs = 0;                // the technique's frame's own drawing time
    discRefinement refinement;             // how far a refined soft truth has come (see softTruth)
};

// How a judged frame casts the truth under a light with a size: every ray at once, or, for a
// program that judges one frame after another, refined: movingRays a pixel where the world has
// moved since the last judged frame, and while it stands still the first rays, then
// refinedRaysAFrame more a frame where they disagree, until all are cast (out.refinement says how
// far; the figures are then those of `whole`).
enum class softTruth { whole, refined };
const int movingRays = 16;
const int refinedRaysAFrame = 128;

// The frames a judgement is made of, drawn by the program that judges: each draws one whole
// frame of the world into the back buffer, w x h at the current viewport's origin, and says
// whether it drew.
struct judgedDrawing {
    std::function<bool()> technique;  // the technique shadow_mode selects, with its detail switches
    std::function<bool()> none;       // "None"
    std::function<bool(int)> second;  // another technique, its switches off: a compare view's right part
};

// The compare view's right part, judged with the frame: a second technique's frame of the same
// world state against the same reference.
struct secondJudgement {
    int technique = 0;                    // set by the caller
    std::vector<unsigned char> picture;   // its frame, RGB rows top first
    std::vector<pixelVerdict> verdicts;   // empty when it is not a shadow picture
    qualityFigures figures;
};

// Draws the "None" frame, then (with `second`) the second technique's frame, then the
// technique's frame, all three of one moment of `world` (a worldMoment: the "None" frame takes
// the world's animation step, the others show the objects as they stood before it). The rays of
// the reference are cast from the "None" frame's triangles and depth on the other cores while the
// two techniques draw; each technique's frame is judged against them. The back buffer holds the
// technique's frame afterwards: show a picture over it. Returns false, having drawn nothing,
// while the drawing area is empty. Called again with the same `out`, it reuses its storage.
bool judge_frame(drawWorld& world, int w, int h, const judgedDrawing& draw, frameJudgement& out,
                 secondJudgement* second = nullptr, softTruth soft = softTruth::whole);

// The second technique's error map, as error_map(j, out) makes the first one's.
void error_map(const frameJudgement& j, const secondJudgement& second, std::vector<unsigned char>& out);

// The pictures of a judged frame, RGB rows top first; the second forms reuse out's storage.
std::vector<unsigned char> error_map(const frameJudgement& j);
std::vector<unsigned char> reference_picture(const frameJudgement& j);
void error_map(const frameJudgement& j, std::vector<unsigned char>& out);
void reference_picture(const frameJudgement& j, std::vector<unsigned char>& out);

// Draws an RGB picture (rows top first) over the current viewport's w x h pixels, as they are,
// whatever the depth, stencil and blending state.
void show_picture(const std::vector<unsigned char>& rgb, int w, int h);
