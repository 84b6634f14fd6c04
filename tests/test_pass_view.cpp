// The pass view and the stencil's counts as the demo and the renderer draw them, through
// draw_view: each pass of "Shadow Volumes" is what that pass draws alone, and the counts are
// painted where an independent count of the spheres' prisms says.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo/display.h"
#include "demo/frame_view.h"
#include "demo/pass_view.h"
#include "demo/picture.h"
#include "shadows/shadows.h"
#include "shadows/techniques.h"
#include "tests/scene_fixture.h"

using namespace scenetest;

namespace {

typedef vorn::Vector3dT<double> vec3d;

const int W = 360, H = 240;
const int kLabelRows = 30;  // the pass's label lies in the bottom rows
const vec3d kLight(0.4, -0.3, 0.85);

class PassView : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
        setLight(kLight);
        gltest::window(W, H);
        win_w = view_w = W;
        win_h = view_h = H;
        now = 1.0;
    }
    void TearDown() override {
        resetSettings();
        world().reset();
    }
};

// The drawing area after a view of the panel's technique, RGB rows top first.
std::vector<unsigned char> drawn(const frameView& view, drawnView& out) {
    EXPECT_TRUE(draw_view(view, out));
    return read_back_buffer(0, 0, W, H);
}

std::vector<unsigned char> plainFrame(int technique) {
    shadow_mode = technique;
    drawnView out;
    return drawn(frameView(), out);
}

frameView stepView(int step) {
    frameView view;
    view.step = step;
    return view;
}

// The picture's rows [0, rows), top first.
std::vector<unsigned char> topRows(const std::vector<unsigned char>& rgb, int rows) {
    return std::vector<unsigned char>(rgb.begin(), rgb.begin() + size_t(3) * W * size_t(rows));
}

// How many spheres' prisms hold the point: the circle through a sphere's centre across the
// light, swept away from the light.
int prismsHolding(const vec3d& x, const std::vector<drawObject>& spheres, const vec3d& L) {
    int n = 0;
    for (const drawObject& s : spheres) {
        const vec3d rel = x - s.pos;
        const double beyond = -dot(rel, L), across = (rel + L * beyond).mag();
        n += beyond > 0 && across < s.size;
    }
    return n;
}

}  // namespace

// Pass 1 is the lit scene, "None"'s frame; pass 2 leaves the colours as they were and paints
// every counted pixel in its count's colour; pass 3 is the technique's whole frame; and the
// drawing area shows each pass's picture with its label below it.
TEST_F(PassView, ShadowVolumesPassesAreWhatEachPassDrawsAlone) {
    const int volumes = find_shadow_technique("Shadow Volumes");
    const std::vector<unsigned char> none = plainFrame(find_shadow_technique("None"));
    const std::vector<unsigned char> whole = plainFrame(volumes);

    shadow_mode = volumes;
    drawnView out;
    std::vector<std::vector<unsigned char>> passes;
    for (int k = 1; k <= 3; k++) {
        const std::vector<unsigned char> shown = drawn(stepView(k), out);
        ASSERT_EQ(out.passes.passes, 3);
        EXPECT_EQ(topRows(shown, H - kLabelRows), topRows(out.passes.picture, H - kLabelRows)) << "pass " << k;
        EXPECT_NE(shown, out.passes.picture) << "pass " << k << " is labelled";
        passes.push_back(out.passes.picture);
    }
    EXPECT_EQ(passes[0], none);
    EXPECT_EQ(passes[2], whole);

    // Where the count is 0 the lit scene shows; elsewhere its count's colour, which darkening
    // would never give a lit pixel.
    drawn(stepView(2), out);
    EXPECT_EQ(out.passes.words, "the volumes counted in the stencil buffer (counts as colours)");
    const std::vector<unsigned char>& counts = out.passes.stencil;
    ASSERT_EQ(counts.size(), size_t(W) * H);
    int counted = 0;
    for (size_t i = 0; i < counts.size(); i++) {
        const unsigned char* want = counts[i] ? count_colours[std::min<int>(counts[i], 3) - 1] : &none[3 * i];
        counted += counts[i] != 0;
        ASSERT_TRUE(std::equal(want, want + 3, &passes[1][3 * i])) << "pixel " << i << " counted " << int(counts[i]);
    }
    EXPECT_GT(counted, 100);

    // Past the last pass the whole frame is drawn, as without the pass view.
    EXPECT_EQ(drawn(stepView(4), out), whole);
    EXPECT_EQ(out.passes.passes, 3);
}

