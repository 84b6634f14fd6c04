// The interface the world draws a frame through. It lives beside the world, below the
// techniques that implement it (shadows/shadows.h), so the world needs nothing of theirs.
#pragma once
#include "math/vector.h"

class drawWorld;
class silhoutteConsumer;

// A technique draws one complete frame once the world has prepared camera, light and lighting.
//
// State on entry: the lighting program bound, projection = world-to-clip, modelview = identity,
// blending on (SRC_ALPHA, ONE_MINUS_SRC_ALPHA), depth test on with GL_LESS, depth and colour
// writes on, buffers cleared, stencil test, face culling and lighting off. The scissor test may
// be on, holding the frame to the compare view's part: what is drawn into the window keeps to
// it, and a pass drawn elsewhere (a map's framebuffer) turns it off and puts it back.
// On return: blend factors, depth function, depth mask and colour mask as on entry, stencil test
// and face culling off; the program binding may be anything.
class shadowMethod {
public:
    virtual ~shadowMethod() {}  // a technique of any kind, made through the table, may be deleted through this class
    virtual void draw(const drawWorld& world) = 0;

    // What the overlays draw over a frame, taken from the data the frame itself draws with, so
    // that what is shown is what the technique used. The silhouettes it extrudes, the world as it
    // stands, in world coordinates: loops, or edges each handed as a loop of its two ends; false,
    // handing nothing, where it extrudes none.
    virtual bool silhouettes(const drawWorld&, silhoutteConsumer&) { return false; }
    // The world-to-map matrix of the box fitted to the objects that its map covers (map
    // coordinates s, t, r in [0, 1] inside it); false where it fits none.
    virtual bool fittedMapBox(const drawWorld&, vorn::mat4&) const { return false; }
};
