// "Fitted Shadow Maps": the shadow map with the three remedies its faults call for. The light's
// box is fitted every frame to the objects' bounding spheres, so every shadow they cast lies in
// the map and no texel is spent where nothing casts one; the depths are pushed back by each
// surface's slope instead of one constant; and the comparison is filtered over a few texels.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/texture.h"
#include "scene/world.h"
#include "shadows/shadows.h"

using vec3 = vorn::Vector3dT<float>;

namespace {

// How far each "Type:" shape reaches from its centre, in units of the object's size: the sphere
// and the torus (0.5 + 0.2) as made, the plane's corners, the teapot's spout tip (1.775).
float boundingRadius(int type) {
    static const float radius[4] = {1.0f, 1.78f, 0.7f, 1.4143f};
    return (type >= 0 && type < 4) ? radius[type] : 1.0f;
}

// "High", "Med", "Low", as for the other two maps.
int mapSize(int res) {
    static const int sizes[3] = {512, 128, 32};
    return (res >= 0 && res < 3) ? sizes[res] : sizes[0];
}

// An extent along one light-space axis.
struct span {
    float lo = INFINITY, hi = -INFINITY;
    void add(float v, float r) {
        lo = std::min(lo, v - r);
        hi = std::max(hi, v + r);
    }
};

// The row of a matrix that takes the span [lo, hi] along the axis onto [0, 1].
void setRow(vorn::mat4& m, int row, vec3 axis, float lo, float hi) {
    axis *= 1.0f / (hi - lo);
    m(row, 0) = axis.x;
    m(row, 1) = axis.y;
    m(row, 2) = axis.z;
    m(row, 3) = -lo / (hi - lo);
}

// The world-to-map matrix of the box fitted to the objects: s and t across the light along two
// axes at right angles to it, r along it from the nearest object (0) to the farthest receiver
// (1), the ground under the box included. Map texels are spent only where an object can cast a
// shadow; a margin of two texels keeps the filter's taps inside the map.
vorn::mat4 fittedBox(const drawWorld& world, int size) {
    const vec3 L = world.lightDir;
    const vec3 up = std::fabs(L.y) < 0.99f ? vec3(0, 1, 0) : vec3(1, 0, 0);
    const vec3 u = cross(up, L) / length(cross(up, L)), v = cross(L, u);
    span su, sv, sr;
    for (const drawObject& o : world.objects) {
        vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(vec3(o.pos), 1.0f);
        vec3 centre(c.x, c.y, c.z);
        float r = float(o.size) * boundingRadius(model_mode);
        su.add(dot(centre, u), r);
        sv.add(dot(centre, v), r);
        sr.add(dot(centre, L), r);
    }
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
    setRow(m, 2, -L, -sr.hi, -sr.lo);  // r grows away from the light
    return m;
}

// The depth texture of the map, looked up past its edges as depth 1.0, so that a point outside
// it is lit: nothing was there to cast a shadow.
oglTexture* makeMapTexture(int size) {
    oglTexture* t = new oglTexture(nullptr, size, size, oglTexture_linear, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                                   GL_DEPTH_COMPONENT24, GL_CLAMP_TO_BORDER);
    static const float farthest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, farthest);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    oglCheck("after texture build");
    return t;
}

// A framebuffer object that draws depth only, into the map.
GLuint makeMapTarget(const oglTexture& map) {
    if (!GLEW_ARB_framebuffer_object && !GLEW_VERSION_3_0)
        oglExit("fitted shadow map target", "no framebuffer objects (GL_ARB_framebuffer_object)");
    GLint oldDraw = 0, oldRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map.handle, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        oglExit("fitted shadow map target", "framebuffer incomplete");
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    oglCheck("after fitted shadow map target");
    return fbo;
}

// B takes the unit box onto the clip cube, so the stored depth is the map coordinate r.
vorn::mat4 clipFmMap() {
    vorn::mat4 B;
    B[0] = B[5] = B[10] = 2.0f;
    B[12] = B[13] = B[14] = -1.0f;
    B[15] = 1.0f;
    return B;
}

// The depth offset of the light pass: a surface's depth is pushed away from the light by
// kSlopeFactor times its depth slope across a texel, plus kUnits steps of the depth buffer.
// Chosen by the --quality figures (see the README): less lets acne through at "Low", more lets
// the light leak under the objects' contacts.
constexpr float kSlopeFactor = 1.5f;
constexpr float kUnits = 1.0f;

