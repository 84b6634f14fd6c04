// "Soft Shadow Maps (PCSS)" rendered in a real context: under a light of a size, the penumbra
// behind a flat caster is as wide as its height makes it; at size 0 the picture is the fitted
// map's; each switch puts back the fault it names; and its figures against the ray-cast truth.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shadows/lightmap.h"
#include "shadows/techniques.h"
#include "tests/judged_frame.h"

typedef vorn::Vector3dT<double> vec3d;
using namespace scenetest;

namespace {

const int W = 900, H = 600;
const double kPi = 3.14159265358979323846;
const double ambientGround = 0.6 * 255 * 0.1;
const vec3d kOverhead(0, 0, 1);

shadowMethod& madeOnce(const char* name) {
    // Kept to the end, past the static destructors, as the registry keeps its techniques.
    static auto& made = *new std::vector<std::pair<const char*, shadowMethod*>>;
    for (auto& m : made)
        if (m.first == name) return *m.second;
    made.push_back({name, shadow_techniques[find_shadow_technique(name)].make()});
    return *made.back().second;
}

shadowMethod& pcss() { return madeOnce("Soft Shadow Maps (PCSS)"); }
shadowMethod& fitted() { return madeOnce("Fitted Shadow Maps"); }

// The share of a disc lit beside a straight edge that covers the disc beyond the chord at t
// radii from its centre (t > 0 on the lit side): one minus the circular segment's share.
double litBesideEdge(double t) {
    t = std::max(-1.0, std::min(1.0, t));
    return 1.0 - (std::acos(t) - t * std::sqrt(1.0 - t * t)) / kPi;
}

// Where litBesideEdge reaches v, in radii (it rises from 0 at -1 to 1 at +1).
double radiiWhereLit(double v) {
    double lo = -1.0, hi = 1.0;
    for (int i = 0; i < 60; i++) {
        const double mid = 0.5 * (lo + hi);
        (litBesideEdge(mid) < v ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// Two flat squares under an overhead light, one low and one high, each with an edge facing the
// scene's centre, so that the camera above the centre sees the ground on both sides of the edge
// past the square (it sees under the square where that is near the ground's edge of the view).
struct flatCaster {
    vec3d centre;
    double half;  // half the side
    vec3d edgeMid() const { return vec3d(centre.x + half, centre.y, 0.0); }
};
const flatCaster kLow = {vec3d(-0.35, 0.8, 0.3), 0.15}, kHigh = {vec3d(-0.35, 0.2, 1.2), 0.15};

class PcssFrames : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        saved = world().objects;
        savedSize = light_size;
        shadow_mode = find_shadow_technique("Soft Shadow Maps (PCSS)");
        ASSERT_GE(shadow_mode, 0);
    }
    void TearDown() override {
        world().objects = saved;
        light_size = savedSize;
        resetSettings();
    }
    // The two casters under an overhead light of the given angular radius, seen from above.
    void flatCasters(double degrees) {
        model_mode = 3;  // "Plane"
        cameraZoom = 2.0f;
        world().objects = {placedObject(kLow.half, kLow.centre), placedObject(kHigh.half, kHigh.centre)};
        setLight(kOverhead);
        light_size = float(degrees);
    }
    // The drawn visibility of the ground at p: 0 with only the ambient term, 1 fully lit.
    double visibility(const vec3d& p) {
        return (grey(pixelAt(world(), p)) - ambientGround) / (litGround(kOverhead) - ambientGround);
    }
    // The ramp across the caster's edge: the distance from where the ground is a tenth lit to
    // where it is nine tenths lit, scanned outwards in steps of a thousandth over `reach` on
    // either side of the edge.
    double rampWidth(const flatCaster& c, double reach) {
        double at10 = NAN, at90 = NAN;
        for (double x = -reach; x <= reach; x += 0.001) {
            const double v = visibility(c.edgeMid() + vec3d(x, 0, 0));
            if (std::isnan(at10) && v >= 0.1) at10 = x;
            if (std::isnan(at90) && v >= 0.9) at90 = x;
        }
        return at90 - at10;
    }

    std::vector<drawObject> saved;
    float savedSize = 0.0f;
};

// The world length of a texel of the map over the casters, widened by the penumbra's reach.
double texelWorld(double degrees) {
    const vorn::mat4 box = fittedBox(world(), lightMapSize(0));
    const float reach = float(std::tan(degrees * kPi / 180.0)) * mapTexelWorldSize(box, lightMapSize(0)).z;
    const vorn::Vector3dT<float> t = mapTexelWorldSize(fittedBox(world(), lightMapSize(0), reach), lightMapSize(0));
    return std::max(t.x, t.y);
}

// Under a 3-degree light the ramp behind each caster is as wide as the disc's shadow of a straight
// edge at that height: the light's disc seen from the ground cut by the edge, whose radius is
// h tan(theta), so the penumbra is 2 h tan(theta) wide. With "Fixed filter size" both ramps are the
// fitted map's couple of texels, whatever the height.
TEST_F(PcssFrames, PenumbraWidensWithTheCastersHeight) {
    const double degrees = 3.0, tanTheta = std::tan(degrees * kPi / 180.0);
    const double tenToNinety = radiiWhereLit(0.9) - radiiWhereLit(0.1);
    for (int fixedFilter : {0, 1}) {
        SCOPED_TRACE(fixedFilter ? "fixed filter size" : "soft");
        flatCasters(degrees);
        shadow_detail1 = fixedFilter;
        drawFrame(pcss(), W, H);
        // A screen pixel and a texel or two of the map.
        const double pixel = 2.0 * 3.7 / (2.0 * 3.0 * H), tolerance = 2.0 * texelWorld(degrees) + pixel;
        for (const flatCaster& c : {kLow, kHigh}) {
            SCOPED_TRACE(c.centre.z);
            const double want = fixedFilter ? 0.0 : tenToNinety * c.centre.z * tanTheta;
            EXPECT_NEAR(rampWidth(c, c.centre.z * tanTheta + 0.02), want,
                        fixedFilter ? 3.0 * texelWorld(degrees) : tolerance)
                << "2 h tan(theta) = " << 2.0 * c.centre.z * tanTheta;
            // The soft ramp's middle lies under the edge itself.
            if (!fixedFilter) {
                EXPECT_NEAR(visibility(c.edgeMid()), 0.5, 0.06);
            }
        }
    }
}

// At size 0 the picture is the fitted map's, byte for byte, under lights high and low, at every
// resolution, with spheres and with tori.
TEST_F(PcssFrames, SizeZeroDrawsTheFittedMapsPicture) {
    struct Case {
        vec3d light;
        int resolution, type;
    } cases[] = {{vec3d(0.4, -0.3, 0.85), 0, 0}, {vec3d(0.8, 0.1, 0.35), 0, 0}, {vec3d(0.4, -0.3, 0.85), 1, 2},
                 {vec3d(0.8, 0.1, 0.35), 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "resolution " << c.resolution << ", type " << c.type << ", light "
                                          << c.light.x << "," << c.light.y << "," << c.light.z);
        world().reset();
        setLight(c.light);
        shadowmap_res = c.resolution;
        model_mode = c.type;
        light_size = 0.0f;
        drawFrame(fitted(), W, H);
        const std::string want = gltest::pixelsRGB(W, H);
        drawFrame(pcss(), W, H);
        const std::string got = gltest::pixelsRGB(W, H);
        ASSERT_EQ(got.size(), want.size());
        int differing = 0;
        for (size_t i = 0; i < got.size(); i++) differing += got[i] != want[i];
        EXPECT_EQ(differing, 0);
    }
}

// "Show penumbra width" paints each point with the width it estimated, white at a quarter of a
// unit: under each caster's edge 2 h tan(theta).
TEST_F(PcssFrames, ShownWidthIsTheCastersPenumbra) {
    const double degrees = 3.0, tanTheta = std::tan(degrees * kPi / 180.0);
    flatCasters(degrees);
    shadow_detail2 = 1;
    drawFrame(pcss(), W, H);
    for (const flatCaster& c : {kLow, kHigh}) {
        SCOPED_TRACE(c.centre.z);
        const double width = 2.0 * c.centre.z * tanTheta;
        // Inside the penumbra, on either side of the edge.
        for (double x : {-0.3, 0.3}) {
            const vec3d p = c.edgeMid() + vec3d(x * c.centre.z * tanTheta, 0, 0);
            EXPECT_NEAR(grey(pixelAt(world(), p)), 255.0 * width / 0.25, 3) << "at " << x << " radii";
        }
    }
    // Ground between the casters, farther from both than the light's disc reaches, found no
    // blocker: black.
    EXPECT_EQ(grey(pixelAt(world(), vec3d(kLow.centre.x, 0.5, 0))), 0);
}

// Along the middle of a penumbra, away from the square's corners by more than the light's disc
// reaches, where the truth is the same at every point of the edge, the
// taps turned per pixel scatter the drawn shade a little about the truth, and "Unrotated samples"
// draws one shade all along: the pattern's own error, the same at every pixel, which is what
// bands.
TEST_F(PcssFrames, UnrotatedSamplesDrawOneShadeAlongTheEdge) {
    for (int unrotated : {0, 1}) {
        SCOPED_TRACE(unrotated ? "unrotated" : "turned per pixel");
        flatCasters(3.0);
        shadow_detail3 = unrotated;
        drawFrame(pcss(), W, H);
        int lo = 255, hi = 0;
        for (double y = -0.06; y <= 0.06; y += 0.002) {
            const int g = grey(pixelAt(world(), kHigh.edgeMid() + vec3d(0.01, y, 0)));
            lo = std::min(lo, g);
            hi = std::max(hi, g);
        }
        if (unrotated) {
            EXPECT_LE(hi - lo, 1);
        } else {
            EXPECT_GE(hi - lo, 3);
        }
    }
}

// Under a 3-degree light over the spheres, the drawn visibility in the true penumbra is off by
// at most 8% on average, and what a viewer sees wrong away from the true penumbra's borders is
// under a third of what the fitted map's hard edge leaves there, whose fault lies all across the
// penumbra it does not draw.
TEST_F(PcssFrames, FiguresUnderAThreeDegreeLight) {
    world().reset();
    setLight(vec3d(0.4, -0.3, 0.85));
    light_size = 3.0f;
    const qualityFigures soft = judged().figures;
    shadow_mode = find_shadow_technique("Fitted Shadow Maps");
    const qualityFigures hard = judged().figures;
    const std::string lines = quality_line("Soft Shadow Maps (PCSS)", soft) + "\n" +
                              quality_line("Fitted Shadow Maps", hard);
    ASSERT_TRUE(soft.shadowPicture);
    EXPECT_TRUE(soft.softLight) << lines;
    EXPECT_GT(soft.penumbraPixels, 5000) << lines;
    EXPECT_LE(soft.penumbraError(), 8.0) << lines;
    const long away = soft.tooDarkAway + soft.tooBrightAway, hardAway = hard.tooDarkAway + hard.tooBrightAway;
    EXPECT_GT(hardAway, 1000) << lines;
    EXPECT_LT(3 * away, hardAway) << lines;
}

}  // namespace
