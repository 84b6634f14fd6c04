// The ray-cast reference: its triangles against the GL's own depth buffer, its shadows against
// geometry worked out by hand, the figures of two techniques whose errors are known, and the
// judging of single pixels.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "demo/display.h"
#include "demo/scene_options.h"
#include "glutil/program.h"
#include "reference/capture.h"
#include "reference/reference.h"
#include "tests/judged_frame.h"
#include "tests/pictures.h"
#include "tests/program_run.h"
#include "tests/scene_fixture.h"

using vorn::Vector3dT;
using namespace scenetest;

namespace {

const int W = 300, H = 200;

// The view ball tilted by `degrees` about the world's x axis: the eye looks at the scene centre
// from the side of negative y, so the ground under a raised object shows beside it.
void tiltView(double degrees) {
    double a = degrees * M_PI / 180.0;
    for (int i = 0; i < 16; i++) gui_viewMat[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    gui_viewMat[5] = float(std::cos(a));
    gui_viewMat[6] = float(-std::sin(a));
    gui_viewMat[9] = float(std::sin(a));
    gui_viewMat[10] = float(std::cos(a));
}

// The "None" frame of the world as it stands, with the reference cast from it.
referenceFrame referenceOfNone(bool withDepth = true, std::vector<float>* glDepth = nullptr) {
    static noShadows none;
    drawFrame(none, W, H);
    std::vector<float> depth = read_depth(W, H);
    if (glDepth) *glDepth = depth;
    capturedTriangles tris = capture_triangles(world());
    return cast_reference(world(), tris, W, H, withDepth ? depth : std::vector<float>());
}

// Index into a w x h reference's arrays of the pixel where world point p lands.
size_t indexAt(const Vector3dT<double>& p, int w = W, int h = H) {
    Vector3dT<double> px = toPixel(world(), p);
    int x = int(std::floor(px.x)), y = int(std::floor(px.y));
    EXPECT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << "off the picture: " << x << "," << y;
    return size_t(h - 1 - y) * w + size_t(x);
}

const char* stateName(truthState s) {
    switch (s) {
    case truthState::background: return "background";
    case truthState::shadowed: return "shadowed";
    case truthState::lit: return "lit";
    default: return "uncounted";
    }
}

class ReferenceTest : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
    }
    void TearDown() override { resetSettings(); }
};

// ---- the triangles ----------------------------------------------------------------------------

// Every pixel's eye ray meets the captured triangles at the depth the GL stored there, to within
// a few steps of the 24-bit buffer; the pixels where they differ all lie on a silhouette, next to
// a jump in the GL's own depth.
TEST_F(ReferenceTest, CapturedTrianglesGiveBackTheDepthBuffer) {
    const double step = 1.0 / 16777215.0;
    for (int type = 0; type < 4; type++) {
        SCOPED_TRACE(model_mode_names[type]);
        resetSettings();
        model_mode = type;
        tiltView(50);
        std::vector<float> gl;
        referenceFrame ref = referenceOfNone(false, &gl);
        long objectPixels = 0, groundPixels = 0, off = 0, offAwayFromEdges = 0;
        double worst = 0;
        for (int r = 0; r < H; r++)
            for (int c = 0; c < W; c++) {
                size_t i = size_t(r) * W + c;
                if (ref.depth[i] < 1.0f) (ref.onObject[i] ? objectPixels : groundPixels)++;
                double d = std::fabs(double(ref.depth[i]) - double(gl[i]));
                if (d <= 2 * step) continue;
                off++;
                bool edge = false;
                for (int dr = -1; dr <= 1; dr++)
                    for (int dc = -1; dc <= 1; dc++) {
                        int rr = r + dr, cc = c + dc;
                        if (rr < 0 || rr >= H || cc < 0 || cc >= W) continue;
                        edge = edge || std::fabs(gl[size_t(rr) * W + cc] - gl[i]) > 1e-4;
                    }
                if (!edge) {
                    offAwayFromEdges++;
                    worst = std::max(worst, d);
                }
            }
        EXPECT_GT(objectPixels, 800);
        EXPECT_GT(groundPixels, 10000);
        EXPECT_EQ(offAwayFromEdges, 0) << "worst " << worst / step << " steps";
        EXPECT_LT(off, W * H / 50);
    }
}

// ---- shadows worked out by hand ---------------------------------------------------------------

