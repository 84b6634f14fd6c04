// "Mesh Shadow Volumes": every object's volume is swept from the silhouette edges of the very
// triangles drawn for its shape, out to infinity, and counted depth-fail in the stencil buffer, so
// the count stays right with the eye inside a volume and every shape shadows itself as it is.
#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "demo/settings.h"
#include "glutil/feedback.h"
#include "glutil/program.h"
#include "scene/object.h"
#include "scene/silhouette.h"
#include "scene/world.h"
#include "shadows/passes.h"
#include "shadows/shadows.h"

typedef vorn::Vector3dT<double> vec3d;

namespace {

// How far a volume is moved along the light, world units: enough depth steps that a surface the
// volume starts on never fights with it, far less than a pixel at the scene.
const double startOffset = 1e-3;

// The share of a shape's edges on its borders up to which it is taken to enclose space: the
// teapot's seams, where its patches meet wound the same way round, are under 3% of its edges and
// let no light through, while a sheet is all borders.
const double seams = 0.05;

// How far a closed shape's volume is pushed out along its normals, in units of the object's
// size: its caps then lie in front of the facets they start from, whatever the light's slant,
// so that no facet lies in its own volume and the shading alone decides where the surface turns
// from the light.
const float inflation = 2e-3f;

// How far from zero a shading normal's slant to the light must be, as a cosine, for the sign the
// GL finds for it, anywhere inside a triangle, to be taken as known: far above its rounding.
const double slantMargin = 1e-3;

// The detail switches, read once a frame.
struct meshVolumeSwitches {
    bool showVolumes;  // blend the volumes' faces over the scene in faint yellow, darken nothing
    bool depthPass;    // count in front of the visible surface everywhere, eye inside or not
    bool circles;      // sweep the circle about each centre instead of the shape's own edges
};

// How a pass draws the volumes: to be seen, or counted in the stencil buffer in front of the
// visible surface everywhere, or behind it wherever the eye or the near plane may lie inside.
enum counting { shown, depthPass, depthFailWhereNeeded };

// The world's model rotation, then the object's place, axes and size: the transform under which
// drawObject::draw draws the shape, on the modelview matrix.
void loadObjectTransform(const drawWorld& world, const drawObject& obj, const vec3d& shift) {
    glLoadIdentity();
    glTranslated(shift.x, shift.y, shift.z);
    glMultMatrixf(world.modelMat);
    multObjectTransform(obj);
}

// The world direction d in the object's own coordinates, up to a positive factor: through the
// model ball's inverse, then the object's rotation, whose rows are its orthonormal axes,
// transposed. Every positive factor sweeps the same volume, but the point at infinity is handed
// to the GL in floats, whose rounding decides the walls' far ends to a pixel: the factor is the
// ball's determinant (the inverse so scaled is its adjugate), the one this technique's pictures
// are drawn with.
vec3d intoObject(const drawWorld& world, const drawObject& obj, const vec3d& d) {
    double inv[16];
    if (!vorn::inverse(world.modelMat, inv)) return vec3d(0.0);
    const vorn::mat4& m = world.modelMat;
    auto column = [&](int j) { return vec3d(m(0, j), m(1, j), m(2, j)); };
    const double det = dot(column(0), cross(column(1), column(2)));
    auto row = [&](int i) { return vec3d(inv[i], inv[4 + i], inv[8 + i]) * det; };
    const vec3d model(dot(row(0), d), dot(row(1), d), dot(row(2), d));
    return obj.orient.x * model.x + obj.orient.y * model.y + obj.orient.z * model.z;
}

// The point p of the object's own coordinates in the world, moved by shift: where the GL puts it
// under loadObjectTransform.
vec3d placeInWorld(const drawWorld& world, const drawObject& obj, const vec3d& p, const vec3d& shift) {
    const vec3d turned(dot(obj.orient.x, p), dot(obj.orient.y, p), dot(obj.orient.z, p));
    const vec3d model = vec3d(obj.pos.x, obj.pos.y, obj.pos.z) + turned * obj.size;
    const vorn::Vector4dT<float> w =
        world.modelMat * vorn::Vector4dT<float>(float(model.x), float(model.y), float(model.z), 1.0f);
    return vec3d(w.x, w.y, w.z) + shift;
}

// The world point p in the object's own coordinates, those its shape is made in.
vec3d placeInObject(const drawWorld& world, const drawObject& obj, const vec3d& p) {
    double inv[16];
    if (!vorn::inverse(world.modelMat, inv)) return vec3d(0.0);
    vec3d model(0.0);
    for (int i = 0; i < 3; i++) model[i] = inv[i] * p.x + inv[4 + i] * p.y + inv[8 + i] * p.z + inv[12 + i];
    const vec3d rel = model - vec3d(obj.pos.x, obj.pos.y, obj.pos.z);
    return (obj.orient.x * rel.x + obj.orient.y * rel.y + obj.orient.z * rel.z) / double(obj.size);
}

// A ball holding the eye and everything between it and the near plane: the part of space where
// a volume breaks depth-pass counting. Everywhere, when the camera's matrix has no inverse.
struct eyeBall {
    vec3d centre = vec3d(0.0);
    double radius = HUGE_VAL;
};
eyeBall nearSpace(const drawWorld& world) {
    double inv[16];
    eyeBall b;
    if (!vorn::inverse(world.projMat * world.viewMat, inv)) return b;
    // The point whose homogeneous clip coordinates are c.
    auto unproject = [&](const double c[4]) {
        double x[4];
        for (int i = 0; i < 4; i++) x[i] = inv[i] * c[0] + inv[4 + i] * c[1] + inv[8 + i] * c[2] + inv[12 + i] * c[3];
        return vec3d(x[0], x[1], x[2]) / x[3];
    };
    const double eye[4] = {0, 0, 1, 0};  // the centre of projection: w and the image plane vanish
    b.centre = unproject(eye);
    b.radius = 0;
    for (int k = 0; k < 4; k++) {
        const double corner[4] = {k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, -1.0, 1.0};
        b.radius = std::max(b.radius, (unproject(corner) - b.centre).mag());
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

// Whether the shape hides the light with its side turned away from it alone, as a closed one
// does: closed, or open only along seams.
bool enclosesSpace(const shapeMesh& shape) {
    std::vector<int> net(shape.edges.size() / 2, 0);
    for (const shapeMesh::use& u : shape.uses) net[u.edge] += u.sign;
    const size_t borders = net.size() - size_t(std::count(net.begin(), net.end(), 0));
    return borders <= seams * double(net.size());
}

// The triangles a shape's drawing hands the GL, in its mesh's order, each corner as it was handed
// over: drawn again under the same matrices, they cover exactly the pixels, at exactly the depths,
// with exactly the normals the lit scene gave them.
struct drawnShape {
    std::vector<float> vertices;      // place, then normal, in the shape's coordinates: six floats a vertex, equal ones welded
    std::vector<unsigned> triangles;  // three vertices a triangle
    std::vector<vec3d> fronts;        // per triangle: the unit normal of the side the GL takes for its front
    std::vector<vec3d> corners;       // per triangle: its first corner
    std::vector<vec3d> normals;       // per vertex: its normal, unit
};

// What the shape's drawing hands the GL with each corner, the place or the normal: passed on
// as the texture coordinates the feedback buffer keeps, each corner inside the clip cube.
std::vector<float> handedOver(void (*drawShape)(), bool normals) {
    static oglProgramObject* const passOn = oglProgramFromStrings(
        "/* Vertex program: the place or the normal as handed over */\nuniform float scale;\nuniform bool normals;\nvoid main(void) { \n\tgl_Position=vec4(gl_Vertex.xyz*scale,1.0); \n\tgl_TexCoord[0]=normals ? vec4(gl_Normal,1.0) : gl_Vertex;\n}\n",
        "/* Fragment program: never run, but it reads what the corners pass on, which is then kept */\nvoid main(void) { gl_FragColor=gl_TexCoord[0]; }\n");
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    glUseProgramObjectARB(passOn->handle);
    glUniform1fARB(glGetUniformLocationARB(passOn->handle, "scale"), 0.5f / anyShapeReach);
    glUniform1iARB(glGetUniformLocationARB(passOn->handle, "normals"), normals);
    oglFeedback fed(GL_3D_COLOR_TEXTURE);
    fed.capture(drawShape);
    glUseProgramObjectARB(program);
    std::vector<float> out;
    fed.triangles([&](const oglFeedbackCorner& c) { out.insert(out.end(), c.passed + 4, c.passed + 7); });
    return out;
}

// The shape's triangles as drawn, if they are those of its mesh; none otherwise.
void captureDrawn(const objectShape& shape, const shapeMesh& mesh, drawnShape& d) {
    d = drawnShape();
    if (!shape.draw) return;
    const std::vector<float> places = handedOver(shape.draw, false), normals = handedOver(shape.draw, true);
    if (places.size() != 3 * mesh.triangles.size() || normals.size() != places.size()) return;
    std::map<std::array<float, 6>, unsigned> welded;
    for (size_t c = 0; c < places.size(); c += 3) {
        const std::array<float, 6> v = {places[c], places[c + 1], places[c + 2], normals[c], normals[c + 1], normals[c + 2]};
        auto it = welded.emplace(v, unsigned(welded.size())).first;
        if (it->second == d.normals.size()) {
            d.vertices.insert(d.vertices.end(), v.begin(), v.end());
            const vec3d n(v[3], v[4], v[5]);
            d.normals.push_back(n.mag() > 0 ? n / n.mag() : n);
        }
        d.triangles.push_back(it->second);
    }
    for (size_t t = 0; t < d.triangles.size(); t += 3) {
        auto at = [&](size_t k) { const float* p = &d.vertices[6 * d.triangles[t + k]]; return vec3d(p[0], p[1], p[2]); };
        vec3d n = cross(at(1) - at(0), at(2) - at(0)) * (shape.clockwise ? -1.0 : 1.0);
        d.fronts.push_back(n.mag() > 0 ? n / n.mag() : n);
        d.corners.push_back(at(0));
    }
}

// The vertices a draw uses, `size` floats each, copied in the order it first uses them, and its
// indices renumbered to match: the GL then works on these vertices alone, not on every vertex
// from the lowest index it is given to the highest.
struct packedDraw {
    std::vector<float> vertices;
    std::vector<unsigned> indices;
    std::vector<unsigned> place;  // per vertex given: its place in `vertices`, or none

    void pack(const float* from, size_t count, int size, const std::vector<unsigned>& used) {
        const unsigned none = ~0u;
        place.resize(count, none);
        vertices.clear();
        indices.clear();
        for (unsigned v : used) {
            if (place[v] == none) {
                place[v] = unsigned(vertices.size() / size);
                vertices.insert(vertices.end(), from + size * v, from + size * (v + 1));
            }
            indices.push_back(place[v]);
        }
        for (unsigned v : used) place[v] = none;
    }
};

// Sets the stencil to count one volume: behind the visible surface, leaving it adds one and
// entering takes one away; in front of it, entering adds one and leaving takes one away.
void countFaces(bool depthFail) {
    if (depthFail) {
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_INCR_WRAP, GL_KEEP);
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_DECR_WRAP, GL_KEEP);
    } else {
        glStencilOpSeparate(GL_FRONT, GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        glStencilOpSeparate(GL_BACK, GL_KEEP, GL_KEEP, GL_DECR_WRAP);
    }
}

}  // namespace

// What the technique keeps from frame to frame, so that no frame allocates.
struct meshShadowVolumes::workings {
    const shapeMesh* mesh = nullptr;  // the shape `vertices` was made for
    bool encloses = false;            // whether it hides the light as a closed shape does
    shapeMesh solid;                  // its triangles, a closed shape's holes shut by fans
    std::vector<float> vertices;      // its welded vertices (a closed shape's pushed out), then the point at infinity away from the light
    std::vector<vec3d> corners;       // per triangle: its first corner
    std::vector<shapeMesh::use> byEdge;  // the uses of the edges, edge by edge
    std::vector<size_t> edgeStart;       // per edge: where its uses start in byEdge, then their end
    std::vector<unsigned> indices;    // one volume's triangles
    std::vector<signed char> turn;    // per triangle: 0 no cap, 1 a cap as wound, -1 one wound the other way
    std::vector<int> net;             // per edge: how many walls stand on it, and which way they face
    std::vector<std::vector<int> > swept;  // per object: its net as the last pass that drew the volumes found it
    std::vector<char> seen;           // per vertex: whether a triangle on it faces the eye
    std::vector<float> circle;        // a circle volume's vertices
    const objectShape* drawnFor = nullptr;  // the shape `drawn` was taken from
    drawnShape drawn;                       // its triangles as its drawing hands them to the GL
    std::vector<double> slant;              // per drawn vertex: its normal's cosine to the light
    std::vector<std::vector<unsigned> > toShade;  // per object: the drawn triangles the turned-away pass draws
    packedDraw packed;                      // the draw at hand, its vertices packed

