// Mesh shadow volumes as the user sees them: placed objects drawn through the real technique,
// every sampled ground pixel compared with what the true shape hides from the light, and the
// figures of whole frames judged against the ray-cast reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "shadows/techniques.h"
#include "tests/judged_frame.h"

using namespace scenetest;

namespace {

typedef vorn::Vector3dT<double> vec3d;

const int W = 400, H = 300;
// World-space slack around every outline: more than a pixel at the ground, far more than the
// gap between a shape and its facets.
const double margin = 0.015;

// The signed distance, world units, from x to the true shape of an upright object placed at
// pos with the given size: negative inside.
typedef std::function<double(const vec3d& x)> shape;

shape torusAt(const vec3d& pos, double size) {
    // The torus drawn for "Torus": tube radius 0.2 about a circle of radius 0.5 in the object's
    // xy plane.
    return [=](const vec3d& x) {
        vec3d q = (x - pos) / size;
        return (std::sqrt(std::pow(std::hypot(q.x, q.y) - 0.5, 2) + q.z * q.z) - 0.2) * size;
    };
}

// The least distance to the shape along the segment a..b, in steps far finer than the margin.
double closestAlong(const shape& s, const vec3d& a, const vec3d& b) {
    const int steps = std::max(10, int((b - a).mag() / 0.002));
    double least = HUGE_VAL;
    for (int i = 0; i <= steps; i++) least = std::min(least, s(a + (b - a) * (double(i) / steps)));
    return least;
}

class MeshVolumesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
    }
    void TearDown() override { resetSettings(); }

    // Draws one frame through the technique with these switches and reads it back.
    std::string render(int d1, int d2, int d3) {
        shadow_detail1 = d1, shadow_detail2 = d2, shadow_detail3 = d3;
        drawFrame(volumes, W, H);
        return gltest::pixelsRGB(W, H);
    }
    // The red channel of the pixel where ground point g lands.
    int at(const std::string& rgb, const vec3d& g) {
        vec3d px = toPixel(world(), g);
        int x = int(std::floor(px.x)), y = int(std::floor(px.y));
        return (unsigned char)rgb[(size_t(y) * W + x) * 3];
    }
    bool onScreen(const vec3d& g) {
        vec3d px = toPixel(world(), g);
        return px.x > 3 && px.x < W - 3 && px.y > 3 && px.y < H - 3;
    }

    meshShadowVolumes volumes;
};

// A flat torus under a slanted light: the ground is dark where the light's line from it meets
// the tube and lit where it passes through the hole, as the true torus says pixel by pixel. The
// circle about the centre, which "Circle silhouettes" puts back, darkens the hole's light too.
TEST_F(MeshVolumesTest, TheTorusHoleLetsTheLightOntoTheGround) {
    const vec3d pos(0.5, 0.5, 0.6), L(0.6, 0.0, 0.8);
    const double size = 0.4;
    model_mode = typeNamed("Torus");
    setLight(L);
    world().objects.assign(1, placedObject(size, pos, vec3d(1, 1, 1)));
    const shape torus = torusAt(pos, size);
    const vec3d eye = eyePosition();
    const double lit = litGround(L);

    const std::string frame = render(0, 0, 0);
    int shadowed = 0, litPixels = 0;
    for (double x = -0.6; x <= 1.6; x += 0.01)
        for (double y = -0.3; y <= 1.3; y += 0.01) {
            const vec3d g(x, y, 0);
            if (!onScreen(g) || closestAlong(torus, g, eye) < margin) continue;
            const double d = closestAlong(torus, g, g + L * 3.0);
            if (std::fabs(d) < margin) continue;
            ASSERT_NEAR(at(frame, g), d < 0 ? 0.2 * lit : lit, 2.0) << "ground " << x << ", " << y;
            (d < 0 ? shadowed : litPixels)++;
        }
    EXPECT_GT(shadowed, 300);
    EXPECT_GT(litPixels, 3000);

    // The light's line through the centre of the hole.
    const vec3d hole = pos - L * (pos.z / L.z);
    ASSERT_GT(closestAlong(torus, hole, hole + L * 3.0), margin);
    EXPECT_NEAR(at(frame, hole), lit, 2.0) << "the hole's light on the ground";
    EXPECT_NEAR(at(render(0, 0, 1), hole), 0.2 * lit, 2.0) << "the circle's shadow over the hole";
}

