// "Shadow Maps" and "Penumbra Limit Maps": the objects' depth seen from the light along a slanted
// box over the ground, copied into a depth texture and compared per pixel while the scene is
// drawn from the camera. Also the light projection itself and its coordinates view.
#include <GL/glew.h>

#include <cmath>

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
// the size of the window. One target serves both techniques and every resolution: it only ever
// grows to the largest map asked for.
namespace {

struct lightTarget {
    GLuint fbo = 0, colour = 0, depth = 0;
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
        glDeleteRenderbuffers(1, &t.depth);
    }
    t.w = w;
    t.h = h;
    GLint oldRenderbuffer = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &oldRenderbuffer);
    glGenRenderbuffers(1, &t.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, t.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &t.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t.depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, GLuint(oldRenderbuffer));

    GLint oldDraw = 0, oldRead = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &oldDraw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &oldRead);
    glGenFramebuffers(1, &t.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(oldDraw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(oldRead));
    if (status != GL_FRAMEBUFFER_COMPLETE) oglExit("shadow map target", "framebuffer incomplete");
    oglCheck("after shadow map target");
    return t;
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

shadowMaps::shadowMaps() : tex(nullptr), last_size(0) {}

shadowMaps::~shadowMaps() { delete tex; }

void shadowMaps::draw(const drawWorld& world) {
    set_shadow_detail_names("Show shadow map", "Show light-source view", "Show shadow-map coordinates");

    // With the light at the horizon the box along it has no finite shape: there is no map to
    // make or show, and, as with the planar techniques, the lit scene is drawn without shadows.
    // Above that height the box stays within about a thousand units of the scene, so the
    // single-precision map coordinates stay accurate to a fraction of a texel.
    if (!lightAboveHorizon(world.lightDir)) {
        world.drawScene();
        return;
    }

    shadowMapParameters params(world.lightDir, vorn::Vector3dT<float>(1.5f, 1.5f, 3.0f), world.ground);
    // Only the map coordinates as colours, to see where the light's box lies.
    if (shadow_detail3) {
        params.renderCoords(world);
        return;
    }
    // What the light sees: the depth of the nearest object over every ground texel.
    makeShadowMap(world, params, tex);
    // The scene from the camera, lit only where the light saw it (or the light's view itself).
    if (!shadow_detail2)
        drawWithShadows(world, params);
    else
        showLightSourceView(params);
}

void shadowMaps::makeShadowMap(const drawWorld& world, const shadowMapParameters& params, oglTexture*& tex) {
    static oglProgramObject* shP = nullptr;
    lightTarget& target = lightTargetFor(params.w, params.h);
    framebufferBinding screen;

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, params.w, params.h);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Render the objects' depth from the light: B takes the unit box onto the clip cube, so the
    // stored depth is exactly the map coordinate r. The ground receives shadows but casts none.
    if (!shP)
        shP = oglProgramFromStrings(
            "/* Vertex program */\nuniform mat4 clipFmWorld;\nvoid main(void) { \n\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*world; \n}\n",
            "/* Fragment program-- all we need is depth; might as well draw purple objects! */\nvoid main(void) { gl_FragColor=vec4(1.0,0.0,1.0,1.0);}\n");
    glUseProgramObjectARB(shP->handle);
    vorn::mat4 B;
    B[0] = B[5] = B[10] = 2.0f;
    B[12] = B[13] = B[14] = -1.0f;
    B[15] = 1.0f;
    vorn::mat4 clipFmWorld = B * params.texFmWorld;
    glUniformMatrix4fvARB(glGetUniformLocationARB(shP->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    world.drawObjects();
    glUseProgramObjectARB(0);

    // Copy the depths into the texture on the card; a new texture only when the size changed.
    world.readback->read(0, 0, params.w, params.h, oglReadback::depth);
    if (tex && last_size == params.w) {
        world.readback->readTex(tex);
    } else {
        last_size = params.w;
        delete tex;
        tex = world.readback->makeTex();
        world.readback->readTex(tex);
    }

    screen.restore();
    glPopAttrib();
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

    // Draw the scene from the camera, lit only where the point is no farther from the light
    // than the depth the light saw there.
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
    world.drawScene();
    glUseProgramObjectARB(0);

    if (!depths) return;

    // Lay the map over the scene as translucent stripes, one per texel row, each vertex at the
    // point the light saw through that texel, lifted clear of the ground.
    float dx = 2.0f * params.extent.x / params.w, dy = 2.0f * params.extent.y / params.h;
    vorn::Vector3dT<float> step = -params.top / 65535.0f;
    const int w = params.w;
    for (int j = params.h - 2; j >= 0; j--) {
        glColor4f(1.0f, (j & 1) ? 1.0f : 0.7f, 0.0f, 0.5f);
        glBegin(GL_TRIANGLE_STRIP);
        vorn::Vector3dT<float> a = params.origin + vorn::Vector3dT<float>(0.5f * dx, (j + 0.5f) * dy, 0.002f);
        vorn::Vector3dT<float> b = params.origin + vorn::Vector3dT<float>(0.5f * dx, (j + 1.5f) * dy, 0.002f);
        for (int i = 0; i < w - 1; i++) {
            glVertex3fv(a + step * float(depths[j * w + i]));
            glVertex3fv(b + step * float(depths[(j + 1) * w + i]));
            a.x += dx;
            b.x += dx;
        }
        glEnd();
    }
}

penumbraLimitMaps::~penumbraLimitMaps() {}
