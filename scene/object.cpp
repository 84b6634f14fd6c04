#include "scene/object.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>

#include "demo/settings.h"
#include "glutil/feedback.h"
#include "scene/world.h"

using vorn::Vector3dT;
typedef Vector3dT<double> vec3d;

drawObject::drawObject(vorn::Random& rng) {
    // Every value is one draw, taken strictly in sequence: the scene depends on that order.
    auto f = [&rng]() { return double(rng.nextFloat()); };

    size = 0.1 + 0.1 * f();

    double px = f();
    double py = f();
    double pz = f();
    pos = vec3d(px, py, pz + 1 + size);

    // Rejection sampling inside a shell gives a direction uniform over the sphere.
    vec3d d;
    do {
        double dx = f() - 0.5;
        double dy = f() - 0.5;
        double dz = f() - 0.5;
        d = vec3d(dx, dy, dz);
    } while (!(0.04 <= d.magSqr() && d.magSqr() <= 0.25));
    vel = d / d.mag();

    double r = f();
    double g = f();
    double b = f();
    color = vec3d(r, g, b);

    orient = vorn::Axes3d();

    double sx = f();
    double sy = f();
    double sz = f();
    spin = vec3d(sx, sy, sz);

    // Random tilt of the x and y axes toward z.
    double ta = 2 * f() - 1;
    double tb = 2 * f() - 1;
    orient.x = orient.x + ta * orient.z;
    orient.y = orient.y + tb * orient.z;
    vorn::renormalise(orient);

    // Random twist about z.
    double t = 2 * f() - 1;
    orient.x = orient.x + t * orient.y;
    orient.y = orient.y - t * orient.x;
    vorn::renormalise(orient);
}

void drawObject::animate(const drawWorld& world, double dt) {
    vec3d z = orient.z;
    orient.x = orient.x + (dt * spin.x) * z;
    orient.y = orient.y + (dt * spin.y) * z;
    vorn::renormalise(orient);

    vel.z = vel.z - 9.8 * dt;
    pos = pos + dt * vel;

    // Every shape bounces as a ball of radius size; only a falling object is caught.
    if (world.ground + size > pos.z && vel.z < 0) {
        pos.z = world.ground + size;
        vel.z = vel.z * -0.93;
        vel = vel * 0.98;
        spin.y = -spin.y;
        spin = spin * 0.4;
    }
}

void multObjectTransform(const drawObject& o) {
    glTranslated(o.pos.x, o.pos.y, o.pos.z);
    // Rows of the rotation are the three axes (element (i, j) at flat index 4j + i).
    const vec3d* axes[3] = {&o.orient.x, &o.orient.y, &o.orient.z};
    double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 3; i++) {
        const double* a = *axes[i];
        for (int j = 0; j < 3; j++) m[4 * j + i] = a[j];
    }
    glMultMatrixd(m);
    glScaled(o.size, o.size, o.size);
}

void drawObject::draw(const drawWorld&) const {
    glPushMatrix();
    multObjectTransform(*this);
    glDisable(GL_TEXTURE_2D);
    glColor4f(float(color.x), float(color.y), float(color.z), 1.0f);
    if (void (*shape)() = shapeOf(model_mode).draw) shape();
    glPopMatrix();
}

const objectShape& shapeOf(int type) {
    // The sphere and the torus (0.5 + 0.2) as made, the teapot's spout tip (1.775), the plane's
    // corners.
    static const objectShape shapes[4] = {
        {drawSphere, 1.0f, false}, {drawTeapot, 1.78f, true}, {drawTorus, 0.7f, false}, {drawPlane, 1.4143f, false}};
    static const objectShape nothing = {nullptr, 1.0f, false};
    return type >= 0 && type < 4 ? shapes[type] : nothing;
}

