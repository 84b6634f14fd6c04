// What every map drawn from the light shares, whatever it stores: its size by "Resolution:", its
// textures (looked up past their edges as the farthest depth, so that what lies outside a map is
// lit), the framebuffer it is drawn through and the scope of that pass, the matrix of the pass,
// and the set-up of a program that lights the camera's view by the map.
#pragma once
#include "math/vector.h"

class drawWorld;
class oglProgramObject;
class oglTexture;

// The side of a map in texels for "Resolution:" res: "High" 512, "Med" 128, "Low" 32; any other
// value gets the start value's size.
int lightMapSize(int res);

// Takes the unit box of map coordinates (s, t, r in [0, 1]) onto the clip cube, so that a map
// drawn through clipFmMap() * texFmWorld stores as its depth exactly the map coordinate r.
vorn::mat4 clipFmMap();

// The world-to-map matrix of the box fitted to the objects: s and t across the light, r along it
// from the nearest object (0) to the farthest receiver (1), the ground under the box included;
// two texels of margin keep a filter's taps inside the map. grow (world units) widens every
// object's reach across the light, for shadows that spread beyond their casters' outlines.
vorn::mat4 fittedBox(const drawWorld& world, int size, float grow = 0.0f);

// How long one texel of a size x size map with this world-to-map matrix is in the world, across
// s (x) and across t (y), and how deep its whole r range is (z): what turns a width in the world
// (a light's size, a filter's reach) into texels and depths.
vorn::Vector3dT<float> mapTexelWorldSize(const vorn::mat4& texFmWorld, int size);

// Makes the map looked up past its edges as all ones: depth 1.0, the farthest the light can see,
// so that a point outside the map is lit (nothing was there to cast a shadow). Clamped to its
// edge instead, a map would repeat whatever covers its outermost texels out across the ground.
// Leaves the map bound.
void borderAtFarthest(const oglTexture& map);
// A size x size map of 24-bit depths, linearly filtered, bordered as above and set up for
// shadow2D's comparison (lit where r <= the stored depth). The caller owns it.
oglTexture* makeDepthMap(int size);
// A size x size filterable map of two float channels (RG32F), for storing a depth and its square
// through a colour attachment; bordered as above. The caller owns it.
oglTexture* makeMomentMap(int size);

// A framebuffer object that draws maps from the light. Its depth buffer is the depth map attached
// last; a colour buffer it has only when asked for: an RGBA8 renderbuffer at least as large as
// any map drawn through it (what the light sees, to be shown), or a colour map attached. No
// destructor: a target may outlive the GL context (one lives to the program's end), so its owner
// calls release while the context is current.
class lightTarget {
public:
    explicit lightTarget(bool withColourBuffer) : colourBuffer(withColourBuffer) {}

    // Makes the framebuffer on first use, and again only when its colour buffer must grow to
    // w x h. Leaves the bindings as they were. Exits with a message when the GL has none.
    void reserve(int w, int h);
    // Attach to the framebuffer, which must be bound (as a pass scope binds it): a texture
    // already attached is not attached again. Exit with a message when the result is incomplete.
    void attachDepth(const oglTexture& map);
    void attachColour(const oglTexture& map);
    // The attached maps were deleted: GL may hand out their names again, so the next attach must
    // not take a new texture for the old one.
    void forgetMaps() { depthTex = colourTex = 0; }
    void release();

    unsigned int fbo = 0;
    unsigned int colour = 0;     // the colour renderbuffer, 0 when there is none
    unsigned int depthTex = 0;   // the texture attached for depth, 0 for none
    unsigned int colourTex = 0;  // the texture attached for colour, 0 for none
    int w = 0, h = 0;            // the colour renderbuffer's size
    bool colourBuffer;
};

// The depth map of a technique that keeps one: made (size x size, as makeDepthMap makes it) when
// there is none or madeFor differs from size, the old one deleted and the target told.
void keepDepthMap(oglTexture*& map, int& madeFor, int size, lightTarget& target);

// The draw and read framebuffers bound when made (the window's, or whatever a tool draws into
// instead), bound again when it goes.
class framebufferScope {
public:
    framebufferScope();
    ~framebufferScope();
    framebufferScope(const framebufferScope&) = delete;
    framebufferScope& operator=(const framebufferScope&) = delete;

private:
    int draw, read;
};

// One pass drawing a map from the light, for the life of the scope: the target (made or grown as
// it must be) bound with `depth` attached, the viewport the map's w x h, and the scissor test off, since the compare view
// scissors each part of the window but a map is drawn whole. When it goes, the framebuffers, the
// viewport, the scissor, the program bound and the attribute groups in `alsoSaved` are put back.
// Only those are saved: a save of the whole state would cost the driver more than the pass.
class lightPass {
public:
    lightPass(lightTarget& target, const oglTexture& depth, int w, int h, unsigned int alsoSaved = 0);
    ~lightPass();
    lightPass(const lightPass&) = delete;
    lightPass& operator=(const lightPass&) = delete;

private:
    framebufferScope framebuffers;
    unsigned int program;
};

// The normal offset of a lookup: the point looked up in the map is moved out along the smooth
// normal by kNormalOffsetFacing texels (of the map's width in the world) where the surface faces
// the light, rising to kNormalOffsetGrazing where the light grazes it, in proportion to sin(angle
// to the light) = sqrt(1 - (N.L)^2). A filter's taps reach past the point, onto depths of the
// faceted mesh that lie nearer the light than the smooth surface drawn there: the slope bias
// alone leaves dotted lines along the facets' edges and crosshatch on lit faces. Chosen by the
// --quality figures of "Fitted Shadow Maps" (see the README): less leaves those lines visible,
// more moves the shadows' edges on the objects and lets light under the teapots' spouts.
constexpr float kNormalOffsetFacing = 0.3f;
constexpr float kNormalOffsetGrazing = 0.9f;
// The fragment program's text that declares the offset's uniform normalOffset and defines
// vec3 offsetLookup(vec3 N, float NL): shadowCoords moved out along the unit normal N, NL its
// N.L. It follows the declarations of shadowCoords and texFmWorld.
extern const char* const kOffsetLookupText;
// Sets normalOffset for a size x size map with this world-to-map matrix in the program bound;
// off, the lookups stay where the point is.
void setNormalOffset(const oglProgramObject& program, const vorn::mat4& texFmWorld, int size, bool on);

// A program that lights the camera's view by a map: the vertex program every such program shares
// (the camera's clipFmWorld, the map coordinates shadowCoords = texFmWorld * world, the colour
// and the normal) with the given fragment program, which reads the map as shadowMap and the light
// as lightDir.
oglProgramObject* litByMapProgram(const char* fragmentProgram);
// Binds the program and the map (on unit 0), and sets the uniforms every lit-by-map program
// shares; texFmWorld is the matrix its lookups go through. The program's own uniforms and the
// map's filtering are the caller's, afterwards.
void useLitByMap(const oglProgramObject& program, const drawWorld& world, const vorn::mat4& texFmWorld,
                 const oglTexture& map);
// Draws, through the program bound, what a map with this world-to-map matrix can shadow: the
// ground again where the map lies over it (widened by margin in map coordinates; elsewhere the
// lit ground drawn before stays) and the objects. No program is bound afterwards.
void drawWhereMapReaches(const drawWorld& world, const vorn::mat4& texFmWorld, float margin);