// Draws the objects' depths from the light into the map.
void renderMap(const drawWorld& world, GLuint fbo, int size, const vorn::mat4& texFmWorld) {
    static oglProgramObject* depthP = nullptr;
    const GLhandleARB lighting = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    GLint oldDraw = 0, oldRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glViewport(0, 0, size, size);
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (!shadow_detail2) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(kSlopeFactor, kUnits);
    }
    if (!depthP)
        depthP = oglProgramFromStrings(
            "/* Vertex program: depth from the light */\nuniform mat4 clipFmWorld;\nvoid main(void) {\n\tgl_Position=clipFmWorld*(gl_ModelViewMatrix*gl_Vertex);\n}\n",
            "/* Fragment program: depth only */\nvoid main(void) { gl_FragColor=vec4(1.0); }\n");
    glUseProgramObjectARB(depthP->handle);
    vorn::mat4 clipFmWorld = clipFmMap() * texFmWorld;
    glUniformMatrix4fvARB(glGetUniformLocationARB(depthP->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    world.drawObjects();
    glUseProgramObjectARB(lighting);
    glPopAttrib();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    oglCheck("after fitted shadow map");
}

// Draws the scene from the camera, each point lit by the share of the map's filtered
// comparisons that find it no farther from the light than what the light saw there.
void drawLitByMap(const drawWorld& world, const oglTexture& map, int size, const vorn::mat4& texFmWorld) {
    static oglProgramObject* camP = nullptr;
    if (!camP)
        camP = oglProgramFromStrings(
            "/* Vertex program */\nuniform mat4 clipFmWorld, texFmWorld;\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n\tshadowCoords = texFmWorld*world;\n\tcolor=gl_Color;\n\tnormal=normalize(gl_NormalMatrix*gl_Normal);\n}\n",
            "/* Fragment program-- filtered shadow map lookups */\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\nuniform sampler2DShadow shadowMap;\nuniform float texel; /* half a texel, or 0 for one lookup */\nvoid main(void) { \n\tvec3 c=vec3(shadowCoords);\n\tfloat shadow=0.25*(shadow2D(shadowMap,c+vec3(-texel,-texel,0.0)).x+shadow2D(shadowMap,c+vec3(texel,-texel,0.0)).x\n\t\t+shadow2D(shadowMap,c+vec3(-texel,texel,0.0)).x+shadow2D(shadowMap,c+vec3(texel,texel,0.0)).x);\n\tvec3 N=normalize(normal);\n\tfloat dotNL=clamp(dot(N,vec3(lightDir)),0.0,1.0);\n\tgl_FragColor=color*(0.1+0.8*shadow*dotNL);\n\tgl_FragColor.a=1.0;\n}\n");
    glUseProgramObjectARB(camP->handle);
    vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
    glUniformMatrix4fvARB(glGetUniformLocationARB(camP->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    glUniformMatrix4fvARB(glGetUniformLocationARB(camP->handle, "texFmWorld"), 1, GL_FALSE, texFmWorld);
    vorn::Vector4dT<float> light(world.lightDir, 0.0f);
    glUniform4fvARB(glGetUniformLocationARB(camP->handle, "lightDir"), 1, light);
    glUniform1iARB(glGetUniformLocationARB(camP->handle, "shadowMap"), 0);
    // Four bilinear comparisons half a texel apart weigh the 3 x 3 texels around the point; with
    // "No filtering" one comparison of the nearest texel decides.
    const bool filtered = !shadow_detail3;
    glUniform1fARB(glGetUniformLocationARB(camP->handle, "texel"), filtered ? 0.5f / float(size) : 0.0f);
    glBindTexture(GL_TEXTURE_2D, map.handle);
    oglTextureType(filtered ? oglTexture_linear : oglTexture_nearest, GL_TEXTURE_2D);
    // The ground again where the box meets it: elsewhere it stays lit.
    drawGroundUnderMap(world, texFmWorld, 1.0f / float(size));
    world.drawObjects();
    glUseProgramObjectARB(0);
}

}  // namespace

fittedShadowMaps::fittedShadowMaps() : tex(nullptr), fbo(0), last_size(0) {}

fittedShadowMaps::~fittedShadowMaps() {
    if (fbo) glDeleteFramebuffers(1, &fbo);
    delete tex;
}

void fittedShadowMaps::draw(const drawWorld& world) {
    set_shadow_detail_names("Use the fixed box", "No slope bias", "No filtering");
    // A light at or below the horizon casts no shadow on the ground: the lit scene alone.
    if (!lightAboveHorizon(world.lightDir) || world.objects.empty()) {
        world.drawScene();
        return;
    }
    // The light's box: fitted to the objects, or the fixed one over the ground square that
    // "Shadow Maps" uses.
    const int size = mapSize(shadowmap_res);
    const vorn::mat4 texFmWorld =
        shadow_detail1 ? shadowMapParameters(world.lightDir, vec3(1.5f, 1.5f, 3.0f), world.ground).texFmWorld
                       : fittedBox(world, size);
    // The map and its target, made again only when the resolution changed.
    if (!tex || last_size != size) {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        delete tex;
        tex = makeMapTexture(size);
        fbo = makeMapTarget(*tex);
        last_size = size;
    }
    // What the light sees: the depth of the nearest object over every texel.
    renderMap(world, fbo, size, texFmWorld);
    made_shadow_map(tex);
    // The ground lit everywhere, then the parts of the scene the map can shadow, lit by the
    // filtered comparisons with it.
    world.drawGround();
    drawLitByMap(world, *tex, size, texFmWorld);
}
