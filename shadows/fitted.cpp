// "Fitted Shadow Maps": the shadow map with the three remedies its faults call for. The light's
// box is fitted every frame to the objects' bounding spheres, so every shadow they cast lies in
// the map and no texel is spent where nothing casts one; the depths are pushed back by each
// surface's slope instead of one constant, and each lookup is moved out along the surface's
// normal; and the comparison is filtered over a few texels.
#include <GL/glew.h>

#include <string>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/texture.h"
#include "scene/world.h"
#include "shadows/lightmap.h"
#include "shadows/shadows.h"

using vec3 = vorn::Vector3dT<float>;

namespace {

// The detail switches, read once a frame.
struct fittedSwitches {
    bool fixedBox;     // the fixed box over the ground square instead of the fitted one
    bool noSlopeBias;  // no depth offset in the light's pass, nor normal offset at the lookup
    bool noFiltering;  // one comparison with the nearest texel
};

// The depth offset of the light pass: a surface's depth is pushed away from the light by
// kSlopeFactor times its depth slope across a texel, plus kUnits steps of the depth buffer.
// Chosen by the --quality figures (see the README): less lets acne through at "Low", more lets
// the light leak under the objects' contacts.
constexpr float kSlopeFactor = 1.5f;
constexpr float kUnits = 1.0f;

// Draws the objects' depths from the light into the map, pushed back by their slopes unless
// asked not to.
void renderMap(const drawWorld& world, lightTarget& target, const oglTexture& map, int size,
               const vorn::mat4& texFmWorld, bool slopeBias) {
    static oglProgramObject* depthP = nullptr;
    {
        lightPass pass(target, map, size, size, GL_POLYGON_BIT | GL_ENABLE_BIT);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (slopeBias) {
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
    }
    oglCheck("after fitted shadow map");
}

// Draws the scene from the camera, each point lit by the share of the map's filtered
// comparisons that find it no farther from the light than what the light saw there, the point
// looked up first moved out along its normal unless asked not to.
void drawLitByMap(const drawWorld& world, const oglTexture& map, int size, const vorn::mat4& texFmWorld,
                  bool filtered, bool normalOffset) {
    static oglProgramObject* camP = nullptr;
    if (!camP)
        camP = litByMapProgram((std::string(
            "/* Fragment program-- filtered shadow map lookups, moved out along the normal */\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\nuniform mat4 texFmWorld;\nuniform sampler2DShadow shadowMap;\nuniform float texel; /* half a texel, or 0 for one lookup */\n")
            + kOffsetLookupText + "void main(void) { \n\tvec3 N=normalize(normal);\n\tfloat NL=dot(N,vec3(lightDir));\n\tvec3 c=offsetLookup(N,NL);\n\tfloat shadow=0.25*(shadow2D(shadowMap,c+vec3(-texel,-texel,0.0)).x+shadow2D(shadowMap,c+vec3(texel,-texel,0.0)).x\n\t\t+shadow2D(shadowMap,c+vec3(-texel,texel,0.0)).x+shadow2D(shadowMap,c+vec3(texel,texel,0.0)).x);\n\tfloat dotNL=clamp(NL,0.0,1.0);\n\tgl_FragColor=color*(0.1+0.8*shadow*dotNL);\n\tgl_FragColor.a=1.0;\n}\n").c_str());
    useLitByMap(*camP, world, texFmWorld, map);
    // Four bilinear comparisons half a texel apart weigh the 3 x 3 texels around the point; with
    // "No filtering" one comparison of the nearest texel decides.
    glUniform1fARB(glGetUniformLocationARB(camP->handle, "texel"), filtered ? 0.5f / float(size) : 0.0f);
    oglTextureType(filtered ? oglTexture_linear : oglTexture_nearest, GL_TEXTURE_2D);
    setNormalOffset(*camP, texFmWorld, size, normalOffset);
    // The ground again where the box meets it: elsewhere it stays lit.
    drawWhereMapReaches(world, texFmWorld, 1.0f / float(size));
}

}  // namespace

fittedShadowMaps::fittedShadowMaps() : tex(nullptr), target(false), last_size(0) {}

fittedShadowMaps::~fittedShadowMaps() {
    target.release();
    delete tex;
}

void fittedShadowMaps::draw(const drawWorld& world) {
    set_shadow_detail_names("Use the fixed box", "No slope bias", "No filtering");
    const fittedSwitches on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    // A light at or below the horizon casts no shadow on the ground: the lit scene alone.
    if (drewSceneWithoutMap(world)) return;
    // The light's box: fitted to the objects, or the fixed one over the ground square that
    // "Shadow Maps" uses.
    const int size = lightMapSize(shadowmap_res);
    const vorn::mat4 texFmWorld =
        on.fixedBox ? shadowMapParameters(world.lightDir, vec3(1.5f, 1.5f, 3.0f), world.ground).texFmWorld
                    : fittedBox(world, size);
    // The map, made again only when the resolution changed.
    keepDepthMap(tex, last_size, size, target);
    // What the light sees: the depth of the nearest object over every texel.
    renderMap(world, target, *tex, size, texFmWorld, !on.noSlopeBias);
    made_shadow_map(tex);
    // The ground lit everywhere, then the parts of the scene the map can shadow, lit by the
    // filtered comparisons with it from points moved out along their normals.
    world.drawGround();
    drawLitByMap(world, *tex, size, texFmWorld, !on.noFiltering, !on.noSlopeBias);
}
