// "Shadow Maps" and "Penumbra Limit Maps": the objects' depth seen from the light along a slanted
// box over the ground, copied into a depth texture and compared per pixel while the scene is
// drawn from the camera. Also the light projection itself and its coordinates view.
#include <GL/glew.h>

#include <cmath>
#include <vector>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "glutil/texture.h"
#include "scene/world.h"
#include "shadows/shadows.h"

vorn::mat4 makeMatrix(vorn::Vector3dT<float> origin, vorn::Vector3dT<float> corner,
                      vorn::Vector3dT<float> xDir, vorn::Vector3dT<float> yDir,
                      vorn::Vector3dT<float> zDir) {
    vorn::mat4 m = vorn::mat4::identity();
    vorn::Vector3dT<float> d = corner - origin;

    // Each row measures the displacement along one edge only (it is the normal of the other two
    // edges), scaled so that the far corner lands on 1.
    auto edgeRow = [&d](vorn::Vector3dT<float> n) {
        n = n / length(n);
        n *= 1.0f / dot(n, d);
        return n;
    };
    const vorn::Vector3dT<float> rows[3] = {edgeRow(cross(yDir, zDir)), edgeRow(cross(zDir, xDir)),
                                            edgeRow(cross(xDir, yDir))};
    for (int i = 0; i < 3; i++) {
        const vorn::Vector3dT<float>& n = rows[i];
        m(i, 0) = n.x;
        m(i, 1) = n.y;
        m(i, 2) = n.z;
        m(i, 3) = -dot(n, origin);
    }
    return m;
}

// "High", "Med", "Low"; any other value gets the start value's size.
static int mapSize(int res) {
    static const int sizes[3] = {512, 128, 32};
    return (res >= 0 && res < 3) ? sizes[res] : sizes[0];
}

shadowMapParameters::shadowMapParameters(const vorn::Vector3dT<float>& lightDir_,
                                         const vorn::Vector3dT<float>& extent_, double ground) {
    texFmWorld = vorn::mat4();
    extent = extent_;
    w = h = mapSize(shadowmap_res);

    vorn::Vector3dT<float> q = lightDir_ * (1.0f / lightDir_.z);
    top = q * extent.z;
    float g = float(ground);
    origin = vorn::Vector3dT<float>(top.x - extent.x, top.y - extent.y, top.z + g);
    corner = vorn::Vector3dT<float>(extent.x, extent.y, g);
    xAxis = vorn::Vector3dT<float>(1, 0, 0);
    yAxis = vorn::Vector3dT<float>(0, 1, 0);
    lightDir = lightDir_;
    texFmWorld = makeMatrix(origin, corner, xAxis, yAxis, lightDir);
}

void shadowMapParameters::renderCoords(const drawWorld& world) {
    static oglProgramObject* p = nullptr;
    if (!p)
        p = oglProgramFromStrings(
            "/* Vertex program */\nuniform mat4 clipFmWorld, texFmWorld;\nvarying vec4 shadowCoords;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n\tshadowCoords=texFmWorld*world; \n}\n",
            "/* Fragment program */\nvarying vec4 shadowCoords;\nvoid main(void) { gl_FragColor=fract(shadowCoords); gl_FragColor.a=1.0;}\n");
    glUseProgramObjectARB(p->handle);
    vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
    glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "texFmWorld"), 1, GL_FALSE, texFmWorld);
    world.drawScene();
    glUseProgramObjectARB(0);
}

