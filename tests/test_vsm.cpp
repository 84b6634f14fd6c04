// "Variance Shadow Maps" rendered in a real context: flat squares over the ground under a slanted
// light, whose shadows' edges have a penumbra as wide as the light's disc makes it behind them,
// the light that leaks where two casters overlap and what the bleeding reduction does to it, and
// the three switches.
#include <cmath>
#include <vector>

#include "reference/quality.h"
#include "shadows/techniques.h"
#include "tests/judged_frame.h"

typedef vorn::Vector3dT<double> vec3d;
using namespace scenetest;

namespace {

const int W = 400, H = 300;
const int kPlane = 3;  // the "Type:" list's flat square, size its half side, facing up
const double ambientGround = 0.6 * 255 * 0.1;
// Slanted along x: shadows fall 4/3 of their caster's height toward -x, and their edges along x
// stay as sharp or as soft across y as the light makes them.
const vec3d kLight = vec3d(0.8, 0.0, 0.6);

class VarianceFrames : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        saved = world().objects;
        shadow_mode = find_shadow_technique("Variance Shadow Maps");
        ASSERT_GE(shadow_mode, 0);
        model_mode = kPlane;
        setLight(kLight);
    }
    void TearDown() override {
        world().objects = saved;
        light_size = 0.0f;
        resetSettings();
    }
    shadowMethod& technique() {
        static shadowMethod* t = shadow_techniques[find_shadow_technique("Variance Shadow Maps")].make();
        return *t;
    }
    // The share of the light a ground point shows in the last frame: 0 for the ambient term alone,
    // 1 for the lit ground. The point must be in the picture and clear of the casters.
    double litShare(const vec3d& p) {
        const vec3d px = toPixel(world(), p);
        EXPECT_TRUE(px.x >= 0 && px.x < W && px.y >= 0 && px.y < H) << "off the picture";
        for (const drawObject& o : world().objects) EXPECT_TRUE(clearOfSquare(o, px)) << "hidden by a caster";
        return (grey(pixelAt(world(), p)) - ambientGround) / (litGround(kLight) - ambientGround);
    }

    // True when the pixel lies three pixels or more outside the picture of a flat square
    // (unturned, at its height, 2 size wide), a box between the pixels of its corners.
    bool clearOfSquare(const drawObject& o, const vec3d& px) {
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
        for (double sx : {-1.0, 1.0})
            for (double sy : {-1.0, 1.0}) {
                const vec3d c = toPixel(world(), o.pos + vec3d(sx, sy, 0) * o.size);
                lo[0] = std::min(lo[0], c.x), hi[0] = std::max(hi[0], c.x);
                lo[1] = std::min(lo[1], c.y), hi[1] = std::max(hi[1], c.y);
            }
        return px.x < lo[0] - 3 || px.x > hi[0] + 3 || px.y < lo[1] - 3 || px.y > hi[1] + 3;
    }

    std::vector<drawObject> saved;
};

// The width across the light of the penumbra behind an edge `distance` along the light, for a
// disc of `degrees` angular radius.
double penumbraWidth(double degrees, double distance) { return 2.0 * distance * std::tan(degrees * M_PI / 180.0); }

// One square, 0.6 wide at height 1, its shadow's edge along x at y = 0.3 on the ground. Far
// outside the shadow the ground is lit, deep inside it only the ambient term is left; across the
// edge the light ramps up over the penumbra's width: a quarter of it inside the edge a quarter
// of the light, at the edge half, a quarter outside three quarters (the blur is a box, its ramp a
// line), less what the bleeding reduction cuts off the faintest light (a bound of p shows
// (p - 0.2) / 0.8).
TEST_F(VarianceFrames, AFlatCastersShadowRampsAcrossItsEdgeAsWideAsTheLightsPenumbra) {
    const double half = 0.3, height = 1.0;
    const vec3d caster(0.9, 0.0, height);
    world().objects = {placedObject(half, caster)};
    const vec3d shadow(caster.x - height * kLight.x / kLight.z, caster.y, 0.0);
    const vec3d edge = shadow + vec3d(0, half, 0);
    const double distance = height / kLight.z;
    auto drawn = [](double lit) { return std::max(0.0, (lit - 0.2) / 0.8); };
    for (float degrees : {0.0f, 1.0f, 3.0f, 6.0f}) {
        SCOPED_TRACE(::testing::Message() << degrees << " degrees");
        light_size = degrees;
        drawFrame(technique(), W, H);
        const double w = penumbraWidth(degrees, distance);
        EXPECT_NEAR(litShare(shadow + vec3d(0, 2.5 * half, 0)), 1.0, 0.03) << "far outside";
        // At 6 degrees the penumbrae of the shadow's four edges reach its centre.
        if (degrees <= 3.0f) {
            EXPECT_NEAR(litShare(shadow), 0.0, 0.03) << "deep inside";
        }
        if (degrees == 0.0f) continue;
        for (double across : {-0.25, 0.0, 0.25}) {
            SCOPED_TRACE(::testing::Message() << across << " of the penumbra outside the edge");
            EXPECT_NEAR(litShare(edge + vec3d(0, across * w, 0)), drawn(0.5 + across), 0.08);
        }
        // Just beyond the penumbra's reach, the light whole and none.
        EXPECT_NEAR(litShare(edge + vec3d(0, 0.7 * w, 0)), 1.0, 0.05);
        EXPECT_NEAR(litShare(edge - vec3d(0, 0.7 * w, 0)), 0.0, 0.05);
    }
}

