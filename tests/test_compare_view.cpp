// The compare view drawn in the test window as the demo and the renderer draw it: each part is
// its technique's own frame of one moment of the world, also while the objects fall, and the
// divider stands in its two columns on every row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo/compare.h"
#include "demo/display.h"
#include "shadows/techniques.h"
#include "tests/scene_fixture.h"

using namespace scenetest;

namespace {

const int W = 360, H = 240;
const int kLabelRows = 48;  // the labels' boxes lie above this row

class CompareView : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
        setLight(vorn::Vector3dT<double>(0.4, -0.3, 0.85));
        gltest::window(W, H);
        win_w = view_w = W;
        win_h = view_h = H;
    }
    void TearDown() override {
        resetSettings();
        world().reset();
    }
};

// The pixel rows below the labels, columns [x0, x1), where a and b differ.
int differing(const std::string& a, const std::string& b, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < H - kLabelRows; y++)  // rows bottom first
        for (int x = x0; x < x1; x++) n += a.compare((size_t(y) * W + x) * 3, 3, b, (size_t(y) * W + x) * 3, 3) != 0;
    return n;
}

}  // namespace

// The objects falling and the clock a step on since the last frame: the left part shows the
// panel's technique, the right part the second one with its switches off, both of the world as
// the step finds it, exactly as each one's own frame of it; and the view takes the one step a
// single frame takes.
TEST_F(CompareView, BothPartsShowOneMomentOfTheFallingObjects) {
    model_anim = 1;  // "Fast"
    const int left = find_shadow_technique("Shadow Volumes"), right = find_shadow_technique("Shadow Maps");
    shadow_mode = left;
    shadow_detail1 = 1;  // the left part's switches are its own
    now = 5.0;
    display_frame();  // starts the animation clock
    now = 5.08;
    const drawWorld moment(world());

    const int split = compare_split(0.5, W);
    display_compare_frame(right, split);
    draw_compare_overlay(split, {"", ""}, {"", ""});
    const std::string both = gltest::pixelsRGB(W, H);
    const std::vector<drawObject> stepped = world().objects;

    // A technique's own frame of the same moment: the world as it stood, its clock last read at
    // 5.0 (a step back in time moves nothing), then the frame at 5.08.
    auto ownFrame = [&](int technique, int detail1) {
        world() = moment;
        now = 5.0;
        world().advance();
        now = 5.08;
        shadow_mode = technique;
        shadow_detail1 = detail1;
        display_frame();
        return gltest::pixelsRGB(W, H);
    };
    const std::string leftOwn = ownFrame(left, 1);
    ASSERT_EQ(world().objects.size(), stepped.size());
    bool moved = false;
    for (size_t i = 0; i < stepped.size(); i++) {
        EXPECT_EQ(world().objects[i].pos.z, stepped[i].pos.z) << "object " << i << " took another step";
        moved = moved || moment.objects[i].pos.z != stepped[i].pos.z;
    }
    ASSERT_TRUE(moved) << "the step moved nothing";
    const std::string rightOwn = ownFrame(right, 0);

    EXPECT_EQ(differing(both, leftOwn, 0, split - 1), 0) << "the left part is not its technique's frame of the moment";
    EXPECT_EQ(differing(both, rightOwn, split + 1, W), 0) << "the right part is not its technique's frame of the moment";
    EXPECT_GT(differing(leftOwn, rightOwn, 0, W), 500) << "the two techniques draw alike";
}

// The divider: the left part's last column and the right part's first, light from the bottom row
// to the top, wherever it stands; the columns beside it are the parts' own.
TEST_F(CompareView, TheDividerFillsItsTwoColumnsOnEveryRow) {
    const int right = find_shadow_technique("Decal");
    for (double at : {0.05, 0.3, 0.5, 0.95}) {
        SCOPED_TRACE(at);
        const int split = compare_split(at, W);
        display_compare_frame(right, split);
        const std::string bare = gltest::pixelsRGB(W, H);
        draw_compare_overlay(split, {"", ""}, {"", ""});
        const std::string shown = gltest::pixelsRGB(W, H);
        int light = 0;
        for (int y = 0; y < H; y++)
            for (int x : {split - 1, split}) {
                const unsigned char* p = (const unsigned char*)&shown[(size_t(y) * W + x) * 3];
                light += p[0] >= 200 && p[1] >= 200 && p[2] >= 200;
            }
        EXPECT_EQ(light, 2 * H);
        EXPECT_EQ(differing(shown, bare, 0, split - 1), 0) << "left of the divider";
        EXPECT_EQ(differing(shown, bare, split + 1, W), 0) << "right of the divider";
    }
}