// The light's view is drawn off-screen, so every texel of the map has a defined depth whatever
// the size of the window. One target serves both techniques and every resolution: its colour
// only ever grows to the largest map asked for, and its depth is the map texture itself, so the
// light's depths land in the texture as they are drawn, with no copy and no format conversion.
namespace {

struct lightTarget {
    GLuint fbo = 0, colour = 0;
    GLuint depthTex = 0;  // the map texture attached for depth
    int w = 0, h = 0;
};

lightTarget& lightTargetFor(int w, int h) {
    static lightTarget t;
    if (t.fbo && t.w >= w && t.h >= h) return t;
    if (!GLEW_ARB_framebuffer_object && !GLEW_VERSION_3_0)
        oglExit("shadow map target", "no framebuffer objects (GL_ARB_framebuffer_object)");
    if (t.fbo) {
        glDeleteFramebuffers(1, &t.fbo);
        glDeleteRenderbuffers(1, &t.colour);
    }
    t.w = w;
    t.h = h;
    t.depthTex = 0;
    GLint oldRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
    glGenRenderbuffers(1, &t.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, t.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(oldRenderbuffer));

    GLint oldDraw = 0, oldRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    oglCheck("after shadow map target");
    return t;
}

// Binds the target for drawing the light's view into the given map texture.
void bindLightTarget(lightTarget& t, const oglTexture* map) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    if (t.depthTex == map->handle) return;
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, map->handle, 0);
    t.depthTex = map->handle;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        oglExit("shadow map target", "framebuffer incomplete");
}

// A map texture as the readback makes it for the recorded depth rectangle, looked up past its
// edges as depth 1.0: a point outside the map's square is then no farther than anything the
// light saw there, and so lit. Clamped to its edge instead, the texture would repeat whatever
// covers its outermost texels outward across the ground.
oglTexture* makeMapTexture(oglReadback& readback) {
    oglTexture* t = readback.makeTex();
    static const float farthest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, farthest);
    oglCheck("after texture build");
    return t;
}

// Whether a matrix can go to GL at all: a light at the horizon leaves none of its box finite.
bool finite(const vorn::mat4& m) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// B takes the unit box onto the clip cube, so the stored depth is exactly the map coordinate r.
vorn::mat4 lightClipFmWorld(const shadowMapParameters& params) {
    vorn::mat4 B;
    B[0] = B[5] = B[10] = 2.0f;
    B[12] = B[13] = B[14] = -1.0f;
    B[15] = 1.0f;
    return B * params.texFmWorld;
}

// The framebuffers bound when a technique is entered: the window's, or whatever a tool draws
// into instead.
struct framebufferBinding {
    GLint draw = 0, read = 0;
    framebufferBinding() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    }
    void restore() const {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
    }
};

// Puts the light's view where an on-screen map would lie: the top-left w x h pixels of the
// window (clipped by the window when it is smaller).
void showLightSourceView(const shadowMapParameters& params) {
    lightTarget& target = lightTargetFor(params.w, params.h);
    framebufferBinding screen;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, target.fbo);
    int y = win_h - params.h;
    glBlitFramebuffer(0, 0, params.w, params.h, 0, y, params.w, y + params.h, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    screen.restore();
    oglCheck("after light-source view");
}

}  // namespace

// The map the last frame made, for a view of it beside the scene.
static const oglTexture* madeMap = nullptr;

const oglTexture* take_shadow_map() {
    const oglTexture* map = madeMap;
    madeMap = nullptr;
    return map;
}

void made_shadow_map(const oglTexture* map) { madeMap = map; }

shadowMaps::shadowMaps() : tex(nullptr), last_size(0) {}

shadowMaps::~shadowMaps() { delete tex; }