// The map's box is fitted to the casters: ground farther from the light than its far face lies
// behind every caster's depth, and where no caster stands before it the light reaches it whole,
// whether the map's texels there hold nothing or it lies outside the map altogether.
TEST_F(VarianceFrames, GroundBeyondTheMapsFarFaceIsLitWhereNoCasterHidesIt) {
    const vec3d caster(0.9, 0.0, 1.0);
    world().objects = {placedObject(0.3, caster)};
    light_size = 3.0f;
    // The view tipped back, so that the ground far beyond the caster is in the picture.
    const float tipped[16] = {1, 0, 0, 0, 0, 0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1};
    std::copy(tipped, tipped + 16, gui_viewMat);
    drawFrame(technique(), W, H);
    int beyond = 0;
    for (double x = -3.0; x <= 3.0; x += 0.25)
        for (double y = -3.0; y <= 3.0; y += 0.25) {
            const vec3d p(x, y, 0.0);
            const vec3d px = toPixel(world(), p);
            if (!(px.x >= 3 && px.x < W - 3 && px.y >= 3 && px.y < H - 3) || !clearOfSquare(world().objects[0], px))
                continue;
            // Clear of the shadow and its penumbra: more than the square's reach from where it falls.
            const vec3d shadow(caster.x - caster.z * kLight.x / kLight.z, caster.y, 0.0);
            if (std::fabs(p.x - shadow.x) < 0.6 && std::fabs(p.y - shadow.y) < 0.6) continue;
            SCOPED_TRACE(::testing::Message() << "ground " << x << ", " << y);
            ASSERT_NEAR(litShare(p), 1.0, 0.03);
            beyond++;
        }
    EXPECT_GT(beyond, 20);
}

// "No blur" leaves the edge as hard as at a point light whatever the light's size: a quarter of
// a 3 degree penumbra inside and outside the edge, no light and all of it.
TEST_F(VarianceFrames, NoBlurKeepsTheEdgeHardUnderAWideLight) {
    const double half = 0.3, height = 1.0;
    const vec3d caster(0.9, 0.0, height);
    world().objects = {placedObject(half, caster)};
    const vec3d edge(caster.x - height * kLight.x / kLight.z, caster.y + half, 0.0);
    light_size = 3.0f;
    shadow_detail2 = 1;
    drawFrame(technique(), W, H);
    const double w = penumbraWidth(3.0, height / kLight.z);
    EXPECT_NEAR(litShare(edge + vec3d(0, 0.25 * w, 0)), 1.0, 0.03);
    EXPECT_NEAR(litShare(edge - vec3d(0, 0.25 * w, 0)), 0.0, 0.03);
}