// One sphere of radius 0.2 whose centre stands 1.0 above the ground: the light's line through its
// centre meets the ground height * (lx/lz, ly/lz) away from the point below it. There the ground
// is shadowed, and so is ground half the radius from it; ground past the shadow's edge (the radius
// across the light, the radius / lz along it) is lit, as is the point straight below for a slanted
// light.
TEST_F(ReferenceTest, OneSphereShadowsTheGroundWhereTheLightLineMeetsIt) {
    const double r = 0.2, height = 1.0;
    const Vector3dT<double> centre(0.5, 0.5, height);
    struct Case {
        Vector3dT<double> light;
    } cases[] = {{{0, 0, 1}}, {{0.3, -0.2, 0.9}}, {{-0.4, 0.3, 0.8}}};
    for (const Case& k : cases) {
        Vector3dT<double> L = k.light.dir();
        SCOPED_TRACE(testing::Message() << "light " << L.x << "," << L.y << "," << L.z);
        resetSettings();
        setLight(L);
        tiltView(50);
        world().objects.assign(1, placedObject(r, centre));
        referenceFrame ref = referenceOfNone();

        const Vector3dT<double> shadow(centre.x - height * L.x / L.z, centre.y - height * L.y / L.z, 0);
        auto expectAt = [&](const Vector3dT<double>& p, truthState want, const char* what) {
            size_t i = indexAt(p);
            EXPECT_EQ(ref.onObject[i], 0) << what << ": the sphere hides the ground there";
            EXPECT_STREQ(stateName(ref.state[i]), stateName(want)) << what << " at " << p.x << "," << p.y;
        };
        expectAt(shadow, truthState::shadowed, "the shadow's centre");
        // The shadow's axes: along the light's horizontal direction it is stretched by 1 / lz.
        double hl = std::hypot(L.x, L.y);
        Vector3dT<double> along = hl > 1e-9 ? Vector3dT<double>(L.x / hl, L.y / hl, 0) : Vector3dT<double>(1, 0, 0);
        Vector3dT<double> across(-along.y, along.x, 0);
        for (int a = 0; a < 8; a++) {
            double t = a * M_PI / 4;
            Vector3dT<double> u = along * (std::cos(t) / L.z) + across * std::sin(t);
            expectAt(shadow + u * (0.5 * r), truthState::shadowed, "half the radius in");
            expectAt(shadow + u * (1.25 * r), truthState::lit, "past the radius");
        }
        if (hl > 1e-9) expectAt(Vector3dT<double>(centre.x, centre.y, 0), truthState::lit, "straight below");
        // The sphere's top faces the light and nothing stands above it.
        size_t top = indexAt(centre + L * r * 0.98);
        EXPECT_EQ(ref.onObject[top], 1);
        EXPECT_EQ(ref.state[top], truthState::lit);
    }
}

// Where lit and shadowed look alike the truth judges nothing: the ground seen from below while
// the light shines on its top (the side the eye sees faces away from the light), and the ground
// under a light so low that N.L is under 0.1. Just above 0.1, and with the eye above the ground,
// it is judged. The world is empty, so nothing can shadow the ground anyway.
TEST_F(ReferenceTest, SurfacesLitFromBehindOrAtAGrazeAreNotCounted) {
    struct Case {
        const char* what;
        double tilt;  // the view ball's, degrees: past 103 the eye is below the ground
        Vector3dT<double> light;
        truthState want;
    } cases[] = {
        {"the eye above, the light above", 50, {0, 0, 1}, truthState::lit},
        {"the eye below, the light above", 130, {0, 0, 1}, truthState::uncounted},
        {"the eye below, a slanted light above", 130, {0.3, -0.2, 0.9}, truthState::uncounted},
        {"N.L 0.15", 50, {1, 0, 0.152}, truthState::lit},
        {"N.L 0.05", 50, {1, 0, 0.05}, truthState::uncounted},
        {"the light below the ground", 50, {0.3, 0.2, -0.9}, truthState::uncounted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSettings();
        setLight(c.light);
        tiltView(c.tilt);
        world().objects.clear();
        referenceFrame ref = referenceOfNone();
        long ground = 0, otherwise = 0;
        for (size_t i = 0; i < ref.state.size(); i++) {
            if (ref.state[i] == truthState::background) continue;
            ground++;
            otherwise += ref.state[i] != c.want;
        }
        EXPECT_GT(ground, W * H / 4) << "the ground fills too little of the picture to tell";
        EXPECT_EQ(otherwise, 0) << "of " << ground << " ground pixels, not " << stateName(c.want);
    }
}

// The truth a viewer should see is the smooth surface's: a lone sphere's facets never shadow its
// own lit side (the faceted truth does, along the terminator), every pixel whose smooth N.L is 0
// or less is in its own shadow, and a torus still shadows its own inner ring.
TEST_F(ReferenceTest, TheSmoothSurfaceShadowsOnlyWhatItHides) {
    struct Case {
        int type;
        Vector3dT<double> light;
        bool shadowsItself;
    } cases[] = {{0, {0.8, 0.1, 0.35}, false}, {0, {0, 0, 1}, false}, {2, {0.8, 0.1, 0.35}, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << model_mode_names[k.type] << " light " << k.light.x << "," << k.light.y
                                        << "," << k.light.z);
        resetSettings();
        model_mode = k.type;
        setLight(k.light);
        tiltView(50);
        world().objects.assign(1, placedObject(0.8, Vector3dT<double>(0.5, 0.5, 1.0)));
        referenceFrame ref = referenceOfNone();
        long facing = 0, facingShadowed = 0, away = 0, awayLit = 0;
        for (size_t i = 0; i < ref.seen.size(); i++) {
            if (!ref.onObject[i] || ref.seen[i] == truthState::uncounted) continue;
            const bool shadowed = ref.seen[i] == truthState::shadowed;
            if (ref.dotNL[i] > 0.0f) facing++, facingShadowed += shadowed;
            else away++, awayLit += !shadowed;
        }
        EXPECT_GT(facing, 1000);
        EXPECT_GT(away, 200);
        EXPECT_EQ(awayLit, 0);
        if (k.shadowsItself) EXPECT_GT(facingShadowed, 10);
        else EXPECT_EQ(facingShadowed, 0);
    }
}

// ---- the figures of whole frames ------------------------------------------------------------

// A volume is exact up to its extruded circle: spheres under the light straight above lose only
// a rim along their outlines, and shadow nothing that the truth leaves lit beyond that rim.
TEST_F(ReferenceTest, ShadowVolumesOfSpheresAreNearlyExact) {
    shadow_mode = 4;
    frameJudgement j = judged(900, 600);
    const qualityFigures& f = j.figures;
    ASSERT_TRUE(f.shadowPicture);
    EXPECT_GT(f.truthShadowed, 1000);
    EXPECT_GT(f.counted, 400000);
    EXPECT_LT(f.percent(f.wronglyLit()), 0.05) << quality_line("Shadow Volumes", f);
    EXPECT_LT(f.percent(f.wronglyShadowed()), 0.3) << quality_line("Shadow Volumes", f);
}

// Under a low light the map's box over the ground square holds no object, so the maps draw no
// shadow at all: every pixel the truth shadows is wrongly lit, and nothing else is wrong.
TEST_F(ReferenceTest, ShadowMapsUnderALowLightLoseEveryShadow) {
    shadow_mode = 5;
    setLight(Vector3dT<double>(0.8, 0.1, 0.35));
    frameJudgement j = judged(900, 600);
    const qualityFigures& f = j.figures;
    ASSERT_TRUE(f.shadowPicture);
    EXPECT_GT(f.truthShadowed, 1000);
    EXPECT_EQ(f.wronglyLit(), f.truthShadowed) << quality_line("Shadow Maps", f);
    EXPECT_EQ(f.wronglyShadowed(), 0) << quality_line("Shadow Maps", f);
}

// Everything a viewer sees wrong, in one figure: the share of the drawing area visibly too dark
// and too bright.
double visiblyWrong(const qualityFigures& f) { return f.percent(f.tooDark + f.tooBright); }

// The visibly too dark pixels away from the true edges beyond all that the old rule (darkened
// past halfway) calls wrongly shadowed: at least this many it judges right or leaves unjudged.
double tooDarkBelowHalfway(const qualityFigures& f) { return f.percent(f.tooDarkAway - f.wronglyShadowed()); }

// Draws every object pixel white whose facet (its triangle, not its shading normal) turns from
// the light, everything else black.
class facetsTurnedAway : public shadowMethod {
public:
    void draw(const drawWorld& world) override {
        static oglProgramObject* p = oglProgramFromStrings(
            "uniform mat4 clipFmWorld;\nvarying vec3 world, normal;\nvoid main(void) {\n"
            "\tvec4 w=gl_ModelViewMatrix*gl_Vertex;\n\tworld=w.xyz;\n\tgl_Position=clipFmWorld*w;\n"
            "\tnormal=gl_NormalMatrix*gl_Normal;\n}\n",
            "varying vec3 world, normal;\nuniform vec4 lightDir;\nvoid main(void) {\n"
            "\tvec3 f=cross(dFdx(world),dFdy(world));\n\tif (dot(f,normal)<0.0) f=-f;\n"
            "\tgl_FragColor=dot(f,vec3(lightDir))<0.0?vec4(1.0):vec4(0.0,0.0,0.0,1.0);\n}\n");
        glUseProgramObjectARB(p->handle);
        glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "clipFmWorld"), 1, GL_FALSE,
                              world.projMat * world.viewMat);
        const float light[4] = {world.lightDir.x, world.lightDir.y, world.lightDir.z, 0.0f};
        glUniform4fvARB(glGetUniformLocationARB(p->handle, "lightDir"), 1, light);
        glColor3f(0, 0, 0);
        world.drawGround();
        world.drawObjects();
    }
};

