// "Mesh Shadow Volumes": every object's volume is swept from the silhouette edges of the very
// triangles drawn for its shape, out to infinity, and counted depth-fail in the stencil buffer, so
// the count stays right with the eye inside a volume and every shape shadows itself as it is.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "demo/settings.h"
#include "scene/object.h"
#include "scene/silhouette.h"
#include "scene/world.h"
#include "shadows/shadows.h"

typedef vorn::Vector3dT<double> vec3d;

// One unit shape as the GL draws it: welded vertices, its triangles, and every edge with the
// triangles that use it.
struct volumeMesh {
    std::vector<float> xyzw;            // the welded vertices (w = 1), then one slot for the
                                        // point at infinity away from the light
    std::vector<unsigned> triangles;    // three vertex indices a triangle, as the GL wound it
    std::vector<vec3d> normals;         // each triangle's (unnormalised) face normal
    std::vector<unsigned> edges;        // two vertex indices an edge, the lower first
    struct use {
        unsigned edge, triangle;
        int sign;  // +1 where the triangle runs the edge lower index first, -1 the other way
    };
    std::vector<use> uses;
    // Every edge runs as often one way as the other: the surface has no border and a consistent
    // winding, so its side facing away from the light is enough to count what it hides.
    bool closed = false;
    double radius = 0;  // the farthest vertex from the centre


    unsigned infinity() const { return unsigned(xyzw.size() / 4 - 1); }
};

