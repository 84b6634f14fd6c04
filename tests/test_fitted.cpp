// "Fitted Shadow Maps" rendered in a real context: shadows the fixed box over the ground square
// loses are held by the fitted one, the light at the horizon, the map it offers for the inset,
// and its figures against the ray-cast reference.
#include <cmath>
#include <string>
#include <vector>

#include "demo/frame_view.h"
#include "shadows/techniques.h"
#include "tests/scene_fixture.h"

typedef vorn::Vector3dT<double> vec3d;
using namespace scenetest;

namespace {

const int W = 400, H = 300;
const double ambientGround = 0.6 * 255 * 0.1;

class FittedFrames : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        saved = world().objects;
        shadow_mode = find_shadow_technique("Fitted Shadow Maps");
        ASSERT_GE(shadow_mode, 0);
    }
    void TearDown() override {
        world().objects = saved;
        resetSettings();
    }
    shadowMethod& technique() {
        static shadowMethod* t = shadow_techniques[find_shadow_technique("Fitted Shadow Maps")].make();
        return *t;
    }

    std::vector<drawObject> saved;
};

// Where the light's line through p meets the ground itself.
vec3d onGround(const vec3d& p, const vec3d& L) { return vec3d(p.x - L.x / L.z * p.z, p.y - L.y / L.z * p.z, 0); }

