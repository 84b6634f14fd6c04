// The error view's frame: a technique's frame judged against the ray-cast reference of the very
// world state it shows. One call a frame, from the demo's display or the renderer's loop.
#pragma once
#include <vector>

#include "reference/quality.h"

class drawWorld;

struct frameJudgement {
    int w = 0, h = 0;
    referenceFrame truth;
    std::vector<unsigned char> technique;  // the technique's frame, RGB rows top first
    std::vector<unsigned char> none;       // the "None" frame of the same world state
    std::vector<pixelVerdict> verdicts;    // empty when the frame is not a shadow picture
    qualityFigures figures;
    double techniqueMs = 0;                // the technique's frame's own drawing time
};

// Draws the frame that display_frame() draws (the technique shadow_mode selects, with its detail
// switches, and the world's animation step after it) and the "None" frame of the world state
// that frame shows, both w x h at the current viewport's origin; casts the reference of that
// state and judges the first frame against it. `world` is the world display_frame() draws
// (mainObject). Its clock is wrapped on the first call and stays so: the "None" frame is drawn at
// the instant of the world's last reading, so the animation keeps its pace, and from the second
// call on it comes first and the rays are cast on the other cores while the technique's frame is
// drawn. The back buffer holds one of the two frames afterwards: show a picture over it. Returns
// false, having drawn nothing, while the drawing area is empty. Called again with the same `out`,
// it reuses its storage.
bool judge_frame(drawWorld& world, int w, int h, frameJudgement& out);

// The compare view's right part, judged with the frame: a second technique's frame of the same
// world state, drawn whole by display_second_technique, against the same reference.
struct secondJudgement {
    int technique = 0;                    // set by the caller
    std::vector<unsigned char> picture;   // its frame, RGB rows top first
    std::vector<pixelVerdict> verdicts;   // empty when it is not a shadow picture
    qualityFigures figures;
};
// judge_frame, and the second technique judged beside it. Its frame takes no animation step.
bool judge_frame(drawWorld& world, int w, int h, frameJudgement& out, secondJudgement* second);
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