namespace {

// How far a volume is moved along the light, world units: enough depth steps that a surface the
// volume starts on never fights with it, far less than a pixel at the scene.
const double startOffset = 1e-3;

// The triangles one unit shape draws, object coordinates, nine floats a triangle: the shape
// drawn in feedback mode under a projection that maps a box holding it onto the clip cube.
std::vector<float> capturedTriangles(void (*drawShape)()) {
    const float half = 4.0f;  // every unit shape lies within this of its centre
    const int side = 2;       // window coordinates are then ndc + 1
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glUseProgramObjectARB(0);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glScalef(1.0f / half, 1.0f / half, 1.0f / half);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, side, side);
    glDepthRange(0.0, 1.0);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    std::vector<float> buf(1 << 16);
    GLint values;
    while (true) {
        glFeedbackBuffer(GLsizei(buf.size()), GL_3D, buf.data());
        glRenderMode(GL_FEEDBACK);
        drawShape();
        values = glRenderMode(GL_RENDER);
        if (values >= 0) break;
        buf.resize(buf.size() * 2);  // overflowed: draw it again into a larger buffer
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glUseProgramObjectARB(program);

    std::vector<float> out;
    auto vertex = [&](const float* v) {
        out.push_back((v[0] * 2.0f / side - 1.0f) * half);
        out.push_back((v[1] * 2.0f / side - 1.0f) * half);
        out.push_back((2.0f * v[2] - 1.0f) * half);
    };
    for (GLint i = 0; i < values;) {
        GLenum token = GLenum(buf[i++]);
        if (token == GL_POLYGON_TOKEN) {
            int count = int(buf[i++]);
            for (int k = 1; k + 1 < count; k++) {
                vertex(&buf[i]);
                vertex(&buf[i + 3 * k]);
                vertex(&buf[i + 3 * (k + 1)]);
            }
            i += 3 * count;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 6;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
        } else {
            break;
        }
    }
    return out;
}

// Merges the corners that lie within a rounding error of each other, so that neighbouring
// triangles (and patches evaluated from both sides of their border) share their vertices.
void weld(const std::vector<float>& corners, volumeMesh& mesh) {
    const double tolerance = 2e-5;
    std::unordered_map<long long, std::vector<unsigned> > cells;
    auto cellKey = [](long long x, long long y, long long z) { return (x * 73856093LL) ^ (y * 19349663LL) ^ (z * 83492791LL); };
    for (size_t c = 0; c < corners.size(); c += 3) {
        long long cell[3];
        for (int k = 0; k < 3; k++) cell[k] = (long long)std::floor(corners[c + k] / tolerance);
        unsigned found = ~0u;
        for (int dx = -1; dx <= 1 && found == ~0u; dx++)
            for (int dy = -1; dy <= 1 && found == ~0u; dy++)
                for (int dz = -1; dz <= 1 && found == ~0u; dz++) {
                    auto it = cells.find(cellKey(cell[0] + dx, cell[1] + dy, cell[2] + dz));
                    if (it == cells.end()) continue;
                    for (unsigned v : it->second) {
                        const float* p = &mesh.xyzw[4 * v];
                        if (std::fabs(p[0] - corners[c]) <= tolerance && std::fabs(p[1] - corners[c + 1]) <= tolerance &&
                            std::fabs(p[2] - corners[c + 2]) <= tolerance) {
                            found = v;
                            break;
                        }
                    }
                }
        if (found == ~0u) {
            found = unsigned(mesh.xyzw.size() / 4);
            mesh.xyzw.insert(mesh.xyzw.end(), {corners[c], corners[c + 1], corners[c + 2], 1.0f});
            cells[cellKey(cell[0], cell[1], cell[2])].push_back(found);
        }
        mesh.triangles.push_back(found);
    }
}

// Each triangle's face normal and every edge with the triangles on it; whether the surface closes.
void connect(volumeMesh& mesh) {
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
    for (const volumeMesh::use& u : mesh.uses) net[u.edge] += u.sign;
    mesh.closed = true;
    for (int n : net) mesh.closed = mesh.closed && n == 0;
    for (size_t v = 0; v < mesh.xyzw.size(); v += 4)
        mesh.radius = std::max(mesh.radius, vec3d(mesh.xyzw[v], mesh.xyzw[v + 1], mesh.xyzw[v + 2]).mag());
    mesh.xyzw.insert(mesh.xyzw.end(), {0.0f, 0.0f, 0.0f, 0.0f});
}

// The world's model rotation, then the object's place, axes and size: the transform under which
// drawObject::draw draws the shape, on the modelview matrix.
void loadObjectTransform(const drawWorld& world, const drawObject& obj, const vec3d& shift) {
    glLoadIdentity();
    glTranslated(shift.x, shift.y, shift.z);
    glMultMatrixf(world.modelMat);
    multObjectTransform(obj);
}

// The world direction d in the object's own coordinates, up to a positive factor.
vec3d intoObject(const drawWorld& world, const drawObject& obj, const vec3d& d) {
    // The model ball's inverse through its adjugate (its determinant is positive), then the
    // object's rotation, whose rows are its orthonormal axes, transposed.
    const vorn::mat4& m = world.modelMat;
    auto a = [&](int i, int j) { return double(m(i, j)); };
    vec3d r0(a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1), a(0, 2) * a(2, 1) - a(0, 1) * a(2, 2), a(0, 1) * a(1, 2) - a(0, 2) * a(1, 1));
    vec3d r1(a(1, 2) * a(2, 0) - a(1, 0) * a(2, 2), a(0, 0) * a(2, 2) - a(0, 2) * a(2, 0), a(0, 2) * a(1, 0) - a(0, 0) * a(1, 2));
    vec3d r2(a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0), a(0, 1) * a(2, 0) - a(0, 0) * a(2, 1), a(0, 0) * a(1, 1) - a(0, 1) * a(1, 0));
    const vec3d model(dot(r0, d), dot(r1, d), dot(r2, d));
    return obj.orient.x * model.x + obj.orient.y * model.y + obj.orient.z * model.z;
}

// The point whose homogeneous clip coordinates are c, through the inverse of m (Gauss-Jordan,
// double precision).
vec3d unproject(const vorn::mat4& m, const double c[4]) {
    double a[4][5];
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) a[i][j] = m(i, j);
        a[i][4] = c[i];
    }
    for (int k = 0; k < 4; k++) {
        int pivot = k;
        for (int i = k + 1; i < 4; i++)
            if (std::fabs(a[i][k]) > std::fabs(a[pivot][k])) pivot = i;
        std::swap(a[k], a[pivot]);
        for (int i = 0; i < 4; i++) {
            if (i == k || a[k][k] == 0) continue;
            const double f = a[i][k] / a[k][k];
            for (int j = k; j < 5; j++) a[i][j] -= f * a[k][j];
        }
    }
    double x[4];
    for (int i = 0; i < 4; i++) x[i] = a[i][4] / a[i][i];
    return vec3d(x[0], x[1], x[2]) / x[3];
}

