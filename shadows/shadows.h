// The shadow techniques: the implementations of shadowMethod (scene/shadow_method.h), in the
// order of the panel's list (techniques.h is that list).
#pragma once
#include <memory>
#include <vector>

#include "math/vector.h"
#include "scene/shadow_method.h"
#include "shadows/lightmap.h"

class drawWorld;
class drawObject;
class oglTexture;
class silhoutteConsumer;

// "None": the lit scene and nothing else.
class noShadows : public shadowMethod {
public:
    void draw(const drawWorld& world) override;
};

// The detail switches of "Decal", read once a frame.
struct decalSwitches {
    bool centreLine;  // a line from each object down to its blob's centre
};

// "Decal": a soft blob texture under every object.
class decalShadows : public shadowMethod {
public:
    decalShadows();  // needs a current GL context
    ~decalShadows() override;
    decalShadows(const decalShadows&) = delete;  // one owner of the blob texture
    decalShadows& operator=(const decalShadows&) = delete;
    void draw(const drawWorld& world) override;
    virtual void shadowObjects(const drawWorld& world, const vorn::mat4& flatten);
    virtual void shadowObject(const drawWorld& world, const drawObject& obj, const vorn::mat4& flatten);

    oglTexture* tex;

protected:
    decalSwitches on{};  // read by draw, once a frame, for the passes of that frame
};

// The detail switches of the two projected techniques, read once a frame. Only the stencil
// technique has the first two.
struct squashSwitches {
    bool doubleShadows;  // darken every pixel but those under exactly two layers
    bool countOnly;      // count the layers, darken nothing
    bool depthWrites;    // the squashed layers write depth
};

// "Projected (no stencil)": the objects squashed onto the ground in translucent black.
class projectedShadows : public shadowMethod {
public:
    void draw(const drawWorld& world) override;
    virtual void squishAndDraw(const drawWorld& world, const vorn::mat4& flatten);

protected:
    squashSwitches on{};  // read by draw, once a frame, for the passes of that frame
};

// "Projected (stencil)": the squashed objects counted in the stencil, darkened once.
class projectedStencilShadows : public projectedShadows {
public:
    void draw(const drawWorld& world) override;
    virtual void stencilSquish(const drawWorld& world, const vorn::mat4& flatten);
};

// The detail switches of "Shadow Volumes", read once a frame.
struct volumeSwitches {
    bool showVolumes;    // blend the counted faces over the scene in faint yellow, darken nothing
    bool carmack;        // count the walls behind the visible surface (depth fail)
    bool skipBackFaces;  // count the front faces only
};

// "Shadow Volumes": stencil-counted extrusions of the objects' silhouettes.
class shadowVolumes : public shadowMethod {
public:
    void draw(const drawWorld& world) override;
    virtual void drawShadows(const drawWorld& world, const vorn::Vector3dT<float>& lightDir);
    virtual void drawSilhouettes(const drawWorld& world, const vorn::Vector3dT<float>& lightDir,
                                 unsigned int faces, bool caps);
    bool silhouettes(const drawWorld& world, silhoutteConsumer& out) override;  // the circles

protected:
    volumeSwitches on{};  // read by draw, once a frame, for the passes of that frame
};

// The light-space box over the ground and its world-to-shadow-map matrix, built every frame.
class shadowMapParameters {
public:
    shadowMapParameters(const vorn::Vector3dT<float>& lightDir, const vorn::Vector3dT<float>& extent,
                        double ground);
    void renderCoords(const drawWorld& world);

    int w, h;
    vorn::Vector3dT<float> extent;
    vorn::Vector3dT<float> top;
    vorn::Vector3dT<float> origin;
    vorn::Vector3dT<float> corner;
    vorn::Vector3dT<float> xAxis;
    vorn::Vector3dT<float> yAxis;
    vorn::Vector3dT<float> lightDir;
    vorn::mat4 texFmWorld;
};

// The fixed box of "Shadow Maps" and "Penumbra Limit Maps" (and of "Fitted Shadow Maps" when
// asked for): over the ground square from -1.5 to 1.5, 3.0 high, slanted along the light.
shadowMapParameters fixedMapBox(const drawWorld& world);

vorn::mat4 makeMatrix(vorn::Vector3dT<float> origin, vorn::Vector3dT<float> corner,
                      vorn::Vector3dT<float> xDir, vorn::Vector3dT<float> yDir,
                      vorn::Vector3dT<float> zDir);