void shadowMaps::draw(const drawWorld& world) {
    set_shadow_detail_names("Show shadow map", "Show light-source view", "Show shadow-map coordinates");

    shadowMapParameters params(world.lightDir, vorn::Vector3dT<float>(1.5f, 1.5f, 3.0f), world.ground);
    // The two diagnostic views show the light's box wherever it has a finite shape, the light
    // below the horizon included; only at the horizon itself is there nothing to show.
    const bool boxFinite = finite(params.texFmWorld) && finite(lightClipFmWorld(params));
    // Only the map coordinates as colours, to see where the light's box lies.
    if (shadow_detail3 && boxFinite) {
        params.renderCoords(world);
        return;
    }
    // What the light sees, shown as it is: purple objects in the window's corner.
    if (shadow_detail2 && boxFinite) {
        makeShadowMap(world, params, tex);
        made_shadow_map(tex);
        showLightSourceView(params);
        return;
    }
    // A light at or below the horizon casts no shadow on the ground: as with the planar
    // techniques, the lit scene is drawn without shadows. Above that height the box stays within
    // about a thousand units of the scene, so the single-precision map coordinates stay accurate
    // to a fraction of a texel.
    if (shadow_detail3 || !lightAboveHorizon(world.lightDir)) {
        world.drawScene();
        return;
    }
    // What the light sees: the depth of the nearest object over every ground texel.
    makeShadowMap(world, params, tex);
    made_shadow_map(tex);
    // The scene from the camera, lit only where the light saw it.
    drawWithShadows(world, params);
}

