// "Fitted Shadow Maps" rendered in a real context: shadows the fixed box over the ground square
// loses are held by the fitted one, the light at the horizon, the map it offers for the inset,
// and its figures against the ray-cast reference.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "shadows/techniques.h"
#include "tests/judged_frame.h"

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
// offers its map for the inset. A second ball stands between the first and the light, so the
// first one's side toward the light, still lit by its N.L, would be in its shadow.
TEST_F(FittedFrames, NoShadowAtTheHorizonAndTheMapOfferedAboveIt) {
    const vec3d centre(0.3, 0.4, 0.6), between(1.3, 0.4, 0.6);
    const double size = 0.2;
    world().objects = {placedObject(size, centre), placedObject(size, between)};
    // On the side toward the light, seen from above, clear of the other ball.
    const vec3d n = vec3d(1, 0, 0.6) / vec3d(1, 0, 0.6).mag(), side = centre + n * size;
    take_shadow_map();
    for (const vec3d& light : {vec3d(1.0, 0.0, 0.0), vec3d(0.8, 0.0, -0.6)}) {
        SCOPED_TRACE(testing::Message() << "light " << light.x << ", " << light.y << ", " << light.z);
        setLight(light);
        drawFrame(technique(), W, H);
        EXPECT_EQ(take_shadow_map(), nullptr);
        ASSERT_TRUE(clearOfObjects(world(), side, 0, true));
        ASSERT_GT(0.85 * litValue(0.8, n, light), 2 * 0.1 * 0.8 * 255) << "lit and shadowed would look alike";
        // As the scene's program lights it, to the facets' slant; the shadow would keep 0.1 of 0.8.
        EXPECT_GT(pixelAt(world(), side)[0], 0.85 * litValue(0.8, n, light)) << "the side toward the light";
        // The ground: N.L is zero, so only the ambient term.
        EXPECT_NEAR(grey(pixelAt(world(), vec3d(-0.5, 0.4, 0))), ambientGround, 2);
    }
    setLight(vec3d(0.4, -0.3, 0.85));
    drawFrame(technique(), W, H);
    EXPECT_NE(take_shadow_map(), nullptr);
}

// ---- the figures of whole frames ------------------------------------------------------------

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