// "Shadow Maps": a depth map from the light, compared per pixel.
class shadowMaps : public shadowMethod {
public:
    shadowMaps();
    ~shadowMaps() override;
    void draw(const drawWorld& world) override;
    virtual void makeShadowMap(const drawWorld& world, const shadowMapParameters& params, oglTexture*& tex);
    virtual void drawWithShadows(const drawWorld& world, const shadowMapParameters& params);

    oglTexture* tex;
    int last_size;
};

// "Penumbra Limit Maps": draws exactly what "Shadow Maps" draws, with a texture of its own.
class penumbraLimitMaps : public shadowMaps {
public:
    ~penumbraLimitMaps() override;  // its only operation of its own: what makes it a class apart
};

// "Fitted Shadow Maps": a depth map from the light over a box fitted to the objects every frame,
// offset by the slope of each surface and compared through a small filter.
class fittedShadowMaps : public shadowMethod {
public:
    fittedShadowMaps();
    ~fittedShadowMaps() override;
    fittedShadowMaps(const fittedShadowMaps&) = delete;  // one owner of the map and its target
    fittedShadowMaps& operator=(const fittedShadowMaps&) = delete;
    void draw(const drawWorld& world) override;
    bool fittedMapBox(const drawWorld& world, vorn::mat4& texFmWorld) const override;

    oglTexture* tex;     // the depth map, null until the first map is made
    lightTarget target;  // the framebuffer that draws into tex, its own
    int last_size;       // the map width tex was made for
};

// "Variance Shadow Maps": over the fitted box, a map of each texel's depth and depth squared,
// blurred as wide as the light's penumbra, from which Chebyshev's bound gives each point the
// share of the light it sees.
class varianceShadowMaps : public shadowMethod {
public:
    varianceShadowMaps();
    ~varianceShadowMaps() override;
    varianceShadowMaps(const varianceShadowMaps&) = delete;  // one owner of the maps and their target
    varianceShadowMaps& operator=(const varianceShadowMaps&) = delete;
    void draw(const drawWorld& world) override;
    bool fittedMapBox(const drawWorld& world, vorn::mat4& texFmWorld) const override;  // widened for the blur

    oglTexture* depth;    // the depth buffer of the moments' pass, what 'm' shows; null until made
    oglTexture* moments;  // the depths and their squares, blurred in place
    oglTexture* halfway;  // the moments blurred across s only, between the blur's two passes
    lightTarget target;   // the framebuffer that draws into them, its own
    int last_size;        // the map width the maps were made for
};

// The depth map that a frame of a shadow-map technique made since the last call (its light
// depth r at each texel, 1.0 where no object was drawn), or null when none made one since: a
// frame of another technique, or one that needed no map. Owned by the technique, valid until
// its next frame.
const oglTexture* take_shadow_map();
// What the technique's frame hands to take_shadow_map: the map it made.
void made_shadow_map(const oglTexture* map);

// "Mesh Shadow Volumes": each object's volume swept from the silhouette edges of its own
// triangles to infinity, counted depth-fail wherever the eye or the near plane may lie in it, so
// the count stays right with the eye inside a volume.
class meshShadowVolumes : public shadowMethod {
public:
    meshShadowVolumes();  // the shapes' meshes are taken from the GL on first use
    ~meshShadowVolumes() override;
    meshShadowVolumes(const meshShadowVolumes&) = delete;  // one owner of its workings
    meshShadowVolumes& operator=(const meshShadowVolumes&) = delete;
    void draw(const drawWorld& world) override;
    // Its shape's silhouette edges, or the circles while it sweeps those.
    bool silhouettes(const drawWorld& world, silhoutteConsumer& out) override;
    // The mesh's silhouette edges alone, whatever the switches.
    void meshSilhouettes(const drawWorld& world, silhoutteConsumer& out);
    // The counting pass alone, its switches off: the stencil buffer then holds, per pixel, how
    // many volumes hold the visible surface, for a technique that shades by that count itself.
    // Nothing is drawn into the colour buffer.
    void countInStencil(const drawWorld& world);
    // After the counting pass: darkens every counted pixel once, then the surface turned from
    // the light where no count is, as the technique's own picture does.
    void shadeCounted(const drawWorld& world);
    // What the last counting pass swept the world's object i's volume from: the shape's
    // vertices in its own coordinates (a closed one's pushed out along its normals), its edges
    // (two vertices each), and per edge how many walls stand on it, signed; no walls for an
    // object it did not sweep from the shape's edges. Valid until the next pass.
    struct sweep {
        const float* xyzw;
        const std::vector<unsigned>* edges;
        const std::vector<int>* walls;
        vorn::Vector3dT<double> shift;  // how far the pass moved the object along the light: an open shape's off its own surface
        // Vertex v where the pass put it in the world, for the object it was swept for.
        vorn::Vector3dT<double> inWorld(const drawWorld& world, const drawObject& obj, unsigned v) const;
    };
    sweep counted(const drawWorld& world, size_t i) const;

private:
    struct workings;
    std::unique_ptr<workings> own;
};