// One sphere over the ground, two or three stacked along the light: a ground point is painted
// in the colour of the number of prisms that hold it, and one outside them all keeps the
// colour of the frame without the counts, under both techniques that count volumes.
TEST_F(PassView, StencilCountsShowTheColourOfTheCountTheGeometryGives) {
    const vec3d L = kLight.dir(), across = vec3d(-L.y, L.x, 0).dir();
    const vec3d centre(0.5, 0.5, 0.6);
    const struct Case {
        const char* technique;
        int spheres;   // stacked along the light from the centre, 0.35 apart
        vec3d probe;   // a ground point, from the lowest sphere's shadow
        int prisms;    // the count the geometry must give there, for the case to mean anything
    } cases[] = {
        {"Shadow Volumes", 1, shadowOf(centre, L), 1},
        {"Shadow Volumes", 1, shadowOf(centre + across * 0.5, L), 0},
        {"Shadow Volumes", 2, shadowOf(centre, L), 2},
        {"Shadow Volumes", 3, shadowOf(centre, L), 3},
        {"Mesh Shadow Volumes", 1, shadowOf(centre, L), 1},
        {"Mesh Shadow Volumes", 1, shadowOf(centre + across * 0.5, L), 0},
        {"Mesh Shadow Volumes", 2, shadowOf(centre, L), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.technique) + ", spheres " + std::to_string(c.spheres));
        world().objects.clear();
        for (int i = 0; i < c.spheres; i++) world().objects.push_back(placedObject(0.12, centre + L * (0.35 * i)));
        const int count = prismsHolding(c.probe, world().objects, L);
        ASSERT_EQ(count, c.prisms);

        const std::vector<unsigned char> plain = plainFrame(find_shadow_technique(c.technique));
        frameView view;
        view.hidden.counts = true;
        drawnView out;
        const std::vector<unsigned char> shown = drawn(view, out);
        EXPECT_TRUE(out.countsShown);
        const vec3d px = toPixel(world(), c.probe);
        ASSERT_TRUE(px.x > 2 && px.x < W - 2 && px.y > 2 && px.y < H - 2);
        const size_t at = 3 * (size_t(H - 1 - int(px.y)) * W + size_t(px.x));
        const unsigned char* want = count ? count_colours[count - 1] : &plain[at];
        EXPECT_EQ(std::vector<unsigned char>(&shown[at], &shown[at] + 3), std::vector<unsigned char>(want, want + 3));
    }
}

// A technique that counts nothing in the stencil buffer shows its frame as it is, and says so.
TEST_F(PassView, TechniquesThatCountNothingShowNoCounts) {
    for (const char* name : {"None", "Shadow Maps", "Fitted Shadow Maps", "Variance Shadow Maps"}) {
        SCOPED_TRACE(name);
        const std::vector<unsigned char> plain = plainFrame(find_shadow_technique(name));
        frameView view;
        view.hidden.counts = true;
        drawnView out;
        EXPECT_EQ(drawn(view, out), plain);
        EXPECT_FALSE(out.countsShown);
    }
}


// "Shadow Maps" first draws the light's depth map off screen: its pass shows the map as the
// largest square the area holds, black beside it, each point the light sees in grey by its
// depth in the light's box (near black, far white), and white where only the ground lies, which
// casts nothing.
TEST_F(PassView, AnOffScreenPassShowsItsMapInGreyByDepth) {
    const vec3d L = kLight.dir(), centre(0.5, 0.5, 0.6);
    const double size = 0.12;
    world().objects = {placedObject(size, centre)};
    shadow_mode = find_shadow_technique("Shadow Maps");
    drawnView out;
    drawn(stepView(1), out);
    EXPECT_EQ(out.passes.passes, 2);
    EXPECT_EQ(out.passes.words, "the depth seen from the light (near black, far white)");
    const std::vector<unsigned char>& shown = out.passes.picture;

    const int side = std::min(W, H), left = (W - side) / 2, top = (H - side) / 2;
    auto at = [&](int x, int y) { return int(shown[3 * (size_t(y) * W + size_t(x))]); };
    auto ofMap = [&](double s, double t) { return at(left + int(s * side), top + int((1.0 - t) * side)); };
    for (int y : {0, H / 2, H - 1})
        for (int x : {0, left - 1, left + side, W - 1}) EXPECT_EQ(at(x, y), 0) << "beside the map at " << x << "," << y;

    const shadowMapParameters box(world().lightDir, vorn::Vector3dT<float>(1.5f, 1.5f, 3.0f), world().ground);
    const vec3d nearest = centre + L * size;  // the sphere's point nearest the light
    const vorn::Vector4dT<float> m = box.texFmWorld * vorn::Vector4dT<float>(vorn::Vector3dT<float>(nearest), 1.0f);
    ASSERT_TRUE(m.x > 0.1 && m.x < 0.9 && m.y > 0.1 && m.y < 0.9);
    EXPECT_NEAR(ofMap(m.x, m.y), 255.0 * m.z, 3.0);
    EXPECT_LT(ofMap(m.x, m.y), 250);
    const vorn::Vector4dT<float> c = box.texFmWorld * vorn::Vector4dT<float>(vorn::Vector3dT<float>(centre), 1.0f);
    const double away = c.x < 0.5 ? 0.95 : 0.05;  // the far side of the map from the sphere
    EXPECT_EQ(ofMap(away, away), 255);
}

// Under every technique and every combination of its switches: the last pass is the frame
// itself (its counts painted over it where that pass counts in the stencil buffer, as a
// diagnostic switch makes it), watching the passes raises no GL error, and the frame drawn after
// them all is the frame drawn before, so the pass view hands the next frame the state it found.
TEST_F(PassView, EveryTechniquesLastPassIsItsFrameAndTheFrameAfterIsUnchanged) {
    for (int t = 0; t < shadow_technique_count; t++)
        for (int details = 0; details < 8; details++) {
            SCOPED_TRACE(std::string(shadow_techniques[t].name) + ", switches " + std::to_string(details));
            shadow_detail1 = details & 1;
            shadow_detail2 = (details >> 1) & 1;
            shadow_detail3 = (details >> 2) & 1;
            const std::vector<unsigned char> before = plainFrame(t);
            drawnView out;
            drawn(stepView(1), out);
            const int passes = out.passes.passes;
            ASSERT_GE(passes, 1);
            for (int k = 2; k <= passes; k++) drawn(stepView(k), out);
            EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
            std::vector<unsigned char> last = before;
            paint_counts(last, out.passes.stencil);  // the stencil is kept for a stencil pass only
            EXPECT_TRUE(out.passes.picture == last) << "the last pass, " << out.passes.words;
            EXPECT_TRUE(plainFrame(t) == before);
        }
}
