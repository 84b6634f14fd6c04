// The light map's pieces that "Shadow Maps", "Penumbra Limit Maps", "Fitted Shadow Maps" and the
// soft maps share: sizes, textures, the target and the scope of its pass, the pass's matrix, the
// lit program's common half and the lookups' normal offset.
#include "shadows/lightmap.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "glutil/program.h"
#include "glutil/texture.h"
#include "demo/settings.h"
#include "scene/object.h"
#include "scene/world.h"
#include "shadows/shadows.h"

// Turns the light's view into a texture and lights the camera's view by it. The caller picks a
// world-to-map matrix, from fittedBox or its own, and draws the casters into the map inside a
// lightPass, which binds the framebuffer of a lightTarget. It then calls useLitByMap,
// setNormalOffset and drawWhereMapReaches, in that order, because the uniforms go to the program
// bound first. Both halves must use the same matrix, or the stored depths and the looked-up ones
// do not compare.
static_assert(std::is_same<GLuint, unsigned int>::value, "GL names kept as unsigned int");
static_assert(std::is_same<GLhandleARB, unsigned int>::value, "program handles kept as unsigned int");

// A res outside the list gets the largest map, 512.
int lightMapSize(int res) {
    static const int sizes[3] = {512, 128, 32};
    return (res >= 0 && res < 3) ? sizes[res] : sizes[0];
}

// Each axis goes from [0, 1] to [-1, 1] as 2x - 1, so 0.25 lands on -0.5. The entries not set here
// rely on mat4 starting as zero.
vorn::mat4 clipFmMap() {
    vorn::mat4 B;
    B[0] = B[5] = B[10] = 2.0f;
    B[12] = B[13] = B[14] = -1.0f;
    B[15] = 1.0f;
    return B;
}

// Row i of the matrix measures coordinate i: its length is one over the world distance between
// the planes where that coordinate is 0 and 1.
vorn::Vector3dT<float> mapTexelWorldSize(const vorn::mat4& texFmWorld, int size) {
    float across[3];
    for (int i = 0; i < 3; i++) {
        const vorn::Vector3dT<float> row(texFmWorld(i, 0), texFmWorld(i, 1), texFmWorld(i, 2));
        across[i] = 1.0f / length(row);
    }
    // The first two are per texel, the third is the whole depth of the box. A row of length 0.25
    // spans 4 units, which at size 512 is about 0.0078 a texel.
    return vorn::Vector3dT<float>(across[0] / float(size), across[1] / float(size), across[2]);
}

// Lookups beside the map read the farthest depth, so nothing there counts as shadowed. The texture
// stays bound on return, and makeDepthMap relies on that to set its comparison parameters.
void borderAtFarthest(const oglTexture& map) {
    static const float farthest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glBindTexture(GL_TEXTURE_2D, map.handle);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, farthest);
    oglCheck("after texture build");
}

oglTexture* makeDepthMap(int size) {
    oglTexture* t = new oglTexture(nullptr, size, size, oglTexture_linear, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                                   GL_DEPTH_COMPONENT24, GL_CLAMP_TO_BORDER);
    borderAtFarthest(*t);
    // With comparison on, a lookup returns whether r is at most the stored depth, and not the
    // depth itself.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    return t;
}

void keepDepthMap(oglTexture*& map, int& madeFor, int size, lightTarget& target) {
    if (map && madeFor == size) return;
    delete map;
    map = makeDepthMap(size);
    // GL may give a new texture the name of a deleted one. Without this, attachDepth could take
    // the new map for the one already attached and skip it.
    target.forgetMaps();
    madeFor = size;
}

oglTexture* makeMomentMap(int size) {
    oglTexture* t = new oglTexture(nullptr, size, size, oglTexture_linear, GL_RG, GL_FLOAT, GL_RG32F,
                                   GL_CLAMP_TO_BORDER);
    borderAtFarthest(*t);
    return t;
}

