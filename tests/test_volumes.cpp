// Shadow volumes as the user sees them: small worlds of placed spheres, drawn through the real
// technique, with every sampled pixel compared against the prisms' geometry: each sphere's
// circle through its centre, perpendicular to the light, extruded 20 units away from it.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/settings.h"
#include "math/random.h"
#include "scene/object.h"
#include "scene/world.h"
#include "shadows/shadows.h"
#include "tests/scene_fixture.h"

namespace {

typedef vorn::Vector3dT<double> vec3d;
using scenetest::litGround;
using scenetest::setLight;

const int W = 400, H = 300;
const double reach = 20.0;
// World-space slack around every prism wall, sphere outline and cap: a couple of pixels at the
// ground, and more than the gap between the 16-sided prism and its circle.
const double margin = 0.035;

struct ball {
    vec3d pos;
    double size;
};

vec3d lightOf(const drawWorld& w) { return vec3d(w.lightDir.x, w.lightDir.y, w.lightDir.z); }

// White, still spheres at the given places (the model ball is the identity, so the objects'
// frame is the world's).
void placeBalls(const std::vector<ball>& balls) {
    drawWorld& w = scenetest::world();
    vorn::Random48 rng(3);
    drawObject proto(rng);
    w.objects.clear();
    for (const ball& b : balls) {
        drawObject o = proto;
        o.size = b.size;
        o.pos = b.pos;
        o.vel = vec3d(0, 0, 0);
        o.spin = vec3d(0, 0, 0);
        o.color = vec3d(1, 1, 1);
        o.orient = vorn::Axes3d();
        w.objects.push_back(o);
    }
}

void setSwitches(int d1, int d2, int d3) {
    shadow_detail1 = d1;
    shadow_detail2 = d2;
    shadow_detail3 = d3;
}

// The eye in world coordinates: at cameraDist along the view's eye-space z from the centre.
vec3d eyePosition() {
    const float* R = gui_viewMat;
    return vec3d(0.5, 0.5, 0.7) + vec3d(R[2], R[6], R[10]) * double(cameraDist);
}

// +1 inside the prism with room to spare, -1 clearly outside it, 0 too close to a face.
int prismSide(const vec3d& x, const ball& b, const vec3d& L) {
    vec3d rel = x - b.pos;
    double t = -dot(rel, L);  // distance beyond the centre plane, away from the light
    double radial = (rel + L * t).mag();
    if (t > margin && t < reach - margin && radial < b.size - margin) return 1;
    if (t < -margin || t > reach + margin || radial > b.size + margin) return -1;
    return 0;
}

// Along the segment a..b: +1 if some point lies well inside the prism, -1 if every point is
// clearly outside, 0 otherwise.
int segmentMeetsPrism(const vec3d& a, const vec3d& b, const ball& p, const vec3d& L) {
    // Steps finer than the slack band, so no crossing slips between two samples.
    const int steps = std::max(10, int((b - a).mag() / 0.01));
    bool allOut = true;
    for (int i = 0; i <= steps; i++) {
        int side = prismSide(a + (b - a) * (double(i) / steps), p, L);
        if (side > 0) return 1;
        if (side == 0) allOut = false;
    }
    return allOut ? -1 : 0;
}

// Distance from c to the segment a..b.
double segmentDistance(const vec3d& a, const vec3d& b, const vec3d& c) {
    vec3d d = b - a;
    double t = std::max(0.0, std::min(1.0, dot(c - a, d) / dot(d, d)));
    return (a + d * t - c).mag();
}

bool seenUnobstructed(const vec3d& eye, const vec3d& x, const std::vector<ball>& balls,
                      const ball* self = nullptr) {
    for (const ball& b : balls)
        if (&b != self && segmentDistance(eye, x, b.pos) < b.size + margin) return false;
    return true;
}

// One frame's colour buffer, read once and indexed by window pixel.
struct frame {
    std::string rgb;
    void grab() { rgb = gltest::pixelsRGB(W, H); }
    bool onScreen(const vec3d& px) const { return px.x > 3 && px.x < W - 3 && px.y > 3 && px.y < H - 3; }
    int at(const vec3d& px, int channel) const {
        int x = int(std::floor(px.x)), y = int(std::floor(px.y));
        return (unsigned char)rgb[(size_t(y) * W + x) * 3 + channel];
    }
};

frame render(shadowMethod& method) {
    scenetest::drawFrame(method, W, H);
    frame f;
    f.grab();
    return f;
}

// Ground points on a grid over the visible part of the ground that no sphere hides.
std::vector<vec3d> visibleGround(const std::vector<ball>& balls) {
    drawWorld& w = scenetest::world();
    vec3d eye = eyePosition();
    std::vector<vec3d> out;
    for (double x = -2.5; x <= 3.5; x += 0.02)
        for (double y = -1.5; y <= 2.5; y += 0.02) {
            vec3d g(x, y, 0.0);
            vec3d px = scenetest::toPixel(w, g);
            if (px.x > 3 && px.x < W - 3 && px.y > 3 && px.y < H - 3 && seenUnobstructed(eye, g, balls))
                out.push_back(g);
        }
    return out;
}

class ShadowVolumesTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::resetSettings();
        scenetest::world();
    }
    void TearDown() override { scenetest::resetSettings(); }
    shadowVolumes volumes;
    noShadows none;
};