// A ball holding the eye and everything between it and the near plane: the part of space where
// a volume breaks depth-pass counting.
struct eyeBall {
    vec3d centre;
    double radius = 0;
};
eyeBall nearSpace(const drawWorld& world) {
    const vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
    eyeBall b;
    const double eye[4] = {0, 0, 1, 0};  // the centre of projection: w and the image plane vanish
    b.centre = unproject(clipFmWorld, eye);
    for (int k = 0; k < 4; k++) {
        const double corner[4] = {k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, -1.0, 1.0};
        b.radius = std::max(b.radius, (unproject(clipFmWorld, corner) - b.centre).mag());
    }
    return b;
}

// Whether the volume of a thing within `reach` of `centre` may hold part of the ball: every
// volume lies in the ball of that reach swept from its centre away from the light.
bool mayTouch(const eyeBall& b, const vec3d& centre, double reach, const vec3d& L) {
    const vec3d rel = b.centre - centre;
    const double along = std::max(0.0, -dot(rel, L));
    return !((rel + L * along).mag() > reach + b.radius);
}

// The triangles of one volume into `out`: its near cap (the triangles that hide the light from
// what lies behind them, each wound to face the light) and a wall from every edge where those
// caps do not meet a neighbour of theirs, out to the point at infinity. Open surfaces hide the
// light with either side, so all their triangles are caps; a closed one hides it with its side
// that faces away, and there its walls stand on the silhouette edges.
void volumeTriangles(const volumeMesh& mesh, const vec3d& L, bool caps, std::vector<unsigned>& out,
                     std::vector<int>& net) {
    const size_t count = mesh.triangles.size() / 3;
    static std::vector<signed char> turn;  // 0: no cap, 1: as wound, -1: wound the other way
    turn.assign(count, 0);
    for (size_t t = 0; t < count; t++) {
        const bool away = dot(mesh.normals[t], L) < 0;
        turn[t] = away ? -1 : (mesh.closed ? 0 : 1);
        if (!turn[t] || !caps) continue;
        const unsigned* v = &mesh.triangles[3 * t];
        out.insert(out.end(), {v[0], turn[t] > 0 ? v[1] : v[2], turn[t] > 0 ? v[2] : v[1]});
    }
    // Where two caps run an edge in opposite directions their walls cancel; what is left of the
    // edge's count is how many walls stand on it, and which way they face.
    net.assign(mesh.edges.size() / 2, 0);
    for (const volumeMesh::use& u : mesh.uses) net[u.edge] += u.sign * turn[u.triangle];
    const unsigned far = mesh.infinity();
    for (size_t e = 0; e < net.size(); e++) {
        const unsigned a = mesh.edges[2 * e], b = mesh.edges[2 * e + 1];
        for (int k = net[e]; k > 0; k--) out.insert(out.end(), {b, a, far});
        for (int k = net[e]; k < 0; k++) out.insert(out.end(), {a, b, far});
    }
}

}  // namespace

meshShadowVolumes::meshShadowVolumes() {}
meshShadowVolumes::~meshShadowVolumes() {}

void meshShadowVolumes::draw(const drawWorld& world) {
    set_shadow_detail_names("Show shadow volumes", "Depth-pass counting", "Circle silhouettes");
    // Everything lit as if nothing stood in the light; its depth decides what the volumes contain.
    world.drawScene();
    if (shadow_detail1) {
        // Blend the volumes' faces in front of the scene in faint yellow; darken nothing.
        glUseProgramObjectARB(0);
        glDepthMask(GL_FALSE);
        glColor4f(1.0f, 1.0f, 0.0f, 0.2f);
        drawVolumes(world, shown);
        glDepthMask(GL_TRUE);
        return;
    }
    // Count in the stencil buffer, per pixel, the volumes that hold the visible surface.
    countVolumes(world);
    // Darken every counted pixel once, however many volumes contain it.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    screenQuad(0.8);
    glDisable(GL_STENCIL_TEST);
}