// The eye inside the volumes of spheres stacked above it, the light straight overhead: counted
// behind the surface, the ground under them is dark (however many volumes hold it) and all
// around it lit; counted in front of it, as "Depth-pass counting" does, no wall lies between the
// eye and the shadowed ground, and every ray leaving the volumes takes them off the count, so
// both come out the wrong way round.
TEST_F(MeshVolumesTest, TheCountStaysRightWithTheEyeInsideVolumes) {
    const vec3d above(0.5, 0.5, 4.5), L(0, 0, 1);
    const double size = 0.3;
    for (int stacked : {1, 3}) {
        SCOPED_TRACE(testing::Message() << stacked << " spheres above the eye");
        world().objects.clear();
        for (int k = 0; k < stacked; k++) world().objects.push_back(placedObject(size, above + vec3d(0, 0, 0.8 * k)));
        const vec3d eye = eyePosition();
        ASSERT_LT(std::hypot(eye.x - above.x, eye.y - above.y), 0.5 * size);
        ASSERT_LT(eye.z, above.z - size) << "the eye must lie in the volumes, below the spheres";
        const double lit = litGround(L);
        // The faceted sphere's outline from above lies between its polygon's inner and outer radius.
        const double inner = size * std::cos(M_PI / 10) * std::cos(M_PI / 10), outer = size;

        const std::string fail = render(0, 0, 0), pass = render(0, 1, 0);
        int shadowed = 0, litPixels = 0;
        for (double x = -0.5; x <= 1.5; x += 0.01)
            for (double y = -0.2; y <= 1.2; y += 0.01) {
                const vec3d g(x, y, 0);
                if (!onScreen(g)) continue;
                const double r = std::hypot(x - above.x, y - above.y);
                if (r > inner - margin && r < outer + margin) continue;
                const bool inside = r < inner;
                ASSERT_NEAR(at(fail, g), inside ? 0.2 * lit : lit, 2.0) << "ground " << x << ", " << y;
                ASSERT_NEAR(at(pass, g), inside ? lit : 0.2 * lit, 2.0) << "depth pass, ground " << x << ", " << y;
                (inside ? shadowed : litPixels)++;
            }
        EXPECT_GT(shadowed, 200);
        EXPECT_GT(litPixels, 3000);
    }
}

// The eye within a sphere whose near side the near plane cuts away, the light slanted: the eye
// sees the inside of the sphere's far wall, on which the volume's cap lies, right in front of
// it. The cap keeps the sphere's inside out of its own volume, as it keeps out the outside of the
// side away from the light, which only the ambient term lights: nothing there is darkened again.
TEST_F(MeshVolumesTest, ASphereAroundTheEyeKeepsItsInsideAsItIsLit) {
    const vec3d L(0.3, -0.2, 0.93);
    setLight(L);
    const vec3d eye = eyePosition();
    world().objects.assign(1, placedObject(0.35, eye + vec3d(0.05, 0.0, -0.1), vec3d(1, 1, 1)));
    noShadows none;
    drawFrame(none, W, H);
    const std::string plain = gltest::pixelsRGB(W, H);
    const std::string shown = render(0, 0, 0);
    int differing = 0, bright = 0;
    for (int i = 0; i < W * H; i++) {
        differing += std::abs((unsigned char)shown[3 * i] - (unsigned char)plain[3 * i]) > 2;
        bright += (unsigned char)plain[3 * i] > 40;
    }
    EXPECT_EQ(differing, 0) << "pixels of the sphere's inside darkened";
    EXPECT_GT(bright, 1000) << "the inside shows no lit side";
}

