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
#include "shadows/lightmap.h"
#include "shadows/passes.h"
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

shadowMapParameters::shadowMapParameters(const vorn::Vector3dT<float>& lightDir_,
                                         const vorn::Vector3dT<float>& extent_, double ground) {
    texFmWorld = vorn::mat4();
    extent = extent_;
    w = h = lightMapSize(shadowmap_res);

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

shadowMapParameters fixedMapBox(const drawWorld& world) {
    return shadowMapParameters(world.lightDir, vorn::Vector3dT<float>(1.5f, 1.5f, 3.0f), world.ground);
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

// The detail switches, read once a frame.
struct mapSwitches {
    bool showMap;    // the depths over the scene as translucent stripes
    bool lightView;  // the light's own view instead of the scene
    bool mapCoords;  // the map coordinates as colours instead of the scene
};

lightTarget& sharedTarget(int w, int h) {
    static lightTarget t(true);
    t.reserve(w, h);
    return t;
}

// A map texture as the readback makes it for the recorded depth rectangle (16-bit depths),
// looked up past its edges as the farthest depth.
oglTexture* makeMapTexture(oglReadback& readback) {
    oglTexture* t = readback.makeTex();
    borderAtFarthest(*t);
    return t;
}

// Whether a matrix can go to GL at all: a light at the horizon leaves none of its box finite.
bool finite(const vorn::mat4& m) {
    for (int i = 0; i < 16; i++)
        if (!std::isfinite(m[i])) return false;
    return true;
}

vorn::mat4 lightClipFmWorld(const shadowMapParameters& params) { return clipFmMap() * params.texFmWorld; }

// Puts the light's view where an on-screen map would lie: the top-left w x h pixels of the
// window (clipped by the window when it is smaller).
void showLightSourceView(const shadowMapParameters& params) {
    {
        framebufferScope screen;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sharedTarget(params.w, params.h).fbo);
        int y = win_h - params.h;
        glBlitFramebuffer(0, 0, params.w, params.h, 0, y, params.w, y + params.h, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
    }
    oglCheck("after light-source view");
}

// The depths as numbers, fetched from the light's target, which the readback's rectangle refers
// to: the texture it draws into is unchanged since the light's pass.
const unsigned short* mapDepths(const drawWorld& world, const shadowMapParameters& params) {
    framebufferScope screen;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, sharedTarget(params.w, params.h).fbo);
    return static_cast<const unsigned short*>(world.readback->getData());
}

// The stripes' vertices, row after row: each vertex at the point the light saw through its
// texel, lifted clear of the ground. Kept between frames: the surface needs the same few
// megabytes every frame.
const std::vector<vorn::Vector3dT<float>>& stripeVertices(const shadowMapParameters& params,
                                                          const unsigned short* depths) {
    static std::vector<vorn::Vector3dT<float>> vertices;
    float dx = 2.0f * params.extent.x / params.w, dy = 2.0f * params.extent.y / params.h;
    vorn::Vector3dT<float> step = -params.top / 65535.0f;
    const int w = params.w;
    vertices.resize(size_t(params.h - 1) * 2 * (w - 1));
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
    return vertices;
}

// Lays the map over the scene as translucent stripes, one per texel row. The half million
// vertices go to the driver as one array, a strip of it per row, instead of one call each.
void drawDepthSurface(const drawWorld& world, const shadowMapParameters& params) {
    const int rows = params.h - 1, perRow = 2 * (params.w - 1);
    if (rows <= 0 || perRow <= 0) return;
    static_assert(sizeof(vorn::Vector3dT<float>) == 3 * sizeof(float), "vertices as packed triples");
    const std::vector<vorn::Vector3dT<float>>& vertices = stripeVertices(params, mapDepths(world, params));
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
    const mapSwitches on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};

    shadowMapParameters params = fixedMapBox(world);
    // The two diagnostic views show the light's box wherever it has a finite shape, the light
    // below the horizon included; only at the horizon itself is there nothing to show.
    const bool boxFinite = finite(params.texFmWorld) && finite(lightClipFmWorld(params));
    // Only the map coordinates as colours, to see where the light's box lies.
    if (on.mapCoords && boxFinite) {
        params.renderCoords(world);
        end_pass("the shadow-map coordinates as colours");
        return;
    }
    // What the light sees, shown as it is: purple objects in the window's corner.
    if (on.lightView && boxFinite) {
        makeShadowMap(world, params, tex);
        made_shadow_map(tex);
        end_target_pass("the depth seen from the light (near black, far white)", *tex);
        showLightSourceView(params);
        end_pass("the light's own view in the corner");
        return;
    }
    // A light at or below the horizon casts no shadow on the ground: as with the planar
    // techniques, the lit scene is drawn without shadows. Above that height the box stays within
    // about a thousand units of the scene, so the single-precision map coordinates stay accurate
    // to a fraction of a texel.
    if (on.mapCoords || !lightAboveHorizon(world.lightDir)) {
        world.drawScene();
        end_pass("the lit scene");
        return;
    }
    // What the light sees: the depth of the nearest object over every ground texel.
    makeShadowMap(world, params, tex);
    made_shadow_map(tex);
    end_target_pass("the depth seen from the light (near black, far white)", *tex);
    // The scene from the camera, lit only where the light saw it.
    drawWithShadows(world, params);
    end_pass("the scene lit only where the light saw it");
    // The map itself over the scene, where asked for.
    if (!on.showMap) return;
    drawDepthSurface(world, params);
    end_pass("the depth map over the scene as stripes");
}

