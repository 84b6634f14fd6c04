// The interface the world draws a frame through. It lives beside the world, below the
// techniques that implement it (shadows/shadows.h), so the world needs nothing of theirs.
#pragma once

class drawWorld;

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
};