// Each detail switch puts back the one fault its label names, and leaves the others as they were:
// "Show shadow volumes" draws no shadow picture; "Depth-pass counting" is as right as the default
// with the eye outside every volume but wrong in the close view, where the near plane cuts
// them; "Circle silhouettes" shadows the torus's hole again.
TEST_F(MeshVolumesTest, EachSwitchBringsBackItsOwnFaultAndNoOther) {
    const struct Case {
        const char* what;
        int details[3];
        const char* type;
        float distance;
        bool shadowPicture;
        double least, most;  // wrongly shadowed + wrongly lit, percent of the drawing area
    } cases[] = {
        {"all off", {0, 0, 0}, "Sphere", 3.0f, true, 0.0, 0.05},
        {"all off, close", {0, 0, 0}, "Sphere", 1.0f, true, 0.0, 0.05},
        {"all off, tori", {0, 0, 0}, "Torus", 3.0f, true, 0.0, 0.05},
        {"Show shadow volumes", {1, 0, 0}, "Sphere", 3.0f, false, 0.0, 0.0},
        {"Depth-pass counting", {0, 1, 0}, "Sphere", 3.0f, true, 0.0, 0.05},
        {"Depth-pass counting, close", {0, 1, 0}, "Sphere", 1.0f, true, 2.0, 100.0},
        {"Depth-pass counting, tori", {0, 1, 0}, "Torus", 3.0f, true, 0.0, 0.05},
        {"Circle silhouettes, tori", {0, 0, 1}, "Torus", 3.0f, true, 2.0, 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSettings();
        world().reset();
        shadow_mode = find_shadow_technique("Mesh Shadow Volumes");
        shadow_detail1 = c.details[0], shadow_detail2 = c.details[1], shadow_detail3 = c.details[2];
        model_mode = typeNamed(c.type);
        cameraDist = c.distance;
        setLight(vec3d(0.4, -0.3, 0.85));
        const qualityFigures f = judged().figures;
        ASSERT_EQ(f.shadowPicture, c.shadowPicture);
        if (!c.shadowPicture) continue;
        const double wrong = f.percent(f.wronglyShadowed() + f.wronglyLit());
        EXPECT_GE(wrong, c.least) << quality_line(c.type, f);
        EXPECT_LE(wrong, c.most) << quality_line(c.type, f);
    }
}

// "Show shadow volumes" blends the volumes' faces over the scene in yellow at alpha 0.2 and
// darkens nothing: every pixel is the lit one or that colour over it.
TEST_F(MeshVolumesTest, ShownVolumesAreFaintYellowAndDarkenNothing) {
    setLight(vec3d(0.4, -0.3, 0.85));
    noShadows none;
    drawFrame(none, W, H);
    const std::string lit = gltest::pixelsRGB(W, H), shown = render(1, 0, 0);
    int yellowed = 0;
    for (int i = 0; i < W * H; i++) {
        const unsigned char* a = (const unsigned char*)&lit[3 * i];
        const unsigned char* b = (const unsigned char*)&shown[3 * i];
        if (std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2) continue;
        // One or more layers of yellow: red and green move toward 255, blue toward 0.
        ASSERT_GE(b[0], a[0]) << "pixel " << i % W << ", " << i / W;
        ASSERT_GE(b[1], a[1]);
        ASSERT_LE(b[2], a[2]);
        yellowed++;
    }
    EXPECT_GT(yellowed, 1000);

    // Not a shadow picture, so the reference judges none of its pixels.
    shadow_mode = find_shadow_technique("Mesh Shadow Volumes");
    EXPECT_FALSE(judged().figures.shadowPicture);
}

// ---- the figures of whole frames ------------------------------------------------------------

// Shapes the circle fits badly come out right from their own edges: the torus, whose circle
// shadows its hole, and the teapot, which reaches past its circle; the circle puts the torus's
// fault back. Every shape comes out right seen close, too.
TEST_F(MeshVolumesTest, OwnEdgesRemoveTheCircleFaults) {
    struct figureCase {
        const char* type;
        int circles;
        double most;   // wrongly shadowed + wrongly lit, percent of the drawing area
        double least;  // wrongly shadowed at least, percent
        float distance;
    } cases[] = {
        {"Torus", 0, 0.10, 0.0, 3.0f},  {"Teapot", 0, 0.25, 0.0, 3.0f}, {"Torus", 1, 100.0, 2.0, 3.0f},
        // Open surfaces shadow with both sides.
        {"Plane", 0, 0.05, 0.0, 3.0f},
        // Seen close, the near plane cuts volumes: counted behind the surface, caps and all.
        {"Sphere", 0, 0.05, 0.0, 1.0f}, {"Teapot", 0, 0.05, 0.0, 1.0f}, {"Torus", 0, 0.05, 0.0, 1.0f},
        {"Plane", 0, 0.05, 0.0, 1.0f},
    };
    for (const figureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << (c.circles ? ", circle silhouettes" : "") << ", distance "
                                        << c.distance);
        resetSettings();
        world().reset();
        shadow_mode = find_shadow_technique("Mesh Shadow Volumes");
        shadow_detail3 = c.circles;
        model_mode = typeNamed(c.type);
        cameraDist = c.distance;
        setLight(vec3d(0.4, -0.3, 0.85));
        const qualityFigures f = judged().figures;
        ASSERT_TRUE(f.shadowPicture);
        EXPECT_GT(f.truthShadowed, 1000);
        EXPECT_LE(f.percent(f.wronglyShadowed() + f.wronglyLit()), c.most) << quality_line(c.type, f);
        EXPECT_GE(f.percent(f.wronglyShadowed()), c.least) << quality_line(c.type, f);
    }
}

