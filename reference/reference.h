// The ray-cast reference of a frame: for every pixel of the drawing area, the surface the eye sees
// and whether the light reaches it, from exactly the triangles the frame draws.
#pragma once
#include <vector>

#include "math/vector.h"
#include "reference/capture.h"
#include "reference/quality.h"

class drawWorld;

// Casts one eye ray through the centre of every pixel of a w x h drawing area under the world's
// projection and view (as its last frame set them), then one ray from each visible surface toward
// the light, leaving out the triangle it starts on; for what a viewer should see (seen), one from
// the visible point moved out onto the smooth surface its triangle's vertex normals describe, so
// that the faceted mesh shadows only what the smooth one would. glDepth is the GL's depth buffer of that frame
// (rows top first): where it and the eye ray disagree on the surface, the pixel is not counted.
// The triangles' scene is rebuilt only when they have moved since the last call. Runs on all cores.
// The light has the settings' light_size (see discSampling).
referenceFrame cast_reference(const drawWorld& world, const capturedTriangles& triangles, int w, int h,
                              const std::vector<float>& glDepth);
// The same into `out`, whose storage is reused: a frame a time allocates nothing once it has run.
void cast_reference(const drawWorld& world, const capturedTriangles& triangles, int w, int h,
                    const std::vector<float>& glDepth, referenceFrame& out);
// The same for the world-to-clip matrix and light direction of a frame, taking nothing from the
// world itself: it may run beside the GL thread drawing the world's next frame.
void cast_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& lightDir,
                    const capturedTriangles& triangles, int w, int h, const std::vector<float>& glDepth,
                    referenceFrame& out);

// How the truth samples a light with a size: a disc of angular radius `degrees` about the light
// direction. Shadow rays from the smooth surface go through jittered strata of the unit square,
// mapped onto the disc so that each stratum keeps its share of the disc's area; a ray below the
// surface's own horizon (its interpolated normal's) is blocked. A packet of neighbouring pixels
// first casts firstRays each; where any of them sees the disc partly hidden, the whole packet
// casts `rays` afresh. Both are squares (strata of a square grid); firstRays 0 casts `rays` at
// every pixel. Degrees 0 is a direction: the truth is the hard one and out.visibility is empty.
struct discSampling {
    double degrees = 0;
    int rays = 1024;
    int firstRays = 64;
};
const discSampling point_light{};

// The same under a light with a size. The two forms taking the world sample the settings'
// light_size so; the one before this, a direction.
void cast_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& lightDir, const discSampling& disc,
                    const capturedTriangles& triangles, int w, int h, const std::vector<float>& glDepth,
                    referenceFrame& out);

// The GL's depth buffer of the current viewport's w x h pixels, rows top first.
std::vector<float> read_depth(int w, int h);
void read_depth(int w, int h, std::vector<float>& out);
