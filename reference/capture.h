// The triangles the GL draws for the world's ground and objects, taken from the world's own
// drawing, so that the reference sees exactly the geometry of the frame.
#pragma once
#include <cstddef>
#include <vector>

class drawWorld;

struct capturedTriangles {
    // Three vertices a triangle, x, y, z each, in world coordinates; the ground's triangles first.
    std::vector<float> positions;
    // The normal each vertex hands the lighting program, in world coordinates, unit length.
    std::vector<float> normals;
    size_t groundTriangles = 0;

    size_t triangles() const { return positions.size() / 9; }
};

// Draws the ground and the objects as the frame does (the world's model matrix and the objects'
// state as they stand) in feedback mode, under a projection that maps a box holding them linearly
// onto the clip cube, and maps what comes back into world coordinates. Needs a current GL context;
// leaves the GL state as it found it.
capturedTriangles capture_triangles(const drawWorld& world);
// The same into `out`, whose storage is reused.
void capture_triangles(const drawWorld& world, capturedTriangles& out);