// Two spheres side by side at one height (their shadows overlap whatever the light), a single
// one higher up, a small one near the middle, one above the camera whose shadow still reaches
// the ground, and one so high that its prism ends above the ground when the light is overhead.
const std::vector<ball> groundScene = {
    {vec3d(1.5, 0.42, 0.8), 0.15}, {vec3d(1.5, 0.58, 0.8), 0.15}, {vec3d(0.0, 1.2, 1.5), 0.18},
    {vec3d(0.5, 0.5, 0.4), 0.12},  {vec3d(-1.2, 1.6, 12.0), 0.19}, {vec3d(-0.6, 0.0, 20.8), 0.19},
};

enum counting { depthPass, depthFail, skipBackDepthPass, skipBackDepthFail };

struct groundCase {
    const char* name;
    vec3d light;
    counting mode;
};

void PrintTo(const groundCase& c, std::ostream* os) { *os << c.name; }

class GroundShadows : public ShadowVolumesTest, public ::testing::WithParamInterface<groundCase> {};

TEST_P(GroundShadows, EveryGroundPixelIsLitOrDarkenedOnceAsThePrismsSay) {
    const groundCase& c = GetParam();
    setLight(c.light);
    placeBalls(groundScene);
    setSwitches(0, c.mode == depthFail || c.mode == skipBackDepthFail,
                c.mode == skipBackDepthPass || c.mode == skipBackDepthFail);
    frame f = render(volumes);
    drawWorld& w = scenetest::world();
    const vec3d L = lightOf(w);
    const vec3d eye = eyePosition();
    const double lit = litGround(L);
    for (const ball& b : groundScene) ASSERT_LT(prismSide(eye, b, L), 0) << "the eye must be outside";

    int shadowed = 0, overlapped = 0, clear = 0, beyondReach = 0, crossedOnly = 0;
    for (const vec3d& g : visibleGround(groundScene)) {
        int inside = 0, unsure = 0, crossed = 0, crossUnsure = 0;
        bool pastEnd = false;
        for (const ball& b : groundScene) {
            int side = prismSide(g, b, L);
            inside += side > 0;
            unsure += side == 0;
            vec3d rel = g - b.pos;
            double t = -dot(rel, L);
            if (t > reach + margin && (rel + L * t).mag() < b.size - margin) pastEnd = true;
            if (c.mode == skipBackDepthPass) {
                int meet = segmentMeetsPrism(eye, g, b, L);
                crossed += meet > 0;
                crossUnsure += meet == 0;
            }
        }
        double expect;
        if (c.mode == skipBackDepthFail) {
            // Only the decrements run; counts stay at zero, nothing is darkened.
            expect = lit;
        } else if (c.mode == skipBackDepthPass) {
            // Only the increments run: darkened wherever a prism's front lies before the ground.
            if (crossUnsure) continue;
            expect = crossed ? 0.2 * lit : lit;
            if (crossed && !inside && !unsure) crossedOnly++;
        } else {
            if (unsure) continue;
            expect = inside ? 0.2 * lit : lit;
        }
        shadowed += inside > 0;
        overlapped += inside > 1;
        clear += inside == 0;
        beyondReach += pastEnd && inside == 0;
        vec3d px = scenetest::toPixel(w, g);
        for (int ch = 0; ch < 3; ch++)
            ASSERT_NEAR(f.at(px, ch), expect, 2.0)
                << "ground (" << g.x << ", " << g.y << ") pixel (" << px.x << ", " << px.y << ") channel "
                << ch << ", inside " << inside << " prisms";
    }
    // The scene really exercises single and overlapping shadows and lit ground.
    EXPECT_GT(shadowed, 50);
    EXPECT_GT(overlapped, 10);
    EXPECT_GT(clear, 1000);
    if (c.light.x == 0 && c.light.y == 0) {
        EXPECT_GT(beyondReach, 10) << "prism end above the ground";
    }
    if (c.mode == skipBackDepthPass) {
        EXPECT_GT(crossedOnly, 10) << "lit ground behind a prism front";
    }
}

