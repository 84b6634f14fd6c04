// "Soft Shadow Maps (PCSS)": percentage-closer soft shadows over the fitted map of "Fitted Shadow
// Maps". A light of angular radius theta casts a penumbra that widens with the distance behind
// the caster, 2 d tan(theta) wide. Each pixel searches the part of the map the light's disc covers
// from it for blockers, takes their mean depth as the caster's, and filters the map's comparisons
// over a disc of the penumbra's width, with taps turned per pixel so that their pattern does not
// band. Each point is looked up where it lies on the smooth surface that the mesh's vertex normals
// describe, as a viewer takes a ball's edge of shadow to fall: on a coarse ball the facet's point
// lies inside it by enough to move the edge by pixels. At size 0 (or with "Fixed filter size")
// the fitted map's own small filter decides, from the facet's point as "Fitted Shadow Maps" does.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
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
struct pcssSwitches {
    bool fixedFilter;   // the fitted map's small filter at every distance behind the caster
    bool showWidth;     // paint the penumbra's estimated width instead of the scene
    bool unrotated;     // one tap pattern at every pixel
};

// The depth offset of the light pass, as "Fitted Shadow Maps" chose it by its figures: a
// surface's depth is pushed away from the light by this many times its slope across a texel,
// plus this many steps of the depth buffer.
constexpr float kSlopeBiasFactor = 1.5f;
constexpr float kSlopeBiasUnits = 1.0f;

// The soft comparisons' depth allowance, in texels' world length: the tangent plane each tap's
// depth is taken from is the smooth surface's, and a facet lies up to this far behind it.
constexpr float kFacetBiasTexels = 0.5f;

// The taps of the blocker search and of the filter, each reading the nearest texel: a bilinear
// comparison costs the GL four of those, and 24 nearest ones spread over the penumbra's width
// draw it within a few tenths of a point of 24 bilinear ones (by the --quality figures).
const char* const kTapCounts = "#define SEARCH 16\n#define FILTER 24\n";

// The box the map covers: fitted to the objects, widened across the light by the widest
// penumbra any of them can cast (tan theta times the box's whole depth), so that no penumbra
// and no blocker search runs past the map's border. A point light (tanTheta 0) gets the fitted
// box itself.
vorn::mat4 softBox(const drawWorld& world, int size, float tanTheta) {
    if (tanTheta <= 0.0f) return fittedBox(world, size);
    const float depth = mapTexelWorldSize(fittedBox(world, size), size).z;
    return fittedBox(world, size, tanTheta * depth);
}