    void showVolumes(const drawWorld& world, const meshVolumeSwitches& on);
    void countVolumes(const drawWorld& world, const meshVolumeSwitches& on);
    void drawVolumes(const drawWorld& world, const meshVolumeSwitches& on, counting how);
    void useMesh(const shapeMesh& shape);
    void pushOut();
    void closeBorders();
    void addTriangle(unsigned a, unsigned b, unsigned c);
    void meshVolume(const drawWorld& world, const drawObject& obj, const vec3d& l, const vec3d* eye);
    void seenFrom(const vec3d& eye);
    vec3d offTheSurface(const drawWorld& world) const;
    void slantsTo(const vec3d& l);
    void turnedTriangles(const vec3d& eye, std::vector<unsigned>& out);
    void darkenTurnedAway(const drawWorld& world);
    void drawTurned(const drawWorld& world);
    void volumeTriangles(const vec3d& l, bool allCaps);
    void circleVolume(const drawWorld& world, const drawObject& obj);
    void silhouetteEdges(const drawWorld& world, silhoutteConsumer& out);
};

// Draws, where no volume darkened the visible surface, the objects' points whose shading normal
// turns from the light, darkened as a counted pixel is: the smooth surface's own shadow, which
// the facets' volumes, edged by the facets, cannot follow. Only what faces outward: a shape's inside,
// seen through the near plane, is lit as its outside is and stays so.
void meshShadowVolumes::workings::darkenTurnedAway(const drawWorld& world) {
    static oglProgramObject* turnedP = nullptr;
    if (!turnedP)
        turnedP = oglProgramFromStrings(
            "/* Vertex program: as the lit scene's */\nuniform mat4 clipFmWorld;\nvarying vec3 normal, place;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n\tplace=world.xyz/world.w;\n\tnormal=normalize(gl_NormalMatrix*gl_Normal);\n}\n",
            "/* Fragment program: the points turned from the light, on the side the shape shows outward */\nvarying vec3 normal, place;\nuniform vec4 lightDir;\nuniform vec3 eye;\nvoid main(void) { \n\tvec3 facet=cross(dFdx(place),dFdy(place)); /* the facet's normal, turned toward the eye */\n\tif (dot(facet,eye-place)<0.0) facet=-facet;\n\tbool turned=dot(normal,facet)>0.0 && dot(normalize(normal),vec3(lightDir))<=0.0;\n\tgl_FragColor=vec4(0.0,0.0,0.0,turned ? 0.8 : 0.0); /* blended away elsewhere, so that hidden points are never shaded */\n}\n");
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    glPushAttrib(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT | GL_ENABLE_BIT | GL_POLYGON_BIT);
    glUseProgramObjectARB(turnedP->handle);
    glUniformMatrix4fvARB(glGetUniformLocationARB(turnedP->handle, "clipFmWorld"), 1, GL_FALSE,
                          world.projMat * world.viewMat);
    const float light[4] = {world.lightDir.x, world.lightDir.y, world.lightDir.z, 0.0f};
    glUniform4fvARB(glGetUniformLocationARB(turnedP->handle, "lightDir"), 1, light);
    const vec3d e = nearSpace(world).centre;
    glUniform3fARB(glGetUniformLocationARB(turnedP->handle, "eye"), float(e.x), float(e.y), float(e.z));
    glDepthFunc(GL_LEQUAL);
    // A point whose facet turns from the eye is thrown away anyway: the GL may drop its triangle.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(shapeOf(model_mode).clockwise ? GL_CW : GL_CCW);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_EQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    // Whole objects where the drawn triangles are not known, or not chosen this frame.
    if (drawn.triangles.empty() || toShade.size() != world.objects.size())
        world.drawObjects();
    else
        drawTurned(world);
    glPopAttrib();
    glUseProgramObjectARB(program);
}

// Each object's triangles that the counting pass chose for the turned-away pass, under the
// transform drawObject::draw draws it with.
void meshShadowVolumes::workings::drawTurned(const drawWorld& world) {
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    for (size_t i = 0; i < toShade.size(); i++) {
        glLoadMatrixf(world.modelMat);
        multObjectTransform(world.objects[i]);
        packed.pack(drawn.vertices.data(), drawn.normals.size(), 6, toShade[i]);
        glVertexPointer(3, GL_FLOAT, 6 * sizeof(float), packed.vertices.data());
        glNormalPointer(GL_FLOAT, 6 * sizeof(float), packed.vertices.data() + 3);
        glDrawElements(GL_TRIANGLES, GLsizei(packed.indices.size()), GL_UNSIGNED_INT, packed.indices.data());
    }
    glLoadIdentity();
    glPopClientAttrib();
}

meshShadowVolumes::meshShadowVolumes() : own(new workings) {}
// Defined here, where the workings it deletes are complete.
meshShadowVolumes::~meshShadowVolumes() {}

void meshShadowVolumes::draw(const drawWorld& world) {
    set_shadow_detail_names("Show shadow volumes", "Depth-pass counting", "Circle silhouettes");
    const meshVolumeSwitches on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    // The lit scene; its depth decides what the volumes contain.
    world.drawScene();
    end_pass("the lit scene");
    // The diagnostic view: the volumes themselves over the scene, nothing darkened.
    if (on.showVolumes) {
        own->showVolumes(world, on);
        end_pass("the volumes' faces in front of the scene in faint yellow");
        return;
    }
    // Count in the stencil buffer, per pixel, the volumes that hold the visible surface.
    own->countVolumes(world, on);
    end_stencil_pass("the volumes counted in the stencil buffer (counts as colours)");
    shadeCounted(world);
}

void meshShadowVolumes::shadeCounted(const drawWorld& world) {
    // Darken every counted pixel once, however many volumes contain it.
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    screenQuad(0.8);
    glDisable(GL_STENCIL_TEST);
    end_pass("darkened where the count is not zero");
    // Darken the surface where its shading turns from the light and no volume darkened it.
    own->darkenTurnedAway(world);
    end_pass("darkened where the surface turns from the light");
}

bool meshShadowVolumes::silhouettes(const drawWorld& world, silhoutteConsumer& out) {
    if (shadow_detail3) circleSilhouettes(world, out);
    else meshSilhouettes(world, out);
    return true;
}

void meshShadowVolumes::meshSilhouettes(const drawWorld& world, silhoutteConsumer& out) {
    own->silhouetteEdges(world, out);
}

void meshShadowVolumes::workings::showVolumes(const drawWorld& world, const meshVolumeSwitches& on) {
    // The volumes' faces in front of the scene, blended in faint yellow.
    glUseProgramObjectARB(0);
    glDepthMask(GL_FALSE);
    glColor4f(1.0f, 1.0f, 0.0f, 0.2f);
    drawVolumes(world, on, shown);
    glDepthMask(GL_TRUE);
}

void meshShadowVolumes::workings::countVolumes(const drawWorld& world, const meshVolumeSwitches& on) {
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
    drawVolumes(world, on, on.depthPass ? depthPass : depthFailWhereNeeded);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
}

void meshShadowVolumes::workings::drawVolumes(const drawWorld& world, const meshVolumeSwitches& on, counting how) {
    const vec3d L(world.lightDir.x, world.lightDir.y, world.lightDir.z);
    const eyeBall eye = nearSpace(world);
    // Taken before the arrays are set up: the shape's own drawing sets up and clears its own.
    const objectShape& type = shapeOf(model_mode);
    const shapeMesh* shape = on.circles ? nullptr : &type.mesh();
    toShade.clear();
    for (std::vector<int>& walls : swept) walls.clear();
    if (shape && shape->triangles.empty()) return;
    if (shape) useMesh(*shape);
    if (&type != drawnFor) captureDrawn(type, type.mesh(), drawn);
    drawnFor = &type;
    toShade.resize(world.objects.size());
    swept.resize(world.objects.size());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    for (size_t i = 0; i < world.objects.size(); i++) {
        const drawObject& obj = world.objects[i];
        // Depth-fail wherever the eye or the near plane may lie in the volume; elsewhere
        // depth-pass counts the same.
        const vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(obj.pos, 1.0f);
        const double reach = obj.size * (shape ? shape->radius : 1.0);
        const bool depthFail = how == depthFailWhereNeeded && mayTouch(eye, vec3d(c.x, c.y, c.z), reach, L);
        if (how != shown) countFaces(depthFail);
        const vec3d l = intoObject(world, obj, L), e = placeInObject(world, obj, eye.centre);
        slantsTo(l);
        indices.clear();
        if (shape) {
            meshVolume(world, obj, l, how == shown || depthFail ? nullptr : &e);
            swept[i] = net;
        } else {
            circleVolume(world, obj);
        }
        if (how != shown) turnedTriangles(e, toShade[i]);
        if (shape) {
            packed.pack(vertices.data(), vertices.size() / 4, 4, indices);
            glVertexPointer(4, GL_FLOAT, 0, packed.vertices.data());
            glDrawElements(GL_TRIANGLES, GLsizei(packed.indices.size()), GL_UNSIGNED_INT, packed.indices.data());
        } else {
            glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_INT, indices.data());
        }
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glLoadIdentity();
}

void meshShadowVolumes::workings::useMesh(const shapeMesh& shape) {
    if (mesh == &shape) return;
    mesh = &shape;
    vertices = shape.xyzw;
    solid = shape;
    encloses = enclosesSpace(shape);
    if (encloses) pushOut();
    if (encloses) closeBorders();
    vertices.insert(vertices.end(), {0.0f, 0.0f, 0.0f, 0.0f});
    // What each frame reads of the triangles and edges, laid out in the order it reads them.
    corners.clear();
    for (size_t t = 0; t < solid.normals.size(); t++) {
        const float* p = &solid.xyzw[4 * solid.triangles[3 * t]];
        corners.push_back(vec3d(p[0], p[1], p[2]));
    }
    byEdge = solid.uses;
    std::stable_sort(byEdge.begin(), byEdge.end(),
                     [](const shapeMesh::use& a, const shapeMesh::use& b) { return a.edge < b.edge; });
    edgeStart.assign(solid.edges.size() / 2 + 1, 0);
    for (const shapeMesh::use& u : byEdge) edgeStart[u.edge + 1]++;
    for (size_t e = 1; e < edgeStart.size(); e++) edgeStart[e] += edgeStart[e - 1];
}

// Each vertex of a closed shape moved out along the mean of its triangles' normals, weighed by
// their areas.
void meshShadowVolumes::workings::pushOut() {
    std::vector<vec3d> normal(mesh->vertices(), vec3d(0.0));
    for (size_t t = 0; t < mesh->normals.size(); t++)
        for (int k = 0; k < 3; k++) normal[mesh->triangles[3 * t + k]] += mesh->normals[t];
    for (size_t v = 0; v < normal.size(); v++) {
        const double m = normal[v].mag();
        if (!(m > 0)) continue;
        for (int k = 0; k < 3; k++) vertices[4 * v + k] += float(normal[v][k] / m) * inflation;
    }
}

// Shuts every hole of a closed shape, such as the teapot's spout tip, with a fan of triangles
// run round its border the other way, so that its volume is closed too: an open border would
// let the light through wherever its rim's walls stand on one side and not the other.
void meshShadowVolumes::workings::closeBorders() {
    net.assign(solid.edges.size() / 2, 0);
    for (const shapeMesh::use& u : solid.uses) net[u.edge] += u.sign;
    // Each border edge as the fan runs it, as often as the surface runs it unmatched.
    std::vector<std::vector<unsigned> > next(solid.vertices());
    for (size_t e = 0; e < net.size(); e++) {
        const unsigned lower = solid.edges[2 * e], upper = solid.edges[2 * e + 1];
        for (int k = net[e]; k > 0; k--) next[upper].push_back(lower);
        for (int k = net[e]; k < 0; k++) next[lower].push_back(upper);
    }
    // Every vertex starts as many border edges as it ends, so a walk along them comes back.
    std::vector<unsigned> loop;
    for (unsigned start = 0; start < next.size(); start++)
        while (!next[start].empty()) {
            loop.assign(1, start);
            for (unsigned v = start; !next[v].empty();) {
                v = next[v].back();
                next[loop.back()].pop_back();
                if (v == start) break;
                loop.push_back(v);
            }
            for (size_t i = 1; i + 1 < loop.size(); i++) addTriangle(loop[0], loop[i], loop[i + 1]);
        }
}

void meshShadowVolumes::workings::addTriangle(unsigned a, unsigned b, unsigned c) {
    const unsigned t = unsigned(solid.triangles.size() / 3);
    solid.triangles.insert(solid.triangles.end(), {a, b, c});
    auto at = [&](unsigned i) { const float* p = &solid.xyzw[4 * i]; return vec3d(p[0], p[1], p[2]); };
    solid.normals.push_back(cross(at(b) - at(a), at(c) - at(a)));
    const unsigned corners[4] = {a, b, c, a};
    for (int k = 0; k < 3; k++) {
        const unsigned from = corners[k], to = corners[k + 1];
        const unsigned lower = std::min(from, to), upper = std::max(from, to);
        unsigned e = 0;
        while (e < net.size() && !(solid.edges[2 * e] == lower && solid.edges[2 * e + 1] == upper)) e++;
        if (e == net.size()) {
            solid.edges.insert(solid.edges.end(), {lower, upper});
            net.push_back(0);
        }
        solid.uses.push_back({e, t, from < to ? 1 : -1});
    }
}

// The light's direction l and the eye, when given, in the shape's own coordinates. With the eye
// given, the volume is counted in front of the surface, and caps that cannot lie in front of it
// are left out.
void meshShadowVolumes::workings::meshVolume(const drawWorld& world, const drawObject& obj, const vec3d& l,
                                            const vec3d* eye) {
    if (eye && encloses) seenFrom(*eye);
    volumeTriangles(l, !eye || !encloses);
    float* far = &vertices[4 * mesh->vertices()];
    far[0] = float(-l.x), far[1] = float(-l.y), far[2] = float(-l.z);
    // Caps lie on the surfaces they start from; moved a hair off them, to the side away from the
    // light, they never fight with them, and no surface lies in its own volume: an open shape's
    // caps are moved along the light, a closed shape's are pushed out along its normals.
    loadObjectTransform(world, obj, offTheSurface(world));
}

// How far the volumes are moved along the light: an open shape's a hair away from it, off its own
// surface; a closed shape's, pushed out instead, not at all.
vec3d meshShadowVolumes::workings::offTheSurface(const drawWorld& world) const {
    const vec3d L(world.lightDir.x, world.lightDir.y, world.lightDir.z);
    return L * (encloses ? 0.0 : -startOffset);
}

// Marks the vertices of the triangles that face the eye: counted in front of the surface, a
// closed shape's cap on none of them lies behind the shape's near side, pushed out less than a
// facet's width past its outline, and counts nothing.
void meshShadowVolumes::workings::seenFrom(const vec3d& eye) {
    seen.assign(solid.vertices(), 0);
    for (size_t t = 0; t < solid.normals.size(); t++) {
        if (dot(solid.normals[t], eye - corners[t]) <= 0) continue;
        const unsigned* v = &solid.triangles[3 * t];
        seen[v[0]] = seen[v[1]] = seen[v[2]] = 1;
    }
}

// Each drawn vertex's cosine between its normal and the light.
void meshShadowVolumes::workings::slantsTo(const vec3d& l) {
    const vec3d u = l / l.mag();
    slant.resize(drawn.normals.size());
    for (size_t v = 0; v < slant.size(); v++) slant[v] = dot(drawn.normals[v], u);
}

// The drawn triangles the turned-away pass must draw: those that may face the eye, and whose
// shading may turn from the light somewhere inside; the GL would cull the others, or the shader
// would throw all their points away.
void meshShadowVolumes::workings::turnedTriangles(const vec3d& eye, std::vector<unsigned>& out) {
    out.clear();
    const size_t count = drawn.triangles.size() / 3;
    for (size_t t = 0; t < count; t++) {
        const unsigned* v = &drawn.triangles[3 * t];
        if (!(slant[v[0]] <= slantMargin || slant[v[1]] <= slantMargin || slant[v[2]] <= slantMargin)) continue;
        const vec3d toEye = eye - drawn.corners[t];
        if (dot(drawn.fronts[t], toEye) < -slantMargin * toEye.mag()) continue;
        out.push_back(v[0]);
        out.push_back(v[1]);
        out.push_back(v[2]);
    }
}

// The triangles of one volume: its near cap (the triangles that hide the light from what lies
// behind them, each wound to face the light) and a wall from every edge where those caps do not
// meet a neighbour of theirs, out to the point at infinity. Open surfaces hide the light with
// either side, so all their triangles are caps; a closed one hides it with its side that faces
// away, and there its walls stand on the silhouette edges.
void meshShadowVolumes::workings::volumeTriangles(const vec3d& l, bool allCaps) {
    const size_t count = solid.triangles.size() / 3;
    turn.assign(count, 0);
    for (size_t t = 0; t < count; t++) {
        const bool away = dot(solid.normals[t], l) < 0;
        turn[t] = away ? -1 : (encloses ? 0 : 1);
        const unsigned* v = &solid.triangles[3 * t];
        if (!turn[t] || !(allCaps || seen[v[0]] || seen[v[1]] || seen[v[2]])) continue;
        indices.push_back(v[0]);
        indices.push_back(turn[t] > 0 ? v[1] : v[2]);
        indices.push_back(turn[t] > 0 ? v[2] : v[1]);
    }
    // Where two caps run an edge in opposite directions their walls cancel; what is left of the
    // edge's count is how many walls stand on it, and which way they face.
    net.resize(solid.edges.size() / 2);
    const unsigned far = solid.vertices();
    for (size_t e = 0; e < net.size(); e++) {
        int n = 0;
        for (size_t k = edgeStart[e]; k < edgeStart[e + 1]; k++) n += byEdge[k].sign * turn[byEdge[k].triangle];
        net[e] = n;
        if (!n) continue;
        const unsigned a = solid.edges[2 * e], b = solid.edges[2 * e + 1];
        for (; n > 0; n--) indices.insert(indices.end(), {b, a, far});
        for (; n < 0; n++) indices.insert(indices.end(), {a, b, far});
    }
}

void meshShadowVolumes::workings::circleVolume(const drawWorld& world, const drawObject& obj) {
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

// The edges every object's walls stand on, as volumeTriangles finds them for its volume, each
// handed on as a loop of its two ends where meshVolume places them in the world.
void meshShadowVolumes::workings::silhouetteEdges(const drawWorld& world, silhoutteConsumer& out) {
    const shapeMesh& shape = shapeOf(model_mode).mesh();
    if (shape.triangles.empty()) return;
    useMesh(shape);
    const vec3d L(world.lightDir.x, world.lightDir.y, world.lightDir.z);
    const vec3d shift = offTheSurface(world);
    auto at = [&](const drawObject& obj, unsigned v) {
        const float* p = &vertices[4 * v];
        const vec3d w = placeInWorld(world, obj, vec3d(p[0], p[1], p[2]), shift);
        return vorn::Vector3dT<float>(float(w.x), float(w.y), float(w.z));
    };
    for (const drawObject& obj : world.objects) {
        indices.clear();
        volumeTriangles(intoObject(world, obj, L), true);
        for (size_t e = 0; e < net.size(); e++) {
            if (!net[e]) continue;
            out.silhoutte_first(at(obj, solid.edges[2 * e]));
            out.silhoutte_next(at(obj, solid.edges[2 * e + 1]));
        }
    }
}

void meshShadowVolumes::countInStencil(const drawWorld& world) {
    own->countVolumes(world, meshVolumeSwitches{false, false, false});
}

meshShadowVolumes::sweep meshShadowVolumes::counted(const drawWorld& world, size_t i) const {
    static const std::vector<int> none;
    return {own->vertices.data(), &own->solid.edges, i < own->swept.size() ? &own->swept[i] : &none,
            own->offTheSurface(world)};
}

vec3d meshShadowVolumes::sweep::inWorld(const drawWorld& world, const drawObject& obj, unsigned v) const {
    const float* p = &xyzw[4 * v];
    return placeInWorld(world, obj, vec3d(p[0], p[1], p[2]), shift);
}