INSTANTIATE_TEST_SUITE_P(
    LightsAndCounting, GroundShadows,
    ::testing::Values(groundCase{"OverheadDepthPass", vec3d(0, 0, 1), depthPass},
                      groundCase{"OverheadDepthFail", vec3d(0, 0, 1), depthFail},
                      groundCase{"SlantedDepthPass", vec3d(0.6, 0.0, 0.8), depthPass},
                      groundCase{"SlantedDepthFail", vec3d(0.6, 0.0, 0.8), depthFail},
                      groundCase{"ObliqueDepthPass", vec3d(-0.3, 0.5, 0.81), depthPass},
                      groundCase{"ObliqueDepthFail", vec3d(-0.3, 0.5, 0.81), depthFail},
                      groundCase{"SlantedSkipBackDepthPass", vec3d(0.6, 0.0, 0.8), skipBackDepthPass},
                      groundCase{"SlantedSkipBackDepthFail", vec3d(0.6, 0.0, 0.8), skipBackDepthFail}),
    [](const ::testing::TestParamInfo<groundCase>& info) { return std::string(info.param.name); });

// Points on a sphere's surface that the eye sees squarely (well inside the coarse sphere's
// outline) and nothing hides, sampled by normal.
struct surfacePoint {
    vec3d p, n;
};
std::vector<surfacePoint> visibleSurface(const ball& b, const std::vector<ball>& balls) {
    vec3d eye = eyePosition();
    std::vector<surfacePoint> out;
    for (double lat = -1.5; lat <= 1.5; lat += 0.05)
        for (double lon = 0; lon < 6.283; lon += 0.05) {
            vec3d n(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
            vec3d p = b.pos + n * b.size;
            vec3d toEye = (eye - p) / (eye - p).mag();
            if (dot(n, toEye) > 0.6 && seenUnobstructed(eye, p + n * (2 * margin), balls, &b))
                out.push_back({p, n});
        }
    return out;
}

TEST_F(ShadowVolumesTest, SphereDarkensItsHalfAwayFromTheLightAndKeepsTheLitHalf) {
    // Looking across the light, so both halves face the eye.
    const ball b = {vec3d(0.5, 0.5, 0.5), 0.19};
    setLight(vec3d(0.6, 0.0, 0.8));
    gui_viewMat[0] = gui_viewMat[10] = 0.6f;
    gui_viewMat[2] = -0.8f;
    gui_viewMat[8] = 0.8f;
    placeBalls({b});
    frame ref = render(none);
    for (int fail = 0; fail < 2; fail++) {
        SCOPED_TRACE(fail ? "depth fail" : "depth pass");
        setSwitches(0, fail, 0);
        frame f = render(volumes);
        drawWorld& w = scenetest::world();
        const vec3d L = lightOf(w);

        int away = 0, facing = 0;
        for (const surfacePoint& s : visibleSurface(b, {b})) {
            double nl = dot(s.n, L);
            if (std::fabs(nl) < 0.35) continue;
            vec3d px = scenetest::toPixel(w, s.p);
            for (int ch = 0; ch < 3; ch++) {
                double expect = nl < 0 ? 0.2 * ref.at(px, ch) : ref.at(px, ch);
                ASSERT_NEAR(f.at(px, ch), expect, 2.0)
                    << "normal (" << s.n.x << ", " << s.n.y << ", " << s.n.z << "), n.L " << nl;
            }
            (nl < 0 ? away : facing)++;
        }
        EXPECT_GT(away, 50);
        EXPECT_GT(facing, 50);
    }
}

TEST_F(ShadowVolumesTest, UpperSphereShadowsTheSphereBelowIt) {
    setLight(vec3d(0.6, 0.0, 0.8));
    const vec3d L(0.6, 0.0, 0.8);
    const ball lower = {vec3d(0.3, 0.5, 0.4), 0.19};
    const ball upper = {lower.pos + L * 0.7, 0.15};
    const std::vector<ball> both = {upper, lower};
    for (int fail = 0; fail < 2; fail++) {
        SCOPED_TRACE(fail ? "depth fail" : "depth pass");
        setSwitches(0, fail, 0);
        placeBalls({lower});
        frame alone = render(volumes);
        placeBalls(both);
        frame f = render(volumes);
        drawWorld& w = scenetest::world();

        int covered = 0, uncovered = 0;
        for (const surfacePoint& s : visibleSurface(lower, both)) {
            // Only the lower sphere's lit half, which its own prism leaves alone.
            if (dot(s.n, L) < 0.2) continue;
            int side = prismSide(s.p, upper, L);
            if (side == 0) continue;
            vec3d px = scenetest::toPixel(w, s.p);
            for (int ch = 0; ch < 3; ch++) {
                double expect = side > 0 ? 0.2 * alone.at(px, ch) : alone.at(px, ch);
                ASSERT_NEAR(f.at(px, ch), expect, 2.0)
                    << "lower sphere normal (" << s.n.x << ", " << s.n.y << ", " << s.n.z << ")";
            }
            (side > 0 ? covered : uncovered)++;
        }
        EXPECT_GT(covered, 30);
        EXPECT_GT(uncovered, 15);
    }
}

// With the eye outside every prism, both counting modes agree over the whole frame, objects
// included; only pixels where a prism wall grazes a visible surface may differ.
TEST_F(ShadowVolumesTest, DepthFailMatchesDepthPassWithTheEyeOutside) {
    setLight(vec3d(0.6, 0.0, 0.8));
    placeBalls(groundScene);
    frame pass = render(volumes);
    setSwitches(0, 1, 0);
    frame fail = render(volumes);
    frame lit = render(none);

    int differ = 0, darkened = 0;
    for (int i = 0; i < W * H; i++) {
        int d = 0;
        for (int ch = 0; ch < 3; ch++)
            d = std::max(d, std::abs(int((unsigned char)pass.rgb[3 * i + ch]) - (unsigned char)fail.rgb[3 * i + ch]));
        differ += d > 2;
        darkened += (unsigned char)pass.rgb[3 * i] + 10 < (unsigned char)lit.rgb[3 * i];
    }
    EXPECT_GT(darkened, 1000);
    EXPECT_LT(differ, W * H / 500) << differ << " pixels differ";
}

// The eye sits inside the prism of a sphere above it: depth-pass misses that shadow (no wall
// lies between the eye and the ground), depth-fail still finds it through the far cap.
TEST_F(ShadowVolumesTest, DepthFailStaysRightWithTheEyeInsideAPrism) {
    const std::vector<ball> balls = {{vec3d(0.5, 0.5, 4.5), 0.3}, {vec3d(1.4, 0.6, 0.7), 0.15}};
    placeBalls(balls);
    const vec3d eye = eyePosition();
    const vec3d L(0, 0, 1);
    ASSERT_GT(prismSide(eye, balls[0], L), 0) << "the camera must be inside the prism";
    ASSERT_LT(prismSide(eye, balls[1], L), 0);
    const double lit = litGround(L);
    const vec3d below(0.5, 0.5, 0.0);

    frame pass = render(volumes);
    drawWorld& w = scenetest::world();
    EXPECT_GT(pass.at(scenetest::toPixel(w, below), 0), 0.2 * lit + 20) << "depth-pass should miss it";

    setSwitches(0, 1, 0);
    frame fail = render(volumes);
    int shadowed = 0;
    for (const vec3d& g : visibleGround(balls)) {
        int inside = 0, unsure = 0;
        for (const ball& b : balls) {
            int side = prismSide(g, b, L);
            inside += side > 0;
            unsure += side == 0;
        }
        if (unsure) continue;
        vec3d px = scenetest::toPixel(w, g);
        ASSERT_NEAR(fail.at(px, 0), inside ? 0.2 * lit : lit, 2.0) << "ground (" << g.x << ", " << g.y << ")";
        shadowed += inside > 0;
    }
    EXPECT_GT(shadowed, 100);
}

// Showing the volumes blends the counted faces in yellow at alpha 0.2 and darkens nothing.
TEST_F(ShadowVolumesTest, ShownVolumesAreFaintYellowAndDarkenNothing) {
    setLight(vec3d(0, 0, 1));
    placeBalls(groundScene);
    frame lit = render(none);
    for (int mode = 0; mode < 2; mode++) {
        SCOPED_TRACE(mode ? "depth fail" : "depth pass");
        setSwitches(1, mode, 0);
        frame f = render(volumes);
        int yellowed = 0;
        for (int i = 0; i < W * H; i++) {
            int r = (unsigned char)f.rgb[3 * i], g = (unsigned char)f.rgb[3 * i + 1];
            int r0 = (unsigned char)lit.rgb[3 * i], g0 = (unsigned char)lit.rgb[3 * i + 1];
            ASSERT_GE(r, r0 - 2) << "pixel " << i % W << ", " << i / W;
            ASSERT_GE(g, g0 - 2) << "pixel " << i % W << ", " << i / W;
            yellowed += r > r0 + 10;
        }
        EXPECT_GT(yellowed, 1000);

        // Ground inside one prism, seen without crossing another: exactly one face is counted in
        // either mode (the wall it enters by, or the far cap behind it), so one yellow layer.
        drawWorld& w = scenetest::world();
        const vec3d L = lightOf(w), eye = eyePosition();
        const double g0 = litGround(L);
        int once = 0;
        for (const vec3d& g : visibleGround(groundScene)) {
            int inside = 0, unsure = 0;
            for (const ball& b : groundScene) {
                int side = prismSide(g, b, L);
                inside += side > 0;
                unsure += side == 0;
            }
            if (unsure || inside != 1) continue;
            // The whole line of sight, behind the ground too, meets that prism alone.
            int touched = 0;
            for (const ball& b : groundScene) {
                int meet = segmentMeetsPrism(eye, g + (g - eye) * 10.0, b, L);
                touched += meet != -1;
            }
            if (touched != 1) continue;
            vec3d px = scenetest::toPixel(w, g);
            ASSERT_NEAR(f.at(px, 0), 0.8 * g0 + 0.2 * 255, 2.0);
            ASSERT_NEAR(f.at(px, 1), 0.8 * g0 + 0.2 * 255, 2.0);
            ASSERT_NEAR(f.at(px, 2), 0.8 * g0, 2.0);
            once++;
        }
        EXPECT_GT(once, 50);
    }
}

// Skipping the back faces with depth-fail counting leaves every count at zero: the frame is
// exactly the lit scene.
TEST_F(ShadowVolumesTest, SkippedBackFacesWithDepthFailDarkenNothing) {
    setLight(vec3d(0.6, 0.0, 0.8));
    placeBalls(groundScene);
    frame lit = render(none);
    setSwitches(0, 1, 1);
    frame f = render(volumes);
    EXPECT_TRUE(f.rgb == lit.rgb);
}

TEST_F(ShadowVolumesTest, EverySwitchCombinationRestoresTheStateContract) {
    setLight(vec3d(0.3, 0.2, 0.9));
    placeBalls(groundScene);
    for (int bits = 0; bits < 8; bits++) {
        SCOPED_TRACE(bits);
        setSwitches(bits & 1, (bits >> 1) & 1, (bits >> 2) & 1);
        scenetest::drawFrame(volumes, W, H);
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
        EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        GLboolean colour[4], depth;
        glGetBooleanv(GL_COLOR_WRITEMASK, colour);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
        for (int i = 0; i < 4; i++) EXPECT_TRUE(colour[i]);
        EXPECT_TRUE(depth);
        GLint func, src, dst;
        glGetIntegerv(GL_DEPTH_FUNC, &func);
        glGetIntegerv(GL_BLEND_SRC, &src);
        glGetIntegerv(GL_BLEND_DST, &dst);
        EXPECT_EQ(func, GL_LESS);
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
    }
}

}  // namespace