void shadowMaps::makeShadowMap(const drawWorld& world, const shadowMapParameters& params, oglTexture*& tex) {
    static oglProgramObject* shP = nullptr;
    // The world's lighting program, bound again at the end for the lit ground of the next pass.
    const GLhandleARB lighting = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    lightTarget& target = lightTargetFor(params.w, params.h);
    framebufferBinding screen;

    // The map's rectangle, and its texture: a new one only when the size changed.
    world.readback->read(0, 0, params.w, params.h, oglReadback::depth);
    if (!tex || last_size != params.w) {
        last_size = params.w;
        delete tex;
        tex = makeMapTexture(*world.readback);
        // GL may hand out a deleted texture's name again: attach by the new object, not the name.
        target.depthTex = 0;
    }

    // The viewport and the scissor are all that this pass changes and leaves to be put back (the
    // framebuffer binding aside); saving only them spares the driver a save and restore of its
    // whole state. The whole map is drawn even where the window's frame is scissored (the
    // compare view draws each of its parts so).
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT);
    glDisable(GL_SCISSOR_TEST);
    bindLightTarget(target, tex);
    glViewport(0, 0, params.w, params.h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Render the objects' depth from the light straight into the map texture. The ground
    // receives shadows but casts none.
    if (!shP)
        shP = oglProgramFromStrings(
            "/* Vertex program */\nuniform mat4 clipFmWorld;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n}\n",
            "/* Fragment program-- all we need is depth; might as well draw purple objects! */\nvoid main(void) { gl_FragColor=vec4(1.0,0.0,1.0,1.0);}\n");
    glUseProgramObjectARB(shP->handle);
    vorn::mat4 clipFmWorld = lightClipFmWorld(params);
    glUniformMatrix4fvARB(glGetUniformLocationARB(shP->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    world.drawObjects();
    glUseProgramObjectARB(lighting);

    screen.restore();
    glPopAttrib();
    oglCheck("after shadow map");
}

void shadowMaps::drawWithShadows(const drawWorld& world, const shadowMapParameters& params) {
    static oglProgramObject* camP = nullptr;

    // The depths as numbers, for the depth surface; fetched from the light's target, which the
    // readback's rectangle refers to.
    const unsigned short* depths = nullptr;
    if (shadow_detail1) {
        framebufferBinding screen;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, lightTargetFor(params.w, params.h).fbo);
        depths = static_cast<const unsigned short*>(world.readback->getData());
        screen.restore();
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The ground lit by the program the world bound, as the comparison lights every point
    // outside the map's square: there the lookup meets the border, depth 1.0.
    world.drawGround();

    // Draw the scene from the camera, lit only where the point is no farther from the light
    // than the depth the light saw there: the ground again where the map's square lies over it
    // (one texel to spare for the linear filter), and the objects.
    if (!camP)
        camP = oglProgramFromStrings(
            "/* Vertex program */\nuniform mat4 clipFmWorld, texFmWorld;\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n\tshadowCoords = texFmWorld*world;\n\tcolor=gl_Color;\n\tnormal=normalize(gl_NormalMatrix*gl_Normal);\n}\n",
            "/* Fragment program-- use shadow map to determine shadowed points */\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\nuniform sampler2DShadow shadowMap;\nvoid main(void) { \n\tfloat shadow=shadow2D(shadowMap,vec3(shadowCoords)).x;\n// usual per-pixel lighting\n\tvec3 N=normalize(normal);\n\tfloat dotNL=clamp(dot(N,vec3(lightDir)),0.0,1.0);\n\tgl_FragColor=color*(0.1+0.8*shadow*dotNL);\n\tgl_FragColor.a=1.0;\n}\n");
    glUseProgramObjectARB(camP->handle);
    vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
    glUniformMatrix4fvARB(glGetUniformLocationARB(camP->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    vorn::Vector4dT<float> light(world.lightDir, 0.0f);
    glUniform4fvARB(glGetUniformLocationARB(camP->handle, "lightDir"), 1, light);
    // Pull every point 0.002 of the box's depth toward the light, so lit surfaces don't shadow
    // themselves at the map's own depth.
    vorn::mat4 texFmWorld = params.texFmWorld;
    texFmWorld[14] = float(double(texFmWorld[14]) - 0.002);
    glUniformMatrix4fvARB(glGetUniformLocationARB(camP->handle, "texFmWorld"), 1, GL_FALSE, texFmWorld);
    glUniform1iARB(glGetUniformLocationARB(camP->handle, "shadowMap"), 0);

    glBindTexture(GL_TEXTURE_2D, tex->handle);
    oglTextureType(oglTexture_linear, GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
    drawGroundUnderMap(world, params.texFmWorld, 1.0f / float(params.w));
    world.drawObjects();
    glUseProgramObjectARB(0);

    if (!depths) return;

    // Lay the map over the scene as translucent stripes, one per texel row, each vertex at the
    // point the light saw through that texel, lifted clear of the ground. The half million
    // vertices go to the driver as one array, a strip of it per row, instead of one call each.
    float dx = 2.0f * params.extent.x / params.w, dy = 2.0f * params.extent.y / params.h;
    vorn::Vector3dT<float> step = -params.top / 65535.0f;
    const int w = params.w, rows = params.h - 1, perRow = 2 * (w - 1);
    if (rows <= 0 || perRow <= 0) return;
    // Kept between frames: the surface needs the same few megabytes every frame.
    static std::vector<vorn::Vector3dT<float>> vertices;
    static_assert(sizeof(vorn::Vector3dT<float>) == 3 * sizeof(float), "vertices as packed triples");
    vertices.resize(size_t(rows) * perRow);
    vorn::Vector3dT<float>* v = vertices.data();
    for (int j = params.h - 2; j >= 0; j--) {
        vorn::Vector3dT<float> a = params.origin + vorn::Vector3dT<float>(0.5f * dx, (j + 0.5f) * dy, 0.002f);
        vorn::Vector3dT<float> b = params.origin + vorn::Vector3dT<float>(0.5f * dx, (j + 1.5f) * dy, 0.002f);
        for (int i = 0; i < w - 1; i++) {
            *v++ = a + step * float(depths[j * w + i]);
            *v++ = b + step * float(depths[(j + 1) * w + i]);
            a.x += dx;
            b.x += dx;
        }
    }
    GLint arrayBuffer = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &arrayBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(vorn::Vector3dT<float>), vertices.data());
    for (int k = 0; k < rows; k++) {
        int j = params.h - 2 - k;
        glColor4f(1.0f, (j & 1) ? 1.0f : 0.7f, 0.0f, 0.5f);
        glDrawArrays(GL_TRIANGLE_STRIP, k * perRow, perRow);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(arrayBuffer));
}

penumbraLimitMaps::~penumbraLimitMaps() {}