namespace {

// The model ball turned 90 degrees about x: what stood up now lies along the view.
void turnModelAboutX() {
    for (int i = 0; i < 16; i++) gui_modelMat[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    gui_modelMat[5] = 0.0f, gui_modelMat[6] = 1.0f;
    gui_modelMat[9] = -1.0f, gui_modelMat[10] = 0.0f;
}

// The frame of the world as it stands under the slanted light, judged: shadows lost or cast
// where there are none on no more than `most` percent of the drawing area.
void expectShadowsHeld(double most) {
    setLight(vec3d(0.4, -0.3, 0.85));
    const qualityFigures f = judged().figures;
    ASSERT_TRUE(f.shadowPicture);
    EXPECT_GT(f.truthShadowed, 2000);
    EXPECT_LT(f.percent(f.wronglyLit() + f.wronglyShadowed()), most) << quality_line("Fitted Shadow Maps", f);
}

// Ground pixels ("None" shows them at the lit ground's grey) that the technique's frame shows
// strictly between the ambient and the lit level: the filter's soft edges.
long softGroundPixels(const frameJudgement& j, const vec3d& L) {
    const double lit = litGround(L);
    long n = 0;
    for (size_t i = 0; i + 2 < j.none.size(); i += 3) {
        const unsigned char *a = &j.none[i], *t = &j.technique[i];
        if (std::fabs(a[0] - lit) > 1 || a[1] != a[0] || a[2] != a[0]) continue;
        n += t[0] > ambientGround + 3 && t[0] < lit - 3;
    }
    return n;
}

}  // namespace

// The box follows the objects wherever the Model ball turns them and however close the eye comes:
// every shadow of the world held, for every shape (the teapot's spout and the plane's corners
// reach past the size).
TEST_F(FittedFrames, FiguresWithTheModelTurnedAndSeenClose) {
    const struct Case {
        const char* what;
        const char* type;
        bool turned;
        float distance;
        double most;  // wrongly shadowed + wrongly lit, percent: the teapots' goal is 0.25 (the
                      // spout's shadow edge on the body, moved a texel by the normal offset)
    } cases[] = {
        {"spheres, the model turned 90 degrees about x", "Sphere", true, 3.0f, 0.1},
        {"teapots, the model turned", "Teapot", true, 3.0f, 0.25},
        {"planes, the model turned", "Plane", true, 3.0f, 0.1},
        {"spheres seen close", "Sphere", false, 1.0f, 0.1},
        {"teapots seen close", "Teapot", false, 1.0f, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSettings();
        world().reset();
        shadow_mode = find_shadow_technique("Fitted Shadow Maps");
        model_mode = typeNamed(c.type);
        if (c.turned) turnModelAboutX();
        cameraDist = c.distance;
        expectShadowsHeld(c.most);
    }
}

// One object alone: the box is fitted to it, so whatever of it reaches past its size (the
// teapot's spout, the plane's corners) or toward the light must still be in the box. Turned
// with the model ball, the plane stands across the light; its whole shadow is held, as every
// other shape's.
TEST_F(FittedFrames, AnObjectAloneCastsItsWholeShadow) {
    for (const char* type : {"Sphere", "Teapot", "Torus", "Plane"}) {
        SCOPED_TRACE(type);
        model_mode = typeNamed(type);
        turnModelAboutX();
        // At (0.5, 0.3, 1.2) once turned: high enough that its shadow falls clear of it.
        world().objects = {placedObject(0.4, vec3d(0.5, 1.2, -0.3))};
        expectShadowsHeld(0.02);
    }
}

// Each detail switch puts back the one fault its label names, and leaves the others as they were:
// "Use the fixed box" loses the shadows beyond the ground square, "No slope bias" shadows the
// lit sides of the objects themselves (acne), "No filtering" leaves the shadows' edges hard.
TEST_F(FittedFrames, EachSwitchBringsBackItsOwnFaultAndNoOther) {
    const struct Case {
        const char* what;
        int details[3];
        bool shadowsLost, acne, hardEdges;
    } cases[] = {
        {"all off", {0, 0, 0}, false, false, false},
        {"Use the fixed box", {1, 0, 0}, true, false, false},
        {"No slope bias", {0, 1, 0}, false, true, false},
        {"No filtering", {0, 0, 1}, false, false, true},
    };
    world().reset();
    const vec3d L = vec3d(0.4, -0.3, 0.85) / vec3d(0.4, -0.3, 0.85).mag();
    setLight(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shadow_detail1 = c.details[0], shadow_detail2 = c.details[1], shadow_detail3 = c.details[2];
        const frameJudgement j = judged();
        const qualityFigures& f = j.figures;
        ASSERT_TRUE(f.shadowPicture);
        EXPECT_EQ(f.percent(f.wronglyLit()) > 0.2, c.shadowsLost) << quality_line("Fitted Shadow Maps", f);
        EXPECT_EQ(f.percent(f.wronglyShadowed()) > 1.0, c.acne) << quality_line("Fitted Shadow Maps", f);
        if (c.hardEdges) {
            EXPECT_EQ(softGroundPixels(j, L), 0) << "soft edges without the filter";
        } else {
            EXPECT_GT(softGroundPixels(j, L), 200) << "no soft edges with the filter";
        }
    }
}

// The filter's taps weigh the map evenly about the point looked up: the lit ground away from
// the shadows stays exactly lit, and each soft shadow holds as much darkness as the hard one ("No
// filtering"), centred where the hard one is. A tap missing and another counted twice moves every
// soft shadow a quarter of a texel toward the doubled one: several pixels under the coarsest map,
// where a correct filter stays within one.
TEST_F(FittedFrames, TheFilterSpreadsEachEdgeEvenlyAboutTheHardOne) {
    const int w = 900, h = 600;
    const vec3d L = vec3d(0.4, -0.3, 0.85) / vec3d(0.4, -0.3, 0.85).mag();
    const double size = 0.45;
    // Far apart under the coarsest map, so that a texel spans many pixels.
    const vec3d balls[] = {vec3d(-1.0, -0.5, 1.0), vec3d(2.0, 1.2, 1.0)};
    world().objects = {placedObject(size, balls[0]), placedObject(size, balls[1])};
    setLight(L);
    shadowmap_res = 2;
    noShadows none;
    drawFrame(none, w, h);
    const std::string plain = gltest::pixelsRGB(w, h);
    shadow_detail3 = 0;
    drawFrame(technique(), w, h);
    const std::string soft = gltest::pixelsRGB(w, h);
    shadow_detail3 = 1;
    drawFrame(technique(), w, h);
    const std::string hard = gltest::pixelsRGB(w, h);
    const double lit = litGround(L);

    for (const vec3d& c : balls) {
        SCOPED_TRACE(testing::Message() << "the shadow of the ball at " << c.x << ", " << c.y);
        const vec3d centre = toPixel(world(), onGround(c, L));
        // Two and a half radii: the shadow, stretched along the light and softened by a texel,
        // ends well within 85% of that.
        const int reach = int(2.5 * (toPixel(world(), onGround(c, L) + vec3d(size, 0, 0)).x - centre.x));
        // Darkness 0 (lit) to 1 (ambient only), summed with its pixel's place, over the ground
        // around the shadow.
        double sum[2] = {0, 0}, x[2] = {0, 0}, y[2] = {0, 0};
        long away = 0, dimmed = 0;
        for (int py = int(centre.y) - reach; py <= int(centre.y) + reach; py++)
            for (int px = int(centre.x) - reach; px <= int(centre.x) + reach; px++) {
                ASSERT_TRUE(px >= 0 && px < w && py >= 0 && py < h) << "the shadow is too near the edge";
                const size_t i = (size_t(py) * w + px) * 3;
                const int g = (unsigned char)plain[i];
                if (std::abs(g - lit) > 1 || (unsigned char)plain[i + 1] != g || (unsigned char)plain[i + 2] != g) continue;
                const std::string* frames[2] = {&soft, &hard};
                for (int k = 0; k < 2; k++) {
                    const double d = std::min(1.0, std::max(0.0, (lit - (unsigned char)(*frames[k])[i]) / (lit - ambientGround)));
                    sum[k] += d, x[k] += d * px, y[k] += d * py;
                }
                if (std::hypot(px - centre.x, py - centre.y) < 0.85 * reach) continue;
                away++;
                dimmed += std::fabs((unsigned char)soft[i] - lit) > 1;
            }
        ASSERT_GT(sum[1], 1000) << "no shadow around its centre";
        EXPECT_GT(away, 1000);
        EXPECT_EQ(dimmed, 0) << "lit ground away from the shadow dimmed by the filter";
        EXPECT_NEAR(sum[0] / sum[1], 1.0, 0.03) << "darkness gained or lost by the filter";
        EXPECT_LT(std::hypot(x[0] / sum[0] - x[1] / sum[1], y[0] / sum[0] - y[1] / sum[1]), 1.5)
            << "the soft shadow's centre moved off the hard one's";
    }
}