void meshShadowVolumes::countVolumes(const drawWorld& world) {
    // The counts start from zero; the volumes are drawn fixed-function, both sides in one pass,
    // against the scene's depth but without changing it, and wrap rather than saturate, as the
    // two sides of a volume come in any order.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glUseProgramObjectARB(0);
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0xFF);
    drawVolumes(world, shadow_detail2 ? depthPass : depthFailWhereNeeded);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
}

// Sets the stencil to count one volume: behind the visible surface, leaving it adds one and
// entering takes one away; in front of it, entering adds one and leaving takes one away.
static void countFaces(bool depthFail) {
    if (depthFail) {
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    } else {
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    }
}

void meshShadowVolumes::drawVolumes(const drawWorld& world, counting how) {
    const vec3d L(world.lightDir.x, world.lightDir.y, world.lightDir.z);
    const eyeBall eye = nearSpace(world);
    // Built before the arrays are set up: the shape's own drawing sets up and clears its own.
    volumeMesh* mesh = shadow_detail3 ? nullptr : meshOf(model_mode);
    if (!mesh && !shadow_detail3) return;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (const drawObject& obj : world.objects) {
        // Depth-fail wherever the eye or the near plane may lie in the volume; elsewhere
        // depth-pass counts the same, and there a closed shape's caps, which lie on its far side
        // from the light, never come before what the eye sees, so they are left out.
        const vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(obj.pos, 1.0f);
        const double reach = obj.size * (mesh ? mesh->radius : 1.0);
        const bool depthFail = how == depthFailWhereNeeded && mayTouch(eye, vec3d(c.x, c.y, c.z), reach, L);
        if (how != shown) countFaces(depthFail);
        indices.clear();
        if (shadow_detail3) {
            circleVolume(world, obj);
        } else {
            // The light's direction and the point at infinity away from it, in the shape's own
            // coordinates.
            const vec3d l = intoObject(world, obj, L);
            const bool caps = !mesh->closed || depthFail || how == shown;
            volumeTriangles(*mesh, l, caps, indices, net);
            float* far = &mesh->xyzw[4 * mesh->infinity()];
            far[0] = float(-l.x), far[1] = float(-l.y), far[2] = float(-l.z);
            // Caps lie on the surfaces they start from; moved a hair away from the light, they
            // never fight with them. So an open shape's lit side stays out of its volume, and a
            // closed shape's side away from the light, which only the ambient term lights
            // already, is not darkened again.
            loadObjectTransform(world, obj, L * (caps ? -startOffset : 0.0));
            glVertexPointer(4, GL_FLOAT, 0, mesh->xyzw.data());
        }
        glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glLoadIdentity();
}

void meshShadowVolumes::circleVolume(const drawWorld& world, const drawObject& obj) {
    // The circle about the centre, clockwise seen from the light, closed by its first point again:
    // a fan of near-cap triangles facing the light, and walls from its sides to infinity.
    silhoutteAccum loop;
    obj.getSilhouette(world, world.lightDir, loop);
    const size_t n = loop.points.size();
    circle.clear();
    for (const vorn::Vector3dT<float>& p : loop.points) circle.insert(circle.end(), {p.x, p.y, p.z, 1.0f});
    circle.insert(circle.end(), {-world.lightDir.x, -world.lightDir.y, -world.lightDir.z, 0.0f});
    for (unsigned i = 0; i + 1 < n; i++) {
        indices.insert(indices.end(), {0u, i + 1, i});
        indices.insert(indices.end(), {i, i + 1, unsigned(n)});
    }
    glLoadIdentity();
    glVertexPointer(4, GL_FLOAT, 0, circle.data());
}

volumeMesh* meshShadowVolumes::meshOf(int type) {
    static void (*const shapes[4])() = {drawSphere, drawTeapot, drawTorus, drawPlane};
    if (type < 0 || type > 3) return nullptr;
    if (!meshes[type]) {
        meshes[type].reset(new volumeMesh);
        weld(capturedTriangles(shapes[type]), *meshes[type]);
        connect(*meshes[type]);
    }
    return meshes[type].get();
}