// Draws the objects' depths from the light into the map, each pushed back by its slope.
void drawDepths(const drawWorld& world, lightTarget& target, const oglTexture& map, int size,
                const vorn::mat4& texFmWorld) {
    static oglProgramObject* depthOnly = nullptr;
    if (!depthOnly)
        depthOnly = oglProgramFromStrings(
            "/* Vertex program: the depth of the map's box */\nuniform mat4 clipFmWorld;\nvoid main(void) {\n"
            "\tgl_Position=clipFmWorld*(gl_ModelViewMatrix*gl_Vertex);\n}\n",
            "/* Fragment program: no colour */\nvoid main(void) { gl_FragColor=vec4(1.0); }\n");
    lightPass pass(target, map, size, size, GL_POLYGON_BIT | GL_ENABLE_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(kSlopeBiasFactor, kSlopeBiasUnits);
    glUseProgramObjectARB(depthOnly->handle);
    const vorn::mat4 clipFmWorld = clipFmMap() * texFmWorld;
    glUniformMatrix4fvARB(glGetUniformLocationARB(depthOnly->handle, "clipFmWorld"), 1, GL_FALSE, clipFmWorld);
    world.drawObjects();
}

// The lit-by-map fragment program: its declarations, the fitted map's lookup moved out along the
// normal (kOffsetLookupText), and its main; after "#define SOFT 1" the soft one, after
// "#define SOFT 0" the fitted map's own filter (a program apart, since the GL may run both sides
// of a branch). The receiver's tangent plane (from its normal, in map coordinates) gives each tap
// the depth the receiver has there, so that a wide filter on a slope does not find the
// receiver's own surface in front of it.
const char* const kSoftDeclarations =
    "/* Fragment program-- percentage-closer soft shadows */\n"
    "varying vec4 shadowCoords, color;\nvarying vec3 normal;\nuniform vec4 lightDir;\n"
    "uniform mat4 texFmWorld;\n"
    "uniform mat3 mapNormalFmWorld; /* a world normal as the normal of the map's r over s, t */\n"
    "uniform sampler2DShadow shadowMap;\nuniform sampler2D rawDepths; /* the same map, not compared */\n"
    "uniform float texel; /* half a texel */\n"
    "uniform vec2 mapPerWorld; /* map units per world unit across s and t */\n"
    "uniform float worldDepth; /* the world length of r from 0 to 1 */\n"
    "uniform float tanTheta; /* the light's angular radius */\n"
    "uniform float turned; /* 1.0: each pixel turns the taps its own way */\n"
    "uniform float facetBias; /* r's allowance for the facets' dips below the smooth surface */\n"
    "uniform float showWidth; /* 1.0: paint the penumbra's width, white at a quarter of a unit */\n"
    "#if SOFT\n"
    "varying vec3 world;\nvarying float tangentDepth; /* the vertices' N.P, interpolated */\n"
    "#endif\n";
const char* const kSoftMain =
    "const vec2 golden=vec2(-0.7373688, 0.6754903); /* the golden angle's turn between taps */\n"
    "vec2 next(vec2 d) { return vec2(d.x*golden.x-d.y*golden.y, d.x*golden.y+d.y*golden.x); }\n"
    "float fitted(vec3 c) {\n"
    "\treturn 0.25*(shadow2D(shadowMap,c+vec3(-texel,-texel,0.0)).x+shadow2D(shadowMap,c+vec3(texel,-texel,0.0)).x\n"
    "\t\t+shadow2D(shadowMap,c+vec3(-texel,texel,0.0)).x+shadow2D(shadowMap,c+vec3(texel,texel,0.0)).x);\n}\n"
    "void main(void) {\n"
    "\tvec3 N=normalize(normal);\n\tfloat NL=dot(N,vec3(lightDir));\n"
    "\tvec3 c=offsetLookup(N,NL);\n"
    "\tfloat shadow=1.0, width=0.0;\n"
    "#if !SOFT\n"
    "\tshadow=fitted(c);\n"
    "#else\n"
    "\t/* out onto the smooth surface the vertex normals describe: below each vertex's tangent plane */\n"
    "\tc+=vec3(texFmWorld*vec4(max(tangentDepth-dot(world,normal),0.0)*N,0.0));\n"
    "\tvec3 n=mapNormalFmWorld*N;\n"
    "\tvec2 dr=-n.xy/min(n.z,-0.1*worldDepth); /* r's change along s and t, steep slopes held */\n"
    "\tfloat a=turned*6.2831853*fract(52.9829189*fract(dot(gl_FragCoord.xy,vec2(0.06711056,0.00583715))));\n"
    "\tvec2 turn=vec2(cos(a),sin(a));\n"
    "\t/* blockers: what lies nearer the light within the disc's reach from the receiver */\n"
    "\tvec2 reach=c.z*worldDepth*tanTheta*mapPerWorld;\n"
    "\tfloat sum=0.0, count=0.0;\n\tvec2 d=turn;\n"
    "\tfor (int i=0;i<SEARCH;i++) {\n"
    "\t\tvec2 o=d*(sqrt((float(i)+0.5)/float(SEARCH)))*reach;\n"
    "\t\tfloat z=texture2D(rawDepths,c.xy+o).x;\n"
    "\t\tfloat b=step(z,c.z+dot(dr,o)-facetBias);\n"
    "\t\tsum+=b*z;\n\t\tcount+=b;\n\t\td=next(d);\n\t}\n"
    "\t/* the penumbra's width from the receiver's distance behind their mean depth */\n"
    "\twidth=count>0.0 ? (c.z-sum/count)*worldDepth*2.0*tanTheta : 0.0;\n"
    "\tvec2 radius=max(0.5*width*mapPerWorld,vec2(2.0*texel));\n"
    "\t/* the share of a disc of that width the comparisons find lit; at every pixel, found blockers\n"
    "\t   or not, since the GL runs both sides of a branch and a loop as long as any pixel of a block */\n"
    "\tfloat lit=0.0;\n\td=turn;\n"
    "\tfor (int i=0;i<FILTER;i++) {\n"
    "\t\tvec2 o=d*(sqrt((float(i)+0.5)/float(FILTER)))*radius;\n"
    "\t\tlit+=shadow2D(shadowMap,vec3(c.xy+o,c.z+dot(dr,o)-facetBias)).x;\n\t\td=next(d);\n\t}\n"
    "\tshadow=count>0.0 ? lit/float(FILTER) : 1.0;\n"
    "#endif\n"
    "\tfloat dotNL=clamp(NL,0.0,1.0);\n"
    "\tgl_FragColor=color*(0.1+0.8*shadow*dotNL);\n"
    "\tif (showWidth>0.5) gl_FragColor=vec4(vec3(4.0*width),1.0);\n"
    "\tgl_FragColor.a=1.0;\n}\n";

// The soft program's vertex program: the one every lit-by-map program shares, and what the
// fragments need to find the smooth surface the vertex normals describe.
const char* const kSoftVertex =
    "/* Vertex program */\nuniform mat4 clipFmWorld, texFmWorld;\nvarying vec4 shadowCoords, color;\nvarying vec3 normal, world;\nvarying float tangentDepth;\n"
    "void main(void) { \n\tvec4 w=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n\tgl_Position=clipFmWorld*w; \n\tshadowCoords = texFmWorld*w;\n"
    "\tcolor=gl_Color;\n\tnormal=normalize(gl_NormalMatrix*gl_Normal);\n\tworld=w.xyz;\n\ttangentDepth=dot(w.xyz,normal);\n}\n";

// The map's raw depths on texture unit 1, for the blocker search, through a sampler that turns
// the map's comparison off and reads the nearest texel; unit 1 is left empty again when it goes.
class rawDepthsBound {
public:
    rawDepthsBound(const oglTexture& map, unsigned sampler) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, map.handle);
        glBindSampler(1, sampler);
        glActiveTexture(GL_TEXTURE0);
    }
    ~rawDepthsBound() {
        glActiveTexture(GL_TEXTURE1);
        glBindSampler(1, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    rawDepthsBound(const rawDepthsBound&) = delete;
    rawDepthsBound& operator=(const rawDepthsBound&) = delete;
};

// A sampler reading a depth map's stored depths: no comparison, nearest texel, the farthest
// depth past its edges as the map itself has.
unsigned makeRawDepthSampler() {
    if (!GLEW_ARB_sampler_objects && !GLEW_VERSION_3_3)
        oglExit("soft shadow maps", "no sampler objects (GL_ARB_sampler_objects)");
    static const float farthest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GLuint s = 0;
    glGenSamplers(1, &s);
    glSamplerParameteri(s, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    glSamplerParameteri(s, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glSamplerParameteri(s, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    glSamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, farthest);
    return s;
}

// The world normal's map: a world normal N becomes the normal of r's plane over s and t when
// each of the map's rows is divided by its squared length (the rows are orthogonal axes, each
// scaled by one over its world length).
void setMapNormalFmWorld(GLhandleARB program, const vorn::mat4& texFmWorld) {
    float m[9];
    for (int i = 0; i < 3; i++) {
        const vec3 row(texFmWorld(i, 0), texFmWorld(i, 1), texFmWorld(i, 2));
        const float scale = 1.0f / dot(row, row);
        for (int j = 0; j < 3; j++) m[3 * j + i] = row[j] * scale;
    }
    glUniformMatrix3fvARB(glGetUniformLocationARB(program, "mapNormalFmWorld"), 1, GL_FALSE, m);
}

// The soft program, or the fitted map's filter through the vertex program every lit-by-map
// program shares, so that its picture is the fitted map's.
oglProgramObject* makeProgram(bool soft) {
    const std::string body = std::string(kSoftDeclarations) + kOffsetLookupText + kSoftMain;
    if (!soft) return litByMapProgram(("#define SOFT 0\n" + body).c_str());
    return oglProgramFromStrings(kSoftVertex, (std::string("#define SOFT 1\n") + kTapCounts + body).c_str());
}

// Draws the scene from the camera, each point lit by the share of the light's disc the soft
// comparisons find unblocked.
void drawSoftlyLit(const drawWorld& world, const oglTexture& map, unsigned sampler, int size,
                   const vorn::mat4& texFmWorld, float tanTheta, const pcssSwitches& on) {
    static oglProgramObject* programs[2] = {nullptr, nullptr};
    const bool soft = !on.fixedFilter && tanTheta > 0.0f;
    oglProgramObject*& program = programs[soft];
    if (!program) program = makeProgram(soft);
    useLitByMap(*program, world, texFmWorld, map);
    const GLhandleARB p = program->handle;
    const vec3 tw = mapTexelWorldSize(texFmWorld, size);
    glUniform1iARB(glGetUniformLocationARB(p, "rawDepths"), 1);
    glUniform1fARB(glGetUniformLocationARB(p, "texel"), 0.5f / float(size));
    setNormalOffset(*program, texFmWorld, size, true);
    glUniform2fARB(glGetUniformLocationARB(p, "mapPerWorld"), 1.0f / (tw.x * float(size)), 1.0f / (tw.y * float(size)));
    glUniform1fARB(glGetUniformLocationARB(p, "worldDepth"), tw.z);
    glUniform1fARB(glGetUniformLocationARB(p, "facetBias"), kFacetBiasTexels * std::max(tw.x, tw.y) / tw.z);
    glUniform1fARB(glGetUniformLocationARB(p, "tanTheta"), tanTheta);
    glUniform1fARB(glGetUniformLocationARB(p, "turned"), on.unrotated ? 0.0f : 1.0f);
    glUniform1fARB(glGetUniformLocationARB(p, "showWidth"), on.showWidth ? 1.0f : 0.0f);
    setMapNormalFmWorld(p, texFmWorld);
    // The soft filter's taps compare the nearest texel each; the fitted map's four are bilinear.
    oglTextureType(soft ? oglTexture_nearest : oglTexture_linear, GL_TEXTURE_2D);
    rawDepthsBound raw(map, sampler);
    // The ground again where the box meets it: elsewhere it stays lit.
    drawWhereMapReaches(world, texFmWorld, 1.0f / float(size));
}

}  // namespace

softShadowMaps::softShadowMaps() : tex(nullptr), target(false), last_size(0), rawSampler(0) {}

softShadowMaps::~softShadowMaps() {
    target.release();
    if (rawSampler) glDeleteSamplers(1, &rawSampler);
    delete tex;
}

void softShadowMaps::draw(const drawWorld& world) {
    set_shadow_detail_names("Fixed filter size", "Show penumbra width", "Unrotated samples");
    const pcssSwitches on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    // A light at or below the horizon casts no shadow on the ground: the lit scene alone.
    if (drewSceneWithoutMap(world)) return;
    // The light's box: fitted to the objects and widened by the widest penumbra they cast.
    const int size = lightMapSize(shadowmap_res);
    const float tanTheta = std::tan(std::max(0.0f, light_size) * float(M_PI) / 180.0f);
    const vorn::mat4 texFmWorld = softBox(world, size, tanTheta);
    // The map, made again only when the resolution changed.
    keepDepthMap(tex, last_size, size, target);
    if (!rawSampler) rawSampler = makeRawDepthSampler();
    // What the light sees: the depth of the nearest object over every texel.
    drawDepths(world, target, *tex, size, texFmWorld);
    oglCheck("after soft shadow map");
    made_shadow_map(tex);
    // The ground lit everywhere, then the parts of the scene the map can shadow, lit by the
    // share of the light's disc that the blocker search and the wide filter find unblocked.
    world.drawGround();
    drawSoftlyLit(world, *tex, rawSampler, size, texFmWorld, tanTheta, on);
}