void lightTarget::reserve(int w_, int h_) {
    // Without a colour buffer the framebuffer has no size of its own and serves every map; with
    // one, it is remade as soon as either dimension falls short.
    if (fbo && (!colourBuffer || (w >= w_ && h >= h_))) return;
    if (!GLEW_ARB_framebuffer_object && !GLEW_VERSION_3_0)
        oglExit("shadow map target", "no framebuffer objects (GL_ARB_framebuffer_object)");
    // Released before the scope below records the bindings, so that the scope cannot record, and
    // later rebind, the name of a framebuffer deleted here.
    release();
    framebufferScope bound;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (colourBuffer) {
        w = w_;
        h = h_;
        GLint oldRenderbuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(oldRenderbuffer));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    } else {
        // Depth only, until a colour map is attached.
        glDrawBuffer(GL_NONE);
        // A draw or read buffer naming an absent colour attachment can make the framebuffer
        // incomplete.
        glReadBuffer(GL_NONE);
    }
    oglCheck("after shadow map target");
}

// The framebuffer bound must be complete to be drawn into.
static void checkComplete() {
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        oglExit("shadow map target", "framebuffer incomplete");
}

// Acts on whichever framebuffer is bound, so the target's own must be bound first, as lightPass
// does.
void lightTarget::attachDepth(const oglTexture& map) {
    if (depthTex == map.handle) return;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.handle, 0);
    depthTex = map.handle;
    checkComplete();
}

void lightTarget::attachColour(const oglTexture& map) {
    if (colourTex == map.handle) return;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, map.handle, 0);
    // Undoes the GL_NONE that reserve sets on a depth-only target; the framebuffer object keeps
    // this setting.
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    colourTex = map.handle;
    checkComplete();
}

void lightTarget::release() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    if (colour) glDeleteRenderbuffers(1, &colour);
    fbo = colour = 0;
    w = h = 0;
    forgetMaps();
}

framebufferScope::framebufferScope() : draw(0), read(0) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
}

framebufferScope::~framebufferScope() {
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
}

lightPass::lightPass(lightTarget& target, const oglTexture& depth, int w, int h, unsigned int alsoSaved)
    : program(glGetHandleARB(GL_PROGRAM_OBJECT_ARB)) {
    // Comes before the bind because reserve may replace target.fbo.
    target.reserve(w, h);
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | alsoSaved);
    // A scissor left from the window would clip both the clear and the drawing in the map; the pop
    // in the destructor brings it back.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    target.attachDepth(depth);
    glViewport(0, 0, w, h);
}

lightPass::~lightPass() {
    // glPushAttrib does not save the bound program, so it is put back by hand.
    glUseProgramObjectARB(program);
    glPopAttrib();
}

oglProgramObject* litByMapProgram(const char* fragmentProgram) {
    return oglProgramFromStrings(
        "/* Vertex program */\nuniform mat4 clipFmWorld, texFmWorld;\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n\tshadowCoords = texFmWorld*world;\n\tcolor=gl_Color;\n\tnormal=normalize(gl_NormalMatrix*gl_Normal);\n}\n",
        fragmentProgram);
}