// A ball placed outside the fixed box (the ground square from -1.5 to 1.5, 3.0 high along the
// light) shadows the ground where the light's line through its centre meets it: there the
// fitted map keeps only the ambient term, and the fixed box ("Use the fixed box") leaves it lit.
// Ground well beside the shadow stays lit under both.
TEST_F(FittedFrames, ShadowsBeyondTheFixedBoxAreHeld) {
    struct Case {
        const char* what;
        vec3d light, centre;
        double size;
    } cases[] = {
        {"low light: the ball stands before the box's slanted side", vec3d(0.8, 0.1, 0.35), vec3d(0.0, 0.3, 1.0), 0.15},
        {"ball beyond the ground square's side", vec3d(0.4, -0.3, 0.85), vec3d(2.6, 0.5, 1.2), 0.2},
        {"ball beyond the square's far side, light high", vec3d(0.0, 0.4, 0.9), vec3d(0.4, 2.4, 1.5), 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().objects = {placedObject(c.size, c.centre)};
        setLight(c.light);
        const vec3d L = c.light / c.light.mag();
        const vec3d shadow = onGround(c.centre, L);
        // Lit ground: beside the shadow by three radii, across the light.
        const vec3d across = cross(L, vec3d(0, 0, 1)) / cross(L, vec3d(0, 0, 1)).mag();
        const vec3d beside = shadow + across * (3.0 * c.size);
        for (int fixedBox : {0, 1}) {
            shadow_detail1 = fixedBox;
            drawFrame(technique(), W, H);
            ASSERT_TRUE(clearOfObjects(world(), shadow)) << "the shadow's centre is hidden";
            vec3d px = toPixel(world(), shadow);
            ASSERT_TRUE(px.x >= 0 && px.x < W && px.y >= 0 && px.y < H) << "the shadow is off the picture";
            const double want = fixedBox ? litGround(L) : ambientGround;
            EXPECT_NEAR(grey(pixelAt(world(), shadow)), want, 2) << (fixedBox ? "fixed box" : "fitted box");
            EXPECT_NEAR(grey(pixelAt(world(), beside)), litGround(L), 2) << "beside the shadow";
        }
    }
}

// Two balls far apart, each casting on the ground: one map holds both shadows, at every
// resolution, and the balls' own tops facing the light stay lit (no acne).
TEST_F(FittedFrames, OneMapHoldsShadowsFarApartAtEveryResolution) {
    const vec3d L = vec3d(0.4, -0.3, 0.85) / vec3d(0.4, -0.3, 0.85).mag();
    const vec3d a(-1.6, -0.9, 0.5), b(2.2, 1.6, 0.7);
    const double size = 0.2;
    world().objects = {placedObject(size, a), placedObject(size, b)};
    setLight(L);
    for (int res = 0; res < 3; res++) {
        SCOPED_TRACE(shadowmap_res_names[res]);
        shadowmap_res = res;
        drawFrame(technique(), W, H);
        for (const vec3d& c : {a, b}) {
            // Only the ambient term at "High"; at the coarser maps the filter lets a little light
            // into so small a shadow, which stays below the halfway level the reference judges by.
            const int shade = grey(pixelAt(world(), onGround(c, L)));
            if (res == 0) {
                EXPECT_NEAR(shade, ambientGround, 2);
            }
            EXPECT_LT(shade, (ambientGround + litGround(L)) / 2);
            // The top of the ball facing the light: lit as the scene's program lights it.
            const vec3d top = c + L * (size * 0.98);
            EXPECT_GT(pixelAt(world(), top)[0], 0.9 * litValue(0.8, L, L));
        }
    }
}

// At or below the horizon nothing is shadowed, and the frame offers no map; above it the frame
// offers its map for the inset.
TEST_F(FittedFrames, NoShadowAtTheHorizonAndTheMapOfferedAboveIt) {
    const vec3d centre(0.3, 0.4, 0.6);
    world().objects = {placedObject(0.2, centre)};
    take_shadow_map();
    for (const vec3d& light : {vec3d(1.0, 0.0, 0.0), vec3d(0.8, 0.0, -0.6)}) {
        setLight(light);
        drawFrame(technique(), W, H);
        EXPECT_EQ(take_shadow_map(), nullptr);
        // The lit ground: N.L is zero, so only the ambient term; the same with or without shadow.
        EXPECT_NEAR(grey(pixelAt(world(), vec3d(-0.5, 0.4, 0))), ambientGround, 2);
    }
    setLight(vec3d(0.4, -0.3, 0.85));
    drawFrame(technique(), W, H);
    EXPECT_NE(take_shadow_map(), nullptr);
}

// ---- the figures of whole frames ------------------------------------------------------------

frameJudgement judged(int w, int h) {
    gltest::window(w, h);
    win_w = view_w = w;
    win_h = view_h = h;
    frameJudgement j;
    EXPECT_TRUE(judge_display_frame(world(), w, h, j));
    return j;
}

// Under the low light whose shadows all leave the fixed box, the fitted map gets nearly every
// pixel right; "Use the fixed box" puts the fault back: every truly shadowed pixel wrongly lit.
TEST_F(FittedFrames, FiguresUnderALowLight) {
    world().reset();
    setLight(vec3d(0.8, 0.1, 0.35));
    frameJudgement j = judged(900, 600);
    const qualityFigures& f = j.figures;
    ASSERT_TRUE(f.shadowPicture);
    EXPECT_GT(f.truthShadowed, 1000);
    EXPECT_LT(f.percent(f.wronglyLit() + f.wronglyShadowed()), 0.2) << quality_line("Fitted Shadow Maps", f);

    shadow_detail1 = 1;
    frameJudgement k = judged(900, 600);
    EXPECT_EQ(k.figures.wronglyLit(), k.figures.truthShadowed) << quality_line("Fitted Shadow Maps", k.figures);
    EXPECT_EQ(k.figures.wronglyShadowed(), 0) << quality_line("Fitted Shadow Maps", k.figures);
}

// With the light straight down and slanted, what a viewer sees wrong stays at the shadows' edges:
// the filter's taps no longer reach the faceted mesh's depths, which left dotted lines along the
// spheres' facets and crosshatch on their lit faces, darkened part of the way. The old figures
// stay as they were: the lookups moved out along the normals let no light under the contacts.
TEST_F(FittedFrames, NoVisibleFaultInsideTheSurfaces) {
    struct Case {
        const char* what;
        vec3d light;
    } cases[] = {{"light straight down", vec3d(0, 0, 1)}, {"light slanted", vec3d(0.4, -0.3, 0.85)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world().reset();
        setLight(c.light);
        frameJudgement j = judged(900, 600);
        const qualityFigures& f = j.figures;
        ASSERT_TRUE(f.shadowPicture);
        EXPECT_GT(f.truthShadowed, 1000);
        const std::string line = quality_line("Fitted Shadow Maps", f);
        EXPECT_LE(f.percent(f.tooDarkAway + f.tooBrightAway), 0.05) << line;
        EXPECT_LE(f.percent(f.tooDark + f.tooBright), 0.30) << line;
        EXPECT_LT(f.percent(f.wronglyLit() + f.wronglyShadowed()), 0.2) << line;
    }
}

}  // namespace