// The judged frame as it is, or with the sawtooth of volumes that stand on the facets themselves
// planted on it: every lit pixel whose facet turns from the light darkened as a shadow is.
std::vector<unsigned char> asDrawn(const frameJudgement& j) { return j.technique; }
std::vector<unsigned char> withFacetedTerminator(const frameJudgement& j) {
    const int w = j.truth.w, h = j.truth.h;
    facetsTurnedAway facets;
    drawFrame(facets, w, h);
    const std::string away = gltest::pixelsRGB(w, h);
    std::vector<unsigned char> planted = j.technique;
    long darkened = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const size_t i = size_t(h - 1 - y) * w + x;  // the judge's rows run top first
            if (!(unsigned char)away[(size_t(y) * w + x) * 3] || j.truth.seen[i] != truthState::lit) continue;
            for (int c = 0; c < 3; c++) planted[3 * i + c] = (unsigned char)std::lround(0.2 * j.none[3 * i + c]);
            darkened++;
        }
    EXPECT_GT(darkened, 500) << "lit pixels on facets turned from the light";
    return planted;
}

// Faults a viewer sees at once that no pixel's darkening past halfway shows: the sawtooth that
// volumes standing on the facets draw across the teapots' dark sides under a low light; the
// filtered map's stripes and dotted facet lines on lit spheres with the light straight down once
// "No slope bias" leaves out both its offsets, where the filter darkens most of the pixels it
// wrongly shadows part of the way.
TEST_F(ReferenceTest, FaultsThatDarkenLessThanHalfwayAreFound) {
    struct Case {
        const char* fault;
        int technique, type;
        Vector3dT<double> light;
        int detail2;  // the technique's second detail switch
        std::vector<unsigned char> (*picture)(const frameJudgement&);
        double (*figure)(const qualityFigures&);
        double least;  // percent
    } cases[] = {
        {"the sawtooth across the dark sides", 8, 1, {0.8, 0.1, 0.35}, 0, withFacetedTerminator, visiblyWrong, 0.1},
        {"the unbiased map's stripes and facet lines", 7, 0, {0, 0, 1}, 1, asDrawn, tooDarkBelowHalfway, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        resetSettings();
        world().reset();
        shadow_mode = k.technique;
        model_mode = k.type;
        shadow_detail2 = k.detail2;
        setLight(k.light);
        frameJudgement j = judged(900, 600);
        const qualityFigures f = classify_frame(j.truth, k.picture(j), j.none, k.technique, true);
        EXPECT_GE(k.figure(f), k.least) << quality_line(shadow_mode_names[k.technique], f);
    }
}

// The pixels of the object seen at pixel `seed` (its 4-connected object pixels), rows top first.
std::vector<size_t> objectPixels(const referenceFrame& ref, size_t seed) {
    std::vector<unsigned char> taken(ref.onObject.size(), 0);
    std::vector<size_t> todo = {seed}, found;
    while (!todo.empty()) {
        size_t i = todo.back();
        todo.pop_back();
        if (taken[i] || !ref.onObject[i]) continue;
        taken[i] = 1;
        found.push_back(i);
        const size_t r = i / ref.w, c = i % ref.w;
        if (c > 0) todo.push_back(i - 1);
        if (c + 1 < size_t(ref.w)) todo.push_back(i + 1);
        if (r > 0) todo.push_back(i - ref.w);
        if (r + 1 < size_t(ref.h)) todo.push_back(i + ref.w);
    }
    return found;
}

// Faults planted on one object of a judged frame: its lit pixels darkened by 20% under "Shadow
// Volumes", its pixels facing away from the light left at their lit colour under "Mesh Shadow
// Volumes". Each planted pixel whose colour moves more than the visible step from the expected one
// (worked out here from the "None" colour) adds one visibly too dark or too bright pixel.
TEST_F(ReferenceTest, PlantedFaultsOnOneObjectAreFound) {
    struct Case {
        const char* fault;
        int technique;
        bool darken;  // darken lit pixels, else leave those facing away at the "None" colour
        Vector3dT<double> light;
    } cases[] = {{"20% darker", 4, true, {0.4, -0.3, 0.85}}, {"a back face left lit", 8, false, {0.8, 0.1, 0.35}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.fault);
        resetSettings();
        world().reset();
        spreadObjects(world());
        shadow_mode = k.technique;
        setLight(k.light);
        frameJudgement j = judged(900, 600);
        std::vector<pixelVerdict> before;
        const qualityFigures f0 = classify_frame(j.truth, j.technique, j.none, k.technique, true, &before);
        std::vector<unsigned char> planted = j.technique;
        long visible = 0, plantedPixels = 0;
        for (size_t i : objectPixels(j.truth, indexAt(objectCentre(world(), world().objects[7]), 900, 600))) {
            const truthState s = j.truth.seen[i];
            if (k.darken ? s != truthState::lit : (s != truthState::shadowed || j.truth.dotNL[i] > 0.0f)) continue;
            plantedPixels++;
            int off = 0;
            for (int c = 0; c < 3; c++) {
                const int v = j.none[3 * i + c];
                const int drawn = k.darken ? int(std::lround(0.8 * v)) : v;
                const double want = k.darken ? v : 0.2 * v;
                off = std::max(off, int(std::ceil(std::fabs(drawn - want))));
                planted[3 * i + c] = (unsigned char)drawn;
            }
            visible += off > visibleLevels && !(k.darken ? before[i].tooDark() : before[i].tooBright());
        }
        const qualityFigures f = classify_frame(j.truth, planted, j.none, k.technique, true);
        EXPECT_GT(plantedPixels, 150);
        EXPECT_GT(visible, plantedPixels / 2);
        EXPECT_EQ(k.darken ? f.tooDark - f0.tooDark : f.tooBright - f0.tooBright, visible)
            << quality_line(shadow_mode_names[k.technique], f);
    }
}

// The technique's frame and the "None" frame show the same world state, also while the objects
// fall: an unshadowed technique differs from "None" nowhere, and the animation keeps its pace,
// at the first judged frame and at those after it.
TEST_F(ReferenceTest, JudgedFramesShowOneWorldStateAndKeepTheClock) {
    model_anim = 1;
    now = 5.0;
    static noShadows none;
    drawFrame(none, 300, 200);  // starts the animation clock
    drawWorld plain(world());
    shadow_mode = 0;
    for (double t : {5.05, 5.08, 5.15}) {
        SCOPED_TRACE(t);
        const double step = t - now;
        now = t;
        frameJudgement j = judged(300, 200);
        EXPECT_EQ(j.technique, j.none);
        EXPECT_EQ(j.figures.wronglyShadowed(), 0);
        EXPECT_EQ(j.figures.wronglyLit(), j.figures.truthShadowed);
        // One step, as a plain frame would have taken.
        for (drawObject& o : plain.objects) o.animate(plain, step);
        for (size_t i = 0; i < plain.objects.size(); i++)
            EXPECT_EQ(world().objects[i].pos.z, plain.objects[i].pos.z) << i;
    }
}

double testClock() { return now; }

// The first frame judged on a clock and the frames after it judge alike, and each hands the
// world its own clock back.
TEST_F(ReferenceTest, EveryJudgedFrameOfARunIsJudgedAlike) {
    shadow_mode = 1;
    setLight(Vector3dT<double>(0.4, -0.3, 0.85));
    world().clock = testClock;
    frameJudgement first = judged(300, 200);
    EXPECT_EQ(world().clock, testClock);
    frameJudgement second = judged(300, 200);
    EXPECT_EQ(world().clock, testClock);
    EXPECT_EQ(first.technique, second.technique);
    EXPECT_EQ(first.none, second.none);
    EXPECT_TRUE(first.truth.state == second.truth.state);
    EXPECT_EQ(quality_line("Decal", first.figures), quality_line("Decal", second.figures));
    EXPECT_GT(first.figures.wronglyLit(), 0);
}

// ---- single pixels ----------------------------------------------------------------------------

// An empty reference of one row of n pixels, for a test to fill.
referenceFrame oneRow(size_t n) {
    referenceFrame ref;
    ref.w = int(n);
    ref.h = 1;
    return ref;
}

// A one-row frame: each pixel's truth, N.L, "None" colour and technique colour, and the verdict
// and counts they must give.
TEST(Classification, PixelsAreJudgedByTheirDarkening) {
    struct Px {
        truthState truth;
        bool object;
        float dotNL;
        int none[3], shown[3];
        darkeningVerdict want;
    };
    struct Case {
        int technique;
        std::vector<Px> pixels;
    };
    const Case cases[] = {
        // The shadows that darken to 0.2: the threshold is 0.6 of the "None" pixel's sum.
        {4,
         {{truthState::shadowed, false, 0.9f, {100, 100, 100}, {20, 20, 20}, darkeningVerdict::right},
          {truthState::shadowed, false, 0.9f, {100, 100, 100}, {100, 100, 100}, darkeningVerdict::wronglyLit},
          {truthState::lit, true, 0.9f, {100, 100, 100}, {100, 100, 100}, darkeningVerdict::right},
          {truthState::lit, true, 0.9f, {100, 100, 100}, {20, 20, 20}, darkeningVerdict::wronglyShadowed},
          // at the threshold (180 of 300) not darkened; one step below it darkened
          {truthState::shadowed, true, 0.9f, {100, 100, 100}, {60, 60, 60}, darkeningVerdict::wronglyLit},
          {truthState::lit, false, 0.9f, {100, 100, 100}, {60, 60, 59}, darkeningVerdict::wronglyShadowed},
          // never judged
          {truthState::uncounted, false, 0.05f, {100, 100, 100}, {20, 20, 20}, darkeningVerdict::ignored},
          {truthState::background, false, 0.0f, {51, 76, 102}, {10, 10, 10}, darkeningVerdict::ignored}}},
        // The maps keep the ambient term: at N.L = 0.5 shadowed is 0.2 of lit, threshold 0.6 as
        // above; at N.L = 1 it is 1/9, threshold 5/9 of 270 = 150.
        {5,
         {{truthState::lit, false, 1.0f, {90, 90, 90}, {50, 50, 50}, darkeningVerdict::right},
          {truthState::lit, false, 1.0f, {90, 90, 90}, {50, 50, 49}, darkeningVerdict::wronglyShadowed},
          {truthState::shadowed, true, 1.0f, {90, 90, 90}, {10, 10, 10}, darkeningVerdict::right},
          {truthState::shadowed, true, 0.5f, {100, 100, 100}, {61, 61, 61}, darkeningVerdict::wronglyLit},
          {truthState::shadowed, false, 0.5f, {100, 100, 100}, {59, 59, 59}, darkeningVerdict::right}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "technique " << k.technique);
        referenceFrame ref = oneRow(k.pixels.size());
        std::vector<unsigned char> none, shown;
        long counted = 0, truthShadowed = 0, ws[2] = {0, 0}, wl[2] = {0, 0};
        for (const Px& p : k.pixels) {
            ref.state.push_back(p.truth);
            ref.seen.push_back(p.truth);
            ref.onObject.push_back(p.object);
            ref.dotNL.push_back(p.dotNL);
            for (int c = 0; c < 3; c++) {
                none.push_back((unsigned char)p.none[c]);
                shown.push_back((unsigned char)p.shown[c]);
            }
            bool judged = p.truth == truthState::lit || p.truth == truthState::shadowed;
            counted += judged;
            truthShadowed += p.truth == truthState::shadowed;
            ws[p.object] += p.want == darkeningVerdict::wronglyShadowed;
            wl[p.object] += p.want == darkeningVerdict::wronglyLit;
        }
        std::vector<pixelVerdict> verdicts;
        qualityFigures f = classify_frame(ref, shown, none, k.technique, true, &verdicts);
        for (size_t i = 0; i < k.pixels.size(); i++)
            EXPECT_EQ(int(verdicts[i].darkening), int(k.pixels[i].want)) << "pixel " << i;
        EXPECT_EQ(f.pixels, long(k.pixels.size()));
        EXPECT_EQ(f.counted, counted);
        EXPECT_EQ(f.truthShadowed, truthShadowed);
        EXPECT_EQ(f.wronglyShadowedGround, ws[0]);
        EXPECT_EQ(f.wronglyShadowedObjects, ws[1]);
        EXPECT_EQ(f.wronglyLitGround, wl[0]);
        EXPECT_EQ(f.wronglyLitObjects, wl[1]);

        // The reference picture darkens exactly the truth's shadows.
        std::vector<unsigned char> pic = reference_picture(ref, none);
        for (size_t i = 0; i < k.pixels.size(); i++) {
            for (int c = 0; c < 3; c++) {
                int want = k.pixels[i].truth == truthState::shadowed ? int(std::lround(0.2 * k.pixels[i].none[c]))
                                                                     : k.pixels[i].none[c];
                EXPECT_EQ(pic[3 * i + c], want) << "pixel " << i;
            }
        }
    }
}

// A one-row frame judged by colour: each pixel's truth, N.L, "None" and drawn colours, and the
// visible error they give (drawn minus expected in its farthest channel, rounded away from zero),
// the background and surfaces facing away from the light included. The error map tints exactly the
// visibly wrong pixels, red the too dark and blue the too bright, the more the larger the error.
TEST(Classification, PixelsAreVisiblyWrongByTheirColour) {
    struct Px {
        truthState seen;
        float dotNL;
        int none[3], shown[3], error;
    };
    const struct {
        int technique;
        std::vector<Px> pixels;
    } cases[] = {
        // Shadows darken to 0.2 of "None": 100 expects 20 there.
        {4,
         {{truthState::lit, 0.9f, {100, 100, 100}, {92, 100, 100}, -8},
          {truthState::lit, 0.9f, {100, 100, 100}, {100, 91, 100}, -9},
          {truthState::lit, 0.9f, {100, 100, 100}, {100, 100, 140}, 40},
          {truthState::shadowed, 0.0f, {100, 100, 100}, {28, 20, 20}, 8},
          {truthState::shadowed, 0.0f, {100, 100, 100}, {100, 100, 100}, 80},
          {truthState::shadowed, 0.5f, {101, 101, 101}, {10, 10, 10}, -11},
          {truthState::background, 0.0f, {51, 76, 102}, {51, 76, 70}, -32},
          {truthState::uncounted, 0.5f, {100, 100, 100}, {0, 0, 0}, 0}}},
        // The maps keep the ambient term: at N.L = 1 shadowed is 1/9 of lit, at N.L = 0 all of it.
        {5,
         {{truthState::shadowed, 1.0f, {90, 90, 90}, {10, 10, 10}, 0},
          {truthState::shadowed, 1.0f, {90, 90, 90}, {19, 10, 10}, 9},
          {truthState::shadowed, 0.0f, {30, 30, 30}, {30, 30, 30}, 0},
          {truthState::shadowed, 0.0f, {30, 30, 30}, {6, 6, 6}, -24}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "technique " << k.technique);
        referenceFrame ref = oneRow(k.pixels.size());
        std::vector<unsigned char> none, shown;
        long dark = 0, bright = 0;
        for (const Px& p : k.pixels) {
            ref.state.push_back(truthState::uncounted);
            ref.seen.push_back(p.seen);
            ref.onObject.push_back(1);
            ref.dotNL.push_back(p.dotNL);
            for (int c = 0; c < 3; c++) {
                none.push_back((unsigned char)p.none[c]);
                shown.push_back((unsigned char)p.shown[c]);
            }
            dark += p.error < -visibleLevels;
            bright += p.error > visibleLevels;
        }
        std::vector<pixelVerdict> verdicts;
        const qualityFigures f = classify_frame(ref, shown, none, k.technique, true, &verdicts);
        for (size_t i = 0; i < k.pixels.size(); i++) EXPECT_EQ(verdicts[i].error, k.pixels[i].error) << "pixel " << i;
        EXPECT_EQ(f.counted, 0);
        EXPECT_EQ(f.tooDark, dark);
        EXPECT_EQ(f.tooBright, bright);
        // Every pixel of a row of mixed truths lies near a change of truth; in a row of one truth none.
        bool oneTruth = true;
        for (const Px& p : k.pixels) oneTruth = oneTruth && p.seen == k.pixels[0].seen;
        EXPECT_EQ(f.tooDarkAway, oneTruth ? dark : 0);
        EXPECT_EQ(f.tooBrightAway, oneTruth ? bright : 0);

        const std::vector<unsigned char> map = error_map(ref, none, verdicts);
        int strongest = 0;
        for (size_t i = 0; i < k.pixels.size(); i++) {
            const unsigned char* m = &map[3 * i];
            const int e = k.pixels[i].error;
            const bool red = m[0] > m[1] && m[1] == m[2], blue = m[2] > m[1] && m[0] == m[1];
            EXPECT_EQ(red, e < -visibleLevels) << "pixel " << i;
            EXPECT_EQ(blue, e > visibleLevels) << "pixel " << i;
            EXPECT_TRUE(red || blue || (m[0] == m[1] && m[1] == m[2])) << "pixel " << i;
            if (std::abs(e) == 80 || std::abs(e) == 9) strongest = std::max(strongest, std::abs(e));
        }
        if (k.technique == 4) {
            // 80 levels off tints all the way to blue; 9 levels (pixel 1) only part of the way.
            EXPECT_EQ(map[3 * 4 + 2], 255);
            EXPECT_EQ(map[3 * 4 + 0], 0);
            EXPECT_LT(map[3 * 1 + 0], 255);
            EXPECT_GT(map[3 * 1 + 1], 0);
        }
        EXPECT_GT(strongest, 0);
    }
}

// Pixels within three pixels, across or diagonally, of a change in what a viewer should see are
// near a true edge; a lone shadowed pixel in a lit field makes a 7 x 7 square of them.
TEST(Classification, PixelsNearAChangeOfTruthAreNearAnEdge) {
    referenceFrame ref;
    ref.w = 15, ref.h = 11;
    ref.seen.assign(size_t(ref.w * ref.h), truthState::lit);
    ref.seen[5 * ref.w + 9] = truthState::shadowed;
    std::vector<unsigned char> near;
    near_true_edges(ref, near);
    for (int r = 0; r < ref.h; r++)
        for (int c = 0; c < ref.w; c++)
            EXPECT_EQ(near[size_t(r) * ref.w + c], std::abs(r - 5) <= 3 && std::abs(c - 9) <= 3) << r << "," << c;
}

// The diagnostic views draw no shadow picture: nothing is judged there, and the line says so.
TEST(Classification, DiagnosticViewsAreNotShadowPictures) {
    struct Case {
        int technique;
        int details[3];
        bool shadowPicture;
    } cases[] = {{1, {1, 0, 0}, true},  {2, {0, 0, 1}, true},  {3, {1, 0, 0}, false}, {3, {0, 1, 0}, false},
                 {3, {0, 0, 1}, true},  {4, {1, 0, 0}, false}, {4, {0, 1, 1}, true},  {5, {1, 0, 0}, false},
                 {5, {0, 1, 0}, false}, {6, {0, 0, 1}, false}, {6, {0, 0, 0}, true},
                 // "Soft Shadow Volumes": the wedges' outlines are a view, the plain sum of the
                 // overlapping penumbrae a shadow picture with a fault to be judged.
                 {11, {1, 0, 0}, false}, {11, {0, 0, 1}, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.technique << " " << k.details[0] << k.details[1] << k.details[2]);
        EXPECT_EQ(is_shadow_picture(k.technique, k.details), k.shadowPicture);
    }
    referenceFrame ref;
    ref.w = 1, ref.h = 1;
    ref.state = {truthState::shadowed};
    ref.seen = {truthState::shadowed};
    ref.onObject = {0};
    ref.dotNL = {1.0f};
    std::vector<unsigned char> none = {100, 100, 100};
    std::vector<pixelVerdict> verdicts;
    qualityFigures f = classify_frame(ref, none, none, 4, false, &verdicts);
    EXPECT_EQ(int(verdicts[0].darkening), int(darkeningVerdict::ignored));
    EXPECT_EQ(verdicts[0].error, 0);
    EXPECT_EQ(f.wronglyLit(), 0);
    EXPECT_EQ(f.tooBright, 0);
    EXPECT_EQ(quality_line("Shadow Volumes", f), "quality: Shadow Volumes: not a shadow picture");
}

// ---- through the renderer ---------------------------------------------------------------------

class RendererJudges : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lighting-reference-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { (void)!system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    bool exists(const std::string& name) const {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0;
    }

    using Run = demotest::RunResult;
    Run render(const std::vector<std::string>& args) const { return demotest::runToEnd(LIGHTING_RENDER_PATH, args); }
    // The pixels of a binary PPM the renderer wrote, w x h, top row first.
    std::string pixels(const std::string& name, int w, int h) const {
        SCOPED_TRACE(name);
        return demotest::ppmPixels(gltest::fileContents(path(name)), w, h);
    }

    std::string dir;
};

// The error map tints red and blue exactly the shares that the quality line gives as visibly too
// dark and too bright, every other pixel grey, as bright as the "None" picture there or darker
// where the reference picture (the "None" picture, its true shadows darkened to 0.2) darkens it;
// and -o still saves the technique's own frame.
TEST_F(RendererJudges, ErrorMapReferenceAndQualityLineAgree) {
    const int w = 300, h = 200;
    struct Case {
        std::string technique;
        std::vector<std::string> scene;
    } cases[] = {
        {"Decal", {"--light", "0.4,-0.3,0.85"}},
        {"Shadow Maps", {"--light", "0.4,-0.3,0.85", "--resolution", "Low"}},
        {"Shadow Volumes", {"--type", "Torus", "--light", "0.3,-0.2,0.9"}},
    };
    const std::regex line(
        "quality: ([^:]+): wrongly shadowed ([0-9]+\\.[0-9]{2})% \\(ground ([0-9]+\\.[0-9]{2})%, objects "
        "([0-9]+\\.[0-9]{2})%\\), wrongly lit ([0-9]+\\.[0-9]{2})% \\(ground ([0-9]+\\.[0-9]{2})%, objects "
        "([0-9]+\\.[0-9]{2})%\\), truth shadowed ([0-9]+) px, counted ([0-9]+) px, visibly too dark ([0-9]+\\.[0-9]{2})% "
        "\\(away from edges ([0-9]+\\.[0-9]{2})%\\), visibly too bright ([0-9]+\\.[0-9]{2})% \\(away from edges "
        "([0-9]+\\.[0-9]{2})%\\), mean error ([0-9]+\\.[0-9]{2}) levels\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        std::vector<std::string> scene = c.scene;
        scene.insert(scene.end(), {"--size", std::to_string(w) + "x" + std::to_string(h)});
        std::vector<std::string> judged = scene, plain = scene, none = scene;
        judged.insert(judged.end(), {"--technique", c.technique, "--quality", "-o", path("shown.ppm"), "--reference",
                                     path("reference.ppm"), "--error-map", path("errors.ppm")});
        plain.insert(plain.end(), {"--technique", c.technique, "-o", path("plain.ppm")});
        none.insert(none.end(), {"--technique", "None", "-o", path("none.ppm")});
        Run r = render(judged);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::smatch m;
        ASSERT_TRUE(std::regex_match(r.out, m, line)) << r.out;
        EXPECT_EQ(m[1].str(), c.technique);
        ASSERT_EQ(render(plain).status, 0);
        ASSERT_EQ(render(none).status, 0);

        EXPECT_TRUE(pixels("shown.ppm", w, h) == pixels("plain.ppm", w, h)) << "judging changed the frame";
        const std::string map = pixels("errors.ppm", w, h), ref = pixels("reference.ppm", w, h),
                          base = pixels("none.ppm", w, h);
        long red = 0, blue = 0, notGrey = 0, darkened = 0, changedOtherwise = 0, nearBlack = 0;
        // The map's greys against the "None" picture's brightness (the mean of its channels): the
        // same grey outside the true shadows, within rounding; inside them a grey clearly darker
        // (at most half) that still shows the scene (at least a third).
        long greyOff = 0, shadowGreyOff = 0, shadowGreys = 0;
        for (size_t i = 0; i + 2 < map.size(); i += 3) {
            int p[3], n[3], q[3];
            for (int k = 0; k < 3; k++) {
                p[k] = (unsigned char)map[i + k];
                n[k] = (unsigned char)base[i + k];
                q[k] = (unsigned char)ref[i + k];
            }
            bool same = q[0] == n[0] && q[1] == n[1] && q[2] == n[2];
            const double bright = (n[0] + n[1] + n[2]) / 3.0;
            if (p[0] > p[1] && p[1] == p[2]) red++;
            else if (p[2] > p[1] && p[0] == p[1]) blue++;
            else if (p[0] != p[1] || p[1] != p[2]) notGrey++;
            else if (same) greyOff += std::fabs(p[0] - bright) > 1.0;
            else {
                shadowGreys += bright >= 30;
                shadowGreyOff += p[0] > bright / 2 + 1.0 || p[0] < bright / 3 - 1.0;
            }
            bool dark = true;
            for (int k = 0; k < 3; k++) dark = dark && q[k] == int(std::lround(0.2 * n[k]));
            if (!same && dark) darkened++;
            if (!same && !dark) changedOtherwise++;
            nearBlack += std::max({n[0], n[1], n[2]}) <= 2;
        }
        EXPECT_EQ(greyOff, 0) << "pixels outside the true shadows whose grey is not the \"None\" picture's";
        EXPECT_EQ(shadowGreyOff, 0) << "truly shadowed pixels whose grey is not a darker one";
        EXPECT_GT(shadowGreys, 100) << "too few bright pixels in true shadows to tell";
        auto percent = [&](long n) {
            char b[32];
            snprintf(b, sizeof b, "%.2f", 100.0 * double(n) / double(w * h));
            return std::string(b);
        };
        EXPECT_EQ(notGrey, 0);
        EXPECT_GT(red + blue, 0);
        EXPECT_EQ(percent(red), m[10].str());
        EXPECT_EQ(percent(blue), m[12].str());
        EXPECT_LE(std::stod(m[11].str()), std::stod(m[10].str()));
        EXPECT_LE(std::stod(m[13].str()), std::stod(m[12].str()));
        EXPECT_GT(std::stod(m[14].str()), 0.0);
        const long truthShadowed = std::stol(m[8].str());
        EXPECT_GT(truthShadowed, 0);
        EXPECT_EQ(changedOtherwise, 0);
        // What a viewer should see shadowed holds the faceted truth's shadows and the surfaces
        // facing away from the light besides.
        EXPECT_GE(darkened, truthShadowed - nearBlack);
        EXPECT_GT(std::stol(m[9].str()), w * h / 2);
    }
}

// The diagnostic views draw something else than shadows: there the line says so, and the error
// map marks nothing.
TEST_F(RendererJudges, DiagnosticViewsAreNotJudged) {
    struct Case {
        const char* technique;
        const char* details;
    } cases[] = {{"Shadow Volumes", "100"}, {"Projected (stencil)", "010"}, {"Shadow Maps", "001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.technique);
        Run r = render({"--technique", c.technique, "--details", c.details, "--size", "200x150", "--quality",
                        "--error-map", path("errors.ppm")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string("quality: ") + c.technique + ": not a shadow picture\n");
        const std::string map = pixels("errors.ppm", 200, 150);
        long marked = 0;
        for (size_t i = 0; i + 2 < map.size(); i += 3) marked += map[i] != map[i + 1] || map[i + 1] != map[i + 2];
        EXPECT_EQ(marked, 0);
    }
}

// An error map or reference that cannot be written is refused before the first frame, as -o is:
// nothing is printed and no other file is left behind.
TEST_F(RendererJudges, UnwritablePicturesAreRefusedBeforeDrawing) {
    mkdir(path("folder.ppm").c_str(), 0755);
    struct Case {
        const char* option;
        std::string file;
    } cases[] = {{"--error-map", path("no/such/dir/errors.png")},
                 {"--error-map", path("folder.ppm")},
                 {"--reference", path("no/such/dir/reference.ppm")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> args = {"--size", "64x64", "--bench", "--frames", "2", "--quality", "-o",
                                         path("shown.png"), c.option, c.file};
        if (std::string(c.option) == "--reference") args.insert(args.end(), {"--error-map", path("errors.ppm")});
        Run r = render(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(std::regex_match(r.err, std::regex("lighting-render: cannot write " + quoted_value(c.file) + ": [^\n]+\n")))
            << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists("shown.png"));
        EXPECT_FALSE(exists("errors.ppm"));
    }
    EXPECT_FALSE(exists("no"));
}

}  // namespace
