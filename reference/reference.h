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

// A packet of neighbouring pixels whose first rays saw the disc partly hidden, as a refinement
// keeps it between casts: where its rays start, the surfaces' normals and triangles, and how many
// of the rays cast so far reached the light. The reference's own; a caller only keeps it.
struct discPacket {
    size_t first = 0;  // its first pixel
    int lanes = 0;
    bool soft[8] = {};
    vorn::Vector3dT<float> from[8], normal[8];
    unsigned geomID[8] = {}, primID[8] = {};
    int reached[8] = {};
};

// A soft truth cast a share at a time, over calls for one unchanged frame (see refine_reference).
struct discRefinement {
    int cast = 0;         // the rays cast so far at each pixel that needs more than the first ones
    int target = 0;       // how many it takes: the disc's rays (0: nothing cast yet)
    int fine = 0;         // of them, the disc's own strata (0 while only the first rays are)
    bool moved = false;   // the last call's frame differed from the one before it: the moving rays
    bool done() const { return target > 0 && cast >= target; }
    // What the frame was cast from (matrix, light, sampling, size, triangles, depth, end to end),
    // and its packets still short of the target, by row.
    std::vector<float> castFrom;
    std::vector<std::vector<discPacket>> packets;
};

// The same cast a share at a time, for a program that shows a frame's truth while it refines.
// A frame other than the one `refinement` holds is cast afresh: with `moving` rays at every pixel
// where the frame before was another (the world moves), else with the first rays only. The same
// frame again goes on, each call casting up to `more` further rays at each pixel whose first rays
// disagreed (spread over the disc, so that the truth so far is its fair estimate), until they reach
// disc.rays. Then out is exactly what one cast_reference of them all gives, and later calls for
// the same frame leave it as it is. Without a size (or without first rays), every call casts the
// whole truth at once.
void refine_reference(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<float>& lightDir, const discSampling& disc,
                      const capturedTriangles& triangles, int w, int h, const std::vector<float>& glDepth, int moving,
                      int more, referenceFrame& out, discRefinement& refinement);

// The GL's depth buffer of the current viewport's w x h pixels, rows top first.
std::vector<float> read_depth(int w, int h);
void read_depth(int w, int h, std::vector<float>& out);
