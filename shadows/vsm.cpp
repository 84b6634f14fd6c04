// "Variance Shadow Maps" (Donnelly and Lauritzen, I3D 2006): the map keeps, over the fitted
// box, the mean depth and the mean squared depth of every texel, which can be blurred like any
// picture. Where the blur straddles a caster's edge the two moments describe a spread of depths,
// and Chebyshev's bound on that spread gives the lit share of a point behind it: a penumbra as
// wide as the blur, one width everywhere, since the blur knows nothing of the distance behind
// the caster. Where casters overlap, the bound is loose and light leaks through; the usual
// remedy cuts the faintest light off.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/texture.h"
#include "scene/object.h"
#include "scene/world.h"
#include "shadows/lightmap.h"
#include "shadows/passes.h"
#include "shadows/shadows.h"

using vec3 = vorn::Vector3dT<float>;

namespace {

// The detail switches, read once a frame.
struct vsmSwitches {
    bool noBleedingReduction;  // Chebyshev's bound as it is, light leaking where casters overlap
    bool noBlur;               // the moments as drawn, looked up through the bilinear filter only
    bool showMoments;          // the scene painted with the moments its lookups read
};

// The bleeding reduction: a bound at or below this share counts as no light, the rest is
// stretched over [0, 1]. The leaks where casters overlap are mostly fainter than this.
constexpr float kBleedingReduction = 0.2f;
// The least spread of depths a lookup assumes (in map depths squared): keeps surfaces facing
// the light from shadowing themselves through the rounding of the two moments.
constexpr float kMinVariance = 2e-6f;
// The blur's widest reach either side of a texel: a penumbra wider than this many texels is
// drawn on a coarser map, which it hides the loss of detail of, so that the blur costs about the
// same at every size of the light.
constexpr int kBlurReach = 8;
// The coarsest map a wide light's penumbra takes.
constexpr int kCoarsestMap = 32;

// How far behind its caster a shadow typically falls, along the light: the objects' centres'
// mean height above the ground, over lightDir.z.
float typicalDistanceBehind(const drawWorld& world) {
    float sum = 0.0f;
    for (const drawObject& o : world.objects) {
        const vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(vec3(o.pos), 1.0f);
        sum += std::max(0.0f, c.z - float(world.ground)) / world.lightDir.z;
    }
    return sum / float(world.objects.size());
}

// The penumbra's width across the light there, in world units: the light's disc of angular
// radius light_size seen past a caster's edge from that distance.
float penumbraWidth(const drawWorld& world) {
    const float radians = std::max(0.0f, light_size) * float(M_PI / 180.0);
    return 2.0f * typicalDistanceBehind(world) * std::tan(radians);
}

// The blur's reach either side of a texel, so that its 2 r + 1 texels are as wide as the
// penumbra: at least one, the 3 x 3 texels that "Fitted Shadow Maps" filters over, which soften
// a point light's edge by as much; at most 64, the blur program's longest loop, which only a
// light wider than the coarsest map could ask for.
int blurRadius(float penumbra, const vorn::mat4& texFmWorld, int size) {
    const vec3 texel = mapTexelWorldSize(texFmWorld, size);
    const float across = 0.5f * (texel.x + texel.y);
    return std::clamp(int(std::lround(0.5f * (penumbra / across - 1.0f))), 1, 64);
}

// The map of a frame: its side, its box and the blur's reach in its texels.
struct mapFit {
    int side;
    vorn::mat4 texFmWorld;
    int radius;
};

// The fitted box, widened by half a penumbra so that the blur finds a shadow's whole edge inside
// the map, at the side "Resolution:" gives; halved while the blur would reach farther than
// kBlurReach texels, unless the map stays unblurred.
mapFit fitMap(const drawWorld& world, int size, bool blurred) {
    const float penumbra = penumbraWidth(world);
    mapFit fit;
    for (fit.side = size;; fit.side /= 2) {
        fit.texFmWorld = fittedBox(world, fit.side, 0.5f * penumbra);
        fit.radius = blurRadius(penumbra, fit.texFmWorld, fit.side);
        if (!blurred || fit.radius <= kBlurReach || fit.side / 2 < kCoarsestMap) return fit;
    }
}

// Draws the depth r and r squared of the nearest surface over every texel, the ground's
// included: behind a caster's edge the blur then mixes the caster's depth with the receiver's
// own, for which Chebyshev's bound is the share of the texels that do not cover it. The square
// gains the spread of depths the surface's slope puts inside one texel.
void renderMoments(const drawWorld& world, lightTarget& target, const oglTexture& depth, const oglTexture& moments,
                   int size, const vorn::mat4& texFmWorld) {
    static oglProgramObject* momentsP = nullptr;
    {
        lightPass pass(target, depth, size, size, GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
        target.attachColour(moments);
        glDisable(GL_BLEND);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (!momentsP)
            momentsP = oglProgramFromStrings(
            "/* Vertex program: depth from the light */\nuniform mat4 clipFmWorld;\nvoid main(void) {\n\tgl_Position=clipFmWorld*(gl_ModelViewMatrix*gl_Vertex);\n}\n",
            "/* Fragment program: depth and depth squared */\nvoid main(void) {\n\tfloat z=gl_FragCoord.z;\n\tfloat dx=dFdx(z), dy=dFdy(z);\n\tgl_FragColor=vec4(z, z*z+0.25*(dx*dx+dy*dy), 0.0, 1.0);\n}\n");
        glUseProgramObjectARB(momentsP->handle);
        vorn::mat4 clipFmWorld = clipFmMap() * texFmWorld;
        glUniformMatrix4fvARB(glGetUniformLocationARB(momentsP->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
        world.drawGround();
        world.drawObjects();
    }
    oglCheck("after variance shadow map");
}

// One pass of the separable box blur: `from` averaged over 2 radius + 1 texels along `step`
// (one texel across s or t) into `to`. Each bilinear lookup halfway between two texels reads
// both, so the pass takes radius + 1 lookups.
void blurPass(lightTarget& target, const oglTexture& depth, const oglTexture& from, const oglTexture& to, int size,
              int radius, float stepS, float stepT) {
    static oglProgramObject* blurP = nullptr;
    lightPass pass(target, depth, size, size, GL_ENABLE_BIT);
    target.attachColour(to);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    if (!blurP)
        blurP = oglProgramFromStrings(
            "/* Vertex program: the whole map */\nvoid main(void) { gl_Position=gl_Vertex; }\n",
            "/* Fragment program: box blur along one axis */\nuniform sampler2D moments;\nuniform vec2 texel; /* one texel along the axis */\nuniform float size;\nuniform int radius;\nvoid main(void) {\n\tvec2 c=gl_FragCoord.xy/size;\n\tvec4 sum=texture2D(moments,c);\n\tfor (int i=1; i<=64; i+=2) {\n\t\tif (i>radius) break;\n\t\tfloat pair=i<radius ? 2.0 : 1.0;\n\t\tfloat at=i<radius ? float(i)+0.5 : float(i);\n\t\tsum+=pair*(texture2D(moments,c+at*texel)+texture2D(moments,c-at*texel));\n\t}\n\tgl_FragColor=sum/float(2*radius+1);\n}\n");
    glUseProgramObjectARB(blurP->handle);
    glUniform1iARB(glGetUniformLocationARB(blurP->handle, "moments"), 0);
    glUniform2fARB(glGetUniformLocationARB(blurP->handle, "texel"), stepS, stepT);
    glUniform1fARB(glGetUniformLocationARB(blurP->handle, "size"), float(size));
    glUniform1iARB(glGetUniformLocationARB(blurP->handle, "radius"), radius);
    glBindTexture(GL_TEXTURE_2D, from.handle);
    drawClipSquare();
}

// Draws the scene from the camera, each point lit by Chebyshev's bound on the share of the
// blurred texels around it that lie no nearer the light than it does; or, for "Show moments",
// painted with the mean depth there in red and the depths' spread (ten times the standard
// deviation) in green, which lights up wherever the blur straddles two depths.
void drawLitByMoments(const drawWorld& world, const oglTexture& moments, const vorn::mat4& texFmWorld, int size,
                      const vsmSwitches& on) {
    static oglProgramObject* litP = nullptr;
    static oglProgramObject* showP = nullptr;
    if (!litP)
        litP = litByMapProgram(
            "/* Fragment program-- Chebyshev's bound on the blurred moments */\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\nuniform sampler2D shadowMap;\nuniform float minVariance;\nuniform float bleeding; /* a bound at or below this is dark; 0 for none */\nvoid main(void) { \n\tvec2 m=texture2D(shadowMap,shadowCoords.xy).xy;\n\tfloat t=min(shadowCoords.z,1.0), d=t-m.x;\n\tfloat variance=max(m.y-m.x*m.x,minVariance);\n\tfloat pMax=variance/(variance+d*d);\n\tfloat shadow=d<=0.0 ? 1.0 : clamp((pMax-bleeding)/(1.0-bleeding),0.0,1.0);\n\tvec3 N=normalize(normal);\n\tfloat dotNL=clamp(dot(N,vec3(lightDir)),0.0,1.0);\n\tgl_FragColor=color*(0.1+0.8*shadow*dotNL);\n\tgl_FragColor.a=1.0;\n}\n");
    if (!showP)
        showP = litByMapProgram(
            "/* Fragment program-- the blurred moments as colours */\nvarying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\nuniform sampler2D shadowMap;\nvoid main(void) { \n\tvec2 m=texture2D(shadowMap,shadowCoords.xy).xy;\n\tfloat deviation=sqrt(max(m.y-m.x*m.x,0.0));\n\tgl_FragColor=vec4(m.x,clamp(10.0*deviation,0.0,1.0),0.0,1.0);\n}\n");
    const oglProgramObject& program = on.showMoments ? *showP : *litP;
    useLitByMap(program, world, texFmWorld, moments);
    if (!on.showMoments) {
        glUniform1fARB(glGetUniformLocationARB(program.handle, "minVariance"), kMinVariance);
        glUniform1fARB(glGetUniformLocationARB(program.handle, "bleeding"),
                       on.noBleedingReduction ? 0.0f : kBleedingReduction);
    }
    // The ground again where the box meets it: elsewhere it stays lit (or, for the moments'
    // view, as the lit scene).
    drawWhereMapReaches(world, texFmWorld, 1.0f / float(size));
}

}  // namespace

varianceShadowMaps::varianceShadowMaps()
    : depth(nullptr), moments(nullptr), halfway(nullptr), target(false), last_size(0) {}

varianceShadowMaps::~varianceShadowMaps() {
    target.release();
    delete depth;
    delete moments;
    delete halfway;
}

// The box of the frame's fit, at the side the blur leaves it, "No blur" read as the frame reads it.
bool varianceShadowMaps::fittedMapBox(const drawWorld& world, vorn::mat4& texFmWorld) const {
    texFmWorld = fitMap(world, lightMapSize(shadowmap_res), shadow_detail2 == 0).texFmWorld;
    return true;
}

void varianceShadowMaps::draw(const drawWorld& world) {
    set_shadow_detail_names("No bleeding reduction", "No blur", "Show moments");
    const vsmSwitches on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    // A light at or below the horizon casts no shadow on the ground: the lit scene alone.
    if (drewSceneWithoutMap(world)) return;
    // The map's box and side, and the blur as wide as the penumbra in its texels.
    const mapFit fit = fitMap(world, lightMapSize(shadowmap_res), !on.noBlur);
    const int size = fit.side;
    // The maps, made again only when their side changed.
    if (!moments || last_size != size) {
        for (oglTexture* map : {depth, moments, halfway}) delete map;
        depth = makeDepthMap(size);
        moments = makeMomentMap(size);
        halfway = makeMomentMap(size);
        target.forgetMaps();
        last_size = size;
    }
    // What the light sees: the depth of the nearest surface and its square over every texel.
    renderMoments(world, target, *depth, *moments, size, fit.texFmWorld);
    made_shadow_map(depth);
    end_target_pass("the depths (red) and their squares (green) seen from the light", *moments);
    // The moments averaged over a square as wide as the penumbra: across s, then across t.
    if (!on.noBlur) {
        blurPass(target, *depth, *moments, *halfway, size, fit.radius, 1.0f / float(size), 0.0f);
        end_target_pass("the moments blurred across s", *halfway);
        blurPass(target, *depth, *halfway, *moments, size, fit.radius, 0.0f, 1.0f / float(size));
        end_target_pass("the moments blurred across t", *moments);
    }
    // The ground lit everywhere, then the parts of the scene the map can shadow, lit by the bound.
    world.drawGround();
    end_pass("the ground lit everywhere");
    drawLitByMoments(world, *moments, fit.texFmWorld, size, on);
    end_pass(on.showMoments ? "the blurred moments the scene reads, as colours"
                            : "the scene in the light's box lit by Chebyshev's bound");
}
