// What the GL would draw, handed back as triangles instead of pixels: a drawing run in feedback
// mode, its polygons cut into triangles with each corner's place in normalised device coordinates.
#pragma once
#include <GL/glew.h>

#include <cstddef>
#include <functional>
#include <vector>

// One corner of a captured triangle: its place in normalised device coordinates, exactly as the
// GL worked it out, and the values the GL passed on with it (GL_3D_COLOR_TEXTURE: the colour
// RGBA, then the texture coordinates s, t, r, q; GL_3D: none).
struct oglFeedbackCorner {
    double ndc[3];
    const float* passed;
};

class oglFeedback {
public:
    // type: GL_3D or GL_3D_COLOR_TEXTURE. bufferSize: the values the buffer holds at first.
    explicit oglFeedback(GLenum type, size_t bufferSize = 1 << 16);

    // Runs `draw` in feedback mode under the matrices and program bound, into a 2 x 2 viewport
    // with depth range 0..1 (window coordinates are then ndc + 1, which a float holds finely),
    // both sides filled and none culled; every other GL state is as found, and all of it is as
    // found afterwards. Until the whole drawing fits, the buffer doubles and `draw` runs again;
    // it keeps its size for the next capture.
    void capture(const std::function<void()>& draw);

    // Hands over the three corners of every triangle of the last capture, in order. The GL's
    // polygons are convex, so each becomes the fan about its first vertex; points, lines, bitmaps
    // and pixel rectangles are passed over.
    void triangles(const std::function<void(const oglFeedbackCorner&)>& corner) const;

private:
    GLenum type;
    int perVertex;  // the values of one vertex: x, y, z and what `type` passes on
    std::vector<float> buffer;
    GLint values = 0;  // what the last capture wrote
};