// Volumes pushed off the facets they start from, and the shading deciding where a surface turns
// from the light: no sawtooth of facets across the teapots' dark sides under a low light, near or
// far, while the torus still shadows its own inner ring and the teapot its body under the spout.
TEST_F(MeshVolumesTest, TheTerminatorFollowsTheShadingNotTheFacets) {
    struct figureCase {
        const char* type;
        vec3d light;
        float zoom;
        double away, total;  // visibly wrong away from the true edges, and anywhere, percent at most
    } cases[] = {{"Teapot", {0.8, 0.1, 0.35}, 0.5f, 0.05, 0.15},
                 {"Teapot", {0.8, 0.1, 0.35}, 1.5f, 0.05, 0.40},
                 {"Torus", {0.4, -0.3, 0.85}, 1.5f, 0.05, 0.15}};
    for (const figureCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << ", zoom " << c.zoom);
        resetSettings();
        world().reset();
        shadow_mode = find_shadow_technique("Mesh Shadow Volumes");
        model_mode = typeNamed(c.type);
        cameraZoom = c.zoom;
        setLight(c.light);
        const qualityFigures f = judged().figures;
        ASSERT_TRUE(f.shadowPicture);
        EXPECT_GT(f.truthShadowed, 5000) << "the objects' own shadows are in the frame";
        EXPECT_LE(f.percent(f.tooDarkAway + f.tooBrightAway), c.away) << quality_line(c.type, f);
        EXPECT_LE(f.percent(f.tooDark + f.tooBright), c.total) << quality_line(c.type, f);
        EXPECT_LE(f.percent(f.wronglyShadowed() + f.wronglyLit()), 0.15) << quality_line(c.type, f);
    }
}

// A closed shape's real holes are shut in its volume: the teapots' spout tips, open, once let a
// round spot of light into each spout's shadow on its body, a fault inside a surface and so away
// from the true edges; the shadow is now as dark there as the truth says.
TEST_F(MeshVolumesTest, NoLightLeaksThroughTheTeapotsSpoutTips) {
    resetSettings();
    world().reset();
    shadow_mode = find_shadow_technique("Mesh Shadow Volumes");
    model_mode = typeNamed("Teapot");
    cameraZoom = 1.5f;
    setLight(vec3d(0.8, 0.1, 0.35));
    const qualityFigures f = judged().figures;
    ASSERT_TRUE(f.shadowPicture);
    EXPECT_GT(f.truthShadowed, 5000) << "the spouts' shadows are in the frame";
    EXPECT_LE(f.percent(f.tooBrightAway), 0.01) << quality_line("Teapot", f);
}

}  // namespace