// "Soft Shadow Volumes": the hard count of the light's centre as "Mesh Shadow Volumes" counts it,
// then a wedge on every silhouette edge, within which each pixel adds the share of the light's
// disc that the edge covers or uncovers beyond what the centre's count assumed, seen from the
// smooth surface the objects' vertex normals describe; each pixel is darkened by the visibility so
// summed, less the part of the disc below that surface's horizon.
class softShadowVolumes : public shadowMethod {
public:
    softShadowVolumes();
    ~softShadowVolumes() override;
    softShadowVolumes(const softShadowVolumes&) = delete;  // one owner of its buffers
    softShadowVolumes& operator=(const softShadowVolumes&) = delete;
    void draw(const drawWorld& world) override;
    // The mesh silhouettes its hard count and its wedges are swept from.
    bool silhouettes(const drawWorld& world, silhoutteConsumer& out) override;

private:
    struct workings;
    std::unique_ptr<workings> own;
};

// "Soft Shadow Maps (PCSS)": the fitted map of "Fitted Shadow Maps" under a light with a size,
// its penumbrae widened by each receiver's distance behind the blockers it finds, and filtered
// over that width through the map's own comparisons.
class softShadowMaps : public shadowMethod {
public:
    softShadowMaps();
    ~softShadowMaps() override;
    softShadowMaps(const softShadowMaps&) = delete;  // one owner of the map, its target and sampler
    softShadowMaps& operator=(const softShadowMaps&) = delete;
    void draw(const drawWorld& world) override;
    bool fittedMapBox(const drawWorld& world, vorn::mat4& texFmWorld) const override;  // widened for the penumbrae

    oglTexture* tex;         // the depth map, null until the first map is made
    lightTarget target;      // the framebuffer that draws into tex, its own
    int last_size;           // the map width tex was made for
    unsigned rawSampler;     // reads tex's depths uncompared for the blocker search, 0 until made
};

// --- helpers several techniques share (common.cpp) ---

// Blends black with the given alpha over the whole viewport, depth test off: the darkening step
// of the stencil-counting techniques.
void screenQuad(double alpha);

// The clip square as a strip of two triangles, for a program whose vertex stage hands its corners
// on as they are: the whole viewport, whatever the matrices.
void drawClipSquare();

// False for a light at or below the horizon (lightDir.z below 0.004, or not finite): the ground
// then gets no direct light worth a step of 255, so the ground shadows are not drawn.
bool lightAboveHorizon(const vorn::Vector3dT<float>& lightDir);

// Whether a map from the light can cast anything: the light above the horizon, and an object.
bool lightMapCasts(const drawWorld& world);
// Where a map from the light can cast nothing, draws the lit scene alone and returns true: the
// map techniques' whole frame then.
bool drewSceneWithoutMap(const drawWorld& world);

// Hands on the circle about every object's centre that the volumes of "Shadow Volumes" are
// swept from, each a loop clockwise seen from the light.
void circleSilhouettes(const drawWorld& world, silhoutteConsumer& out);

// Draws the ground again, through the program bound, only where the square of a map with this
// world-to-map matrix (widened by `margin` in map coordinates) can lie over it: over the lit
// ground drawn just before, the map's comparisons then run only where they can find a shadow.
// Outside the square the lookup finds the map's border, depth 1.0, and lights every point, as
// the lit ground is. A scissor box set before still holds.
void drawGroundUnderMap(const drawWorld& world, const vorn::mat4& texFmWorld, float margin);