namespace {

// The triangles a shape draws, in its own coordinates, nine floats a triangle: the shape drawn in
// feedback mode under a projection that maps a box holding it onto the clip cube.
std::vector<float> capturedTriangles(void (*drawShape)()) {
    // Room for any shape, and a power of two, so that mapping back is exact.
    const float half = 2.0f * anyShapeReach;
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glUseProgramObjectARB(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f / half, 1.0f / half, 1.0f / half);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    oglFeedback shape(GL_3D);
    shape.capture(drawShape);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    glUseProgramObjectARB(program);

    std::vector<float> out;
    shape.triangles([&](const oglFeedbackCorner& v) {
        for (int k = 0; k < 3; k++) out.push_back(float(v.ndc[k]) * half);
    });
    return out;
}

// Merges the corners that lie within a rounding error of each other, so that neighbouring
// triangles (and patches evaluated from both sides of their border) share their vertices.
void weld(const std::vector<float>& corners, shapeMesh& mesh) {
    const double tolerance = 2e-5;
    std::unordered_map<long long, std::vector<unsigned> > cells;
    auto cellKey = [](long long x, long long y, long long z) {
        return (x * 73856093LL) ^ (y * 19349663LL) ^ (z * 83492791LL);
    };
    auto near = [&](unsigned v, size_t c) {
        const float* p = &mesh.xyzw[4 * v];
        return std::fabs(p[0] - corners[c]) <= tolerance && std::fabs(p[1] - corners[c + 1]) <= tolerance &&
               std::fabs(p[2] - corners[c + 2]) <= tolerance;
    };
    for (size_t c = 0; c < corners.size(); c += 3) {
        long long cell[3];
        for (int k = 0; k < 3; k++) cell[k] = (long long)std::floor(corners[c + k] / tolerance);
        unsigned found = ~0u;
        for (int dx = -1; dx <= 1 && found == ~0u; dx++)
            for (int dy = -1; dy <= 1 && found == ~0u; dy++)
                for (int dz = -1; dz <= 1 && found == ~0u; dz++) {
                    auto it = cells.find(cellKey(cell[0] + dx, cell[1] + dy, cell[2] + dz));
                    if (it == cells.end()) continue;
                    for (unsigned v : it->second)
                        if (near(v, c)) {
                            found = v;
                            break;
                        }
                }
        if (found == ~0u) {
            found = mesh.vertices();
            mesh.xyzw.insert(mesh.xyzw.end(), {corners[c], corners[c + 1], corners[c + 2], 1.0f});
            cells[cellKey(cell[0], cell[1], cell[2])].push_back(found);
        }
        mesh.triangles.push_back(found);
    }
}

// Each triangle's face normal and every edge with the triangles on it; whether the surface
// closes, and how far it reaches.
void connect(shapeMesh& mesh) {
    std::unordered_map<unsigned long long, unsigned> edgeIndex;
    const size_t count = mesh.triangles.size() / 3;
    for (size_t t = 0; t < count; t++) {
        const unsigned* v = &mesh.triangles[3 * t];
        auto at = [&](unsigned i) { const float* p = &mesh.xyzw[4 * i]; return vec3d(p[0], p[1], p[2]); };
        mesh.normals.push_back(cross(at(v[1]) - at(v[0]), at(v[2]) - at(v[0])));
        for (int k = 0; k < 3; k++) {
            unsigned a = v[k], b = v[(k + 1) % 3];
            if (a == b) continue;  // a corner welded away
            const int sign = a < b ? 1 : -1;
            if (b < a) std::swap(a, b);
            const unsigned long long key = (unsigned long long)a << 32 | b;
            auto it = edgeIndex.find(key);
            if (it == edgeIndex.end()) {
                it = edgeIndex.emplace(key, unsigned(mesh.edges.size() / 2)).first;
                mesh.edges.push_back(a);
                mesh.edges.push_back(b);
            }
            mesh.uses.push_back({it->second, unsigned(t), sign});
        }
    }
    std::vector<int> net(mesh.edges.size() / 2, 0);
    for (const shapeMesh::use& u : mesh.uses) net[u.edge] += u.sign;
    mesh.closed = true;
    for (int n : net) mesh.closed = mesh.closed && n == 0;
    for (size_t v = 0; v < mesh.xyzw.size(); v += 4)
        mesh.radius = std::max(mesh.radius, vec3d(mesh.xyzw[v], mesh.xyzw[v + 1], mesh.xyzw[v + 2]).mag());
}

}  // namespace

const shapeMesh& objectShape::mesh() const {
    static std::map<void (*)(), std::unique_ptr<shapeMesh> > meshes;
    std::unique_ptr<shapeMesh>& made = meshes[draw];
    if (!made) {
        made.reset(new shapeMesh);
        if (draw) {
            weld(capturedTriangles(draw), *made);
            connect(*made);
        }
    }
    return *made;
}

void drawSphere() { glutSolidSphere(1.0, 10, 5); }

void drawTeapot() { glutSolidTeapot(1.0); }

void drawTorus() { glutSolidTorus(0.2, 0.5, 40, 60); }

void drawPlane() {
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
}