void shadowMaps::makeShadowMap(const drawWorld& world, const shadowMapParameters& params, oglTexture*& tex) {
    static oglProgramObject* shP = nullptr;
    lightTarget& target = sharedTarget(params.w, params.h);

    // The map's rectangle, and its texture: a new one only when the size changed.
    world.readback->read(0, 0, params.w, params.h, oglReadback::depth);
    if (!tex || last_size != params.w) {
        last_size = params.w;
        delete tex;
        tex = makeMapTexture(*world.readback);
        target.forgetMaps();
    }

    {
        // The whole map is drawn even where the window's frame is scissored (the compare view
        // draws each of its parts so); the world's lighting program is bound again afterwards
        // for the lit ground of the next pass.
        lightPass pass(target, *tex, params.w, params.h);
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
    }
    oglCheck("after shadow map");
}

void shadowMaps::drawWithShadows(const drawWorld& world, const shadowMapParameters& params) {
    static oglProgramObject* camP = nullptr;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The ground lit by the program the world bound, as the comparison lights every point
    // outside the map's square: there the lookup meets the border, depth 1.0.
    world.drawGround();

    // Draw the scene from the camera, lit only where the point is no farther from the light
    // than the depth the light saw there: the ground again where the map's square lies over it
    // (one texel to spare for the linear filter), and the objects.
    if (!camP)
        camP = litByMapProgram(
            "/* Fragment program-- use shadow map to determine shadowed points */\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\nuniform sampler2DShadow shadowMap;\nvoid main(void) { \n\tfloat shadow=shadow2D(shadowMap,vec3(shadowCoords)).x;\n// usual per-pixel lighting\n\tvec3 N=normalize(normal);\n\tfloat dotNL=clamp(dot(N,vec3(lightDir)),0.0,1.0);\n\tgl_FragColor=color*(0.1+0.8*shadow*dotNL);\n\tgl_FragColor.a=1.0;\n}\n");
    // Pull every point 0.002 of the box's depth toward the light, so lit surfaces don't shadow
    // themselves at the map's own depth.
    vorn::mat4 texFmWorld = params.texFmWorld;
    texFmWorld[14] = float(double(texFmWorld[14]) - 0.002);
    useLitByMap(*camP, world, texFmWorld, *tex);
    oglTextureType(oglTexture_linear, GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE_ARB, GL_COMPARE_R_TO_TEXTURE_ARB);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC_ARB, GL_LEQUAL);
    drawWhereMapReaches(world, params.texFmWorld, 1.0f / float(params.w));
}

// Nothing of its own to free: see its declaration.
penumbraLimitMaps::~penumbraLimitMaps() {}