// A small square high above a wide one, its shadow's edge across the middle of the wide one's:
// the ground there is wholly behind the wide square, yet just outside the high square's edge the
// blur mixes the two casters' depths and Chebyshev's bound lets about a quarter of the light
// through. The bleeding reduction cuts most of it off there; where the wide square shadows the
// ground alone, and on the lit ground, it changes nothing.
TEST_F(VarianceFrames, BleedingReductionCutsTheLightLeakingWhereCastersOverlap) {
    const vec3d low(0.6, 0.0, 0.8), high(2.867, -0.15, 2.5);
    world().objects = {placedObject(0.5, low), placedObject(0.15, high)};
    light_size = 3.0f;
    // The blur is as wide as the penumbra at the casters' mean distance from the ground. The
    // high square's shadow edge lies at y = 0; a fifth of the blur outward it covers 0.3 of the
    // blur. The wide square's umbra beyond the high one's reach; the lit ground.
    const double w = penumbraWidth(3.0, (low.z + high.z) / 2 / kLight.z);
    const vec3d shadowMiddle(low.x - low.z * kLight.x / kLight.z, 0.0, 0.0);
    const vec3d leak = shadowMiddle + vec3d(0, 0.2 * w, 0), umbra = shadowMiddle + vec3d(0, 0.32, 0),
                lit(-1.4, 1.0, 0.0);
    double shares[2][3];
    for (int reduced : {0, 1}) {
        shadow_detail1 = 1 - reduced;
        drawFrame(technique(), W, H);
        shares[reduced][0] = litShare(leak);
        shares[reduced][1] = litShare(umbra);
        shares[reduced][2] = litShare(lit);
    }
    EXPECT_GT(shares[0][0], 0.15) << "no light leaking through the wide square";
    EXPECT_LT(shares[1][0], 0.5 * shares[0][0]) << "the reduction cuts too little";
    for (int reduced : {0, 1}) {
        EXPECT_NEAR(shares[reduced][1], 0.0, 0.03) << "umbra, reduced " << reduced;
        EXPECT_NEAR(shares[reduced][2], 1.0, 0.03) << "lit ground, reduced " << reduced;
    }
}

// "Show moments" paints the ground with the blurred map instead of shading it: the mean depth
// in red, nearer the light (darker) behind the caster than on the lit ground, and the spread of
// depths in green, bright only where the blur straddles the caster's edge; no blue.
TEST_F(VarianceFrames, ShowMomentsPaintsTheMeanDepthRedAndTheSpreadGreen) {
    const double half = 0.3, height = 1.0;
    const vec3d caster(0.9, 0.0, height);
    world().objects = {placedObject(half, caster)};
    const vec3d shadow(caster.x - height * kLight.x / kLight.z, caster.y, 0.0);
    light_size = 3.0f;
    shadow_detail3 = 1;
    drawFrame(technique(), W, H);
    // Beside the shadow, within the map's box: farther out the lit ground is left as it was.
    const double w = penumbraWidth(3.0, height / kLight.z);
    const auto inside = pixelAt(world(), shadow), edge = pixelAt(world(), shadow + vec3d(0, half, 0)),
               outside = pixelAt(world(), shadow + vec3d(0, half + 0.6 * w, 0));
    EXPECT_LT(inside[0] + 20, outside[0]) << "mean depth behind the caster against beside it";
    EXPECT_GT(edge[1], 128) << "spread at the edge";
    for (const auto& px : {inside, outside}) {
        EXPECT_GT(edge[1], 2 * px[1]) << "spread at the edge against off it";
        EXPECT_LE(px[2], 1) << "blue";
    }
}

// The spheres under a 3 degree light, judged against the soft truth: the one blur width draws
// the penumbrae within about 16% of the truth's visibility where a hard shadow misses by about
// 25%; what a viewer sees wrong away from the true penumbrae (the bleeding reduction's darkened
// penumbrae, the light leaking onto the spheres where their shadows overlap) stays within a
// percent of the picture under the high light and two under the low one.
TEST_F(VarianceFrames, FiguresAgainstTheSoftTruth) {
    struct Case {
        vec3d light;
        double penumbraAtMost, awayAtMost;  // percent
    } cases[] = {{vec3d(0.4, -0.3, 0.85), 17.0, 1.3}, {vec3d(0.8, 0.1, 0.35), 15.5, 2.4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "light " << c.light.x << "," << c.light.y << "," << c.light.z);
        model_mode = 0;  // spheres
        world().reset();
        setLight(c.light.dir());
        light_size = 3.0f;
        const frameJudgement j = judged(900, 600);
        const qualityFigures& f = j.figures;
        const std::string line = quality_line("Variance Shadow Maps", f);
        ASSERT_TRUE(f.softLight) << line;
        EXPECT_GT(f.penumbraPixels, 5000) << line;
        EXPECT_LE(f.penumbraError(), c.penumbraAtMost) << line;
        EXPECT_LE(f.percent(f.tooDarkAway + f.tooBrightAway), c.awayAtMost) << line;
        EXPECT_LE(f.percent(f.wronglyShadowed() + f.wronglyLit()), 1.5) << line;
    }
}

}  // namespace
