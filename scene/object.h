// One of the scene's movable objects: generated at random, drawn in the panel's shape,
// falling under gravity and bouncing on the ground.
#pragma once
#include <vector>

#include "math/random.h"
#include "math/vector.h"

class drawWorld;
class silhoutteConsumer;

class drawObject {
public:
    double size;                   // uniform scale and bounce radius, in [0.1, 0.2)
    vorn::Vector3dT<double> pos;   // centre, in the objects' frame
    vorn::Vector3dT<double> vel;   // units per second
    vorn::Vector3dT<double> color; // red, green, blue in [0, 1)
    vorn::Axes3d orient;           // orthonormal, right-handed
    vorn::Vector3dT<double> spin;  // tilt rates: x tilts axis x toward z, y tilts axis y toward z

    explicit drawObject(vorn::Random& rng);

    void draw(const drawWorld& world) const;
    void animate(const drawWorld& world, double dt);
    // The outline seen from the light: a circle of radius size about the centre, 17 points.
    void getSilhouette(const drawWorld& world, const vorn::Vector3dT<float>& lightDir,
                       silhoutteConsumer& out) const;
};

// Multiplies the modelview matrix by the object's place, axes and size: the transform its shape
// is drawn under, after the world's model matrix.
void multObjectTransform(const drawObject& obj);

void drawSphere();
void drawTeapot();
void drawTorus();
void drawPlane();

// A shape as the GL draws it at size 1, in its own coordinates: the corners of its triangles
// welded where they meet (patches evaluated from both sides of a border included), and every edge
// with the triangles that run along it.
struct shapeMesh {
    std::vector<float> xyzw;                        // the welded vertices, w = 1
    std::vector<unsigned> triangles;                // three vertex indices a triangle, as the GL wound it
    std::vector<vorn::Vector3dT<double> > normals;  // each triangle's face normal, unnormalised
    std::vector<unsigned> edges;                    // two vertex indices an edge, the lower first
    struct use {
        unsigned edge, triangle;
        int sign;  // +1 where the triangle runs the edge lower index first, -1 the other way
    };
    std::vector<use> uses;
    // Every edge runs as often one way as the other: the surface has no border and a consistent
    // winding.
    bool closed = false;
    double radius = 0;  // the farthest vertex from the centre

    unsigned vertices() const { return unsigned(xyzw.size() / 4); }
};

// What one "Type:" entry is: its shape, drawn about the centre at size 1, and how far that shape
// reaches from the centre, in units of the object's size.
struct objectShape {
    void (*draw)();
    float reach;
    bool clockwise;  // its outside faces are wound clockwise as the eye sees them (the teapot's)
    // The triangles `draw` draws, taken from the GL the first time they are asked for (a GL
    // context must be current then) and kept. Empty for the shape that draws nothing.
    const shapeMesh& mesh() const;
};

// How far any shape may reach from its centre, in units of the object's size: every entry's reach
// lies within it, so a box that large about an object holds whichever shape it has.
const float anyShapeReach = 2.0f;

// The shape of "Type:" entry type (model_mode); outside the list, one that draws nothing and
// reaches as far as the sphere.
const objectShape& shapeOf(int type);