// The sampler reads unit 0, so that unit must be the active one when the map is bound here.
void useLitByMap(const oglProgramObject& program, const drawWorld& world, const vorn::mat4& texFmWorld,
                 const oglTexture& map) {
    glUseProgramObjectARB(program.handle);
    vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
    glUniformMatrix4fvARB(glGetUniformLocationARB(program.handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    glUniformMatrix4fvARB(glGetUniformLocationARB(program.handle, "texFmWorld"), 1, GL_FALSE, texFmWorld);
    vorn::Vector4dT<float> light(world.lightDir, 0.0f);
    glUniform4fvARB(glGetUniformLocationARB(program.handle, "lightDir"), 1, light);
    glUniform1iARB(glGetUniformLocationARB(program.handle, "shadowMap"), 0);
    glBindTexture(GL_TEXTURE_2D, map.handle);
}

const char* const kOffsetLookupText =
    "uniform vec2 normalOffset; /* world distance along N: facing the light, grazing it */\nvec3 offsetLookup(vec3 N, float NL) {\n\tfloat d=mix(normalOffset.x,normalOffset.y,sqrt(max(1.0-NL*NL,0.0)));\n\treturn vec3(shadowCoords)+vec3(texFmWorld*vec4(d*N,0.0));\n}\n";

// Needs the program already bound. Switched off, both distances are 0 and the lookup stays at the
// point itself.
void setNormalOffset(const oglProgramObject& program, const vorn::mat4& texFmWorld, int size, bool on) {
    const vorn::Vector3dT<float> texelInWorld = mapTexelWorldSize(texFmWorld, size);
    const float texelWidth = on ? std::max(texelInWorld.x, texelInWorld.y) : 0.0f;
    glUniform2fARB(glGetUniformLocationARB(program.handle, "normalOffset"), kNormalOffsetFacing * texelWidth,
                   kNormalOffsetGrazing * texelWidth);
}

void drawWhereMapReaches(const drawWorld& world, const vorn::mat4& texFmWorld, float margin) {
    drawGroundUnderMap(world, texFmWorld, margin);
    world.drawObjects();
    glUseProgramObjectARB(0);
}

namespace {

using vec3 = vorn::Vector3dT<float>;

// An extent along one light-space axis.
struct span {
    // Starts inside out, so the first add sets both ends.
    float lo = INFINITY, hi = -INFINITY;
    void add(float v, float r) {
        lo = std::min(lo, v - r);
        hi = std::max(hi, v + r);
    }
};

// The row of a matrix that takes the span [lo, hi] along the axis onto [0, 1].
void setRow(vorn::mat4& m, int row, vec3 axis, float lo, float hi) {
    // Needs hi > lo. For [-2, 6] the axis is scaled by 0.125 and the offset is 0.25, which takes
    // -2 to 0 and 6 to 1.
    axis *= 1.0f / (hi - lo);
    m(row, 0) = axis.x;
    m(row, 1) = axis.y;
    m(row, 2) = axis.z;
    m(row, 3) = -lo / (hi - lo);
}

}  // namespace

// Needs at least one object and a light off the horizon, since an empty span stays infinite and
// the ground depths divide by L.z; drewSceneWithoutMap turns away both cases.
vorn::mat4 fittedBox(const drawWorld& world, int size, float grow) {
    const vec3 L = world.lightDir;
    // Near the y axis the cross product with y would shrink towards zero, so x takes over.
    const vec3 up = std::fabs(L.y) < 0.99f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    const vec3 u = cross(up, L) / length(cross(up, L)), v = cross(L, u);
    span su, sv, sr;
    for (const drawObject& o : world.objects) {
        vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(vec3(o.pos), 1.0f);
        vec3 centre(c.x, c.y, c.z);
        // The radius is not passed through modelMat, so the box holds the objects only while that
        // matrix does not enlarge them.
        float r = float(o.size) * shapeOf(model_mode).reach;
        su.add(dot(centre, u), r + grow);
        sv.add(dot(centre, v), r + grow);
        // grow widens the box across the light only, not along it.
        sr.add(dot(centre, L), r);
    }
    // Leaves almost two texels free on each side: a width of 4 at size 512 gains about 0.0156 at
    // either end.
    const float margin = 2.0f / float(size);
    const float du = (su.hi - su.lo) * margin, dv = (sv.hi - sv.lo) * margin;
    su.add(0.5f * (su.lo + su.hi), 0.5f * (su.hi - su.lo) + du);
    sv.add(0.5f * (sv.lo + sv.hi), 0.5f * (sv.hi - sv.lo) + dv);
    // The ground at the box's four side edges: along L a point at (a, b) across meets the ground
    // at depth (ground - a u.z - b v.z) / L.z.
    for (float a : {su.lo, su.hi})
        for (float b : {sv.lo, sv.hi}) sr.add((float(world.ground) - a * u.z - b * v.z) / L.z, 0.0f);
    vorn::mat4 m = vorn::mat4::identity();
    setRow(m, 0, u, su.lo, su.hi);
    setRow(m, 1, v, sv.lo, sv.hi);
    // Negating the axis swaps and negates the ends: with sr from -1 to 3, a point at 3 gets r = 0
    // and one at -1 gets r = 1. The ground depths added above keep r within [0, 1] for the ground
    // inside the box's sides.
    setRow(m, 2, -L, -sr.hi, -sr.lo);  // r grows away from the light
    return m;
}

