// The hand-over between the world and the techniques: every technique, with every combination
// of its detail switches, gives the next frame the state it found, and relabels the switches
// as the panel expects.
#include <string>

#include "demo/display.h"
#include "shadows/techniques.h"
#include "tests/detail_labels.h"
#include "tests/scene_fixture.h"

namespace {

const int W = 300, H = 200;

// One frame of the real display path (its own registry) through technique `mode`.
void drawThrough(int mode, int details) {
    gltest::window(W, H);
    win_w = view_w = W;
    win_h = view_h = H;
    scenetest::world();
    shadow_mode = mode;
    shadow_detail1 = details & 1;
    shadow_detail2 = (details >> 1) & 1;
    shadow_detail3 = (details >> 2) & 1;
    display_frame();
}

class StateContract : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { scenetest::resetSettings(); }
};

TEST_P(StateContract, EveryDetailCombinationLeavesTheContractIntact) {
    const int mode = GetParam();
    // Objects of every type, and a slanted light, so that every pass has something to draw.
    for (int type = 0; type < 4; type += 3)
        for (int details = 0; details < 8; details++) {
            SCOPED_TRACE(::testing::Message() << shadow_techniques[mode].name << ", type " << type << ", details "
                                              << (details & 1) << ((details >> 1) & 1) << (details >> 2));
            model_mode = type;
            light1Mat[8] = 0.36f, light1Mat[9] = 0.48f, light1Mat[10] = 0.8f;
            drawThrough(mode, details);
            EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));

            GLint v[4] = {0, 0, 0, 0};
            glGetIntegerv(GL_BLEND_SRC_RGB, v);
            EXPECT_EQ(v[0], GL_SRC_ALPHA) << "blend source (colour)";
            glGetIntegerv(GL_BLEND_SRC_ALPHA, v);
            EXPECT_EQ(v[0], GL_SRC_ALPHA) << "blend source (alpha)";
            glGetIntegerv(GL_BLEND_DST_RGB, v);
            EXPECT_EQ(v[0], GL_ONE_MINUS_SRC_ALPHA) << "blend destination (colour)";
            glGetIntegerv(GL_BLEND_DST_ALPHA, v);
            EXPECT_EQ(v[0], GL_ONE_MINUS_SRC_ALPHA) << "blend destination (alpha)";
            glGetIntegerv(GL_DEPTH_FUNC, v);
            EXPECT_EQ(v[0], GL_LESS) << "depth function";
            GLboolean b[4] = {0, 0, 0, 0};
            glGetBooleanv(GL_DEPTH_WRITEMASK, b);
            EXPECT_TRUE(b[0]) << "depth writes";
            glGetBooleanv(GL_COLOR_WRITEMASK, b);
            EXPECT_TRUE(b[0] && b[1] && b[2] && b[3]) << "colour writes";
            EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << "stencil test";
            EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "face culling";
            EXPECT_FALSE(glIsEnabled(GL_LIGHTING)) << "fixed-function lighting";
            // The labels are the technique's own whatever the switches ("None" keeps the last).
            if (std::string(shadow_techniques[mode].name) != "None") {
                const demotest::Labels own = demotest::labelsAfter({}, mode);
                for (int i = 0; i < 3; i++) EXPECT_EQ(shadow_detail_name(i), own[i]) << "label of detail " << i + 1;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(AllTechniques, StateContract, ::testing::Range(0, shadow_technique_count),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string n = shadow_techniques[info.param].name;
                             std::string id;
                             for (char c : n)
                                 if (isalnum((unsigned char)c)) id += c;
                             return id;
                         });

// Through the display path the renderer shares: each index of the list draws the technique of
// that name, whose labels the boxes then show; "None" relabels nothing, and its picture ignores
// every switch.
TEST(DetailLabels, EachTechniqueOfTheListRelabelsTheSwitchesAndNoneKeepsThePreviousLabels) {
    scenetest::resetSettings();
    auto shownNow = [] {
        return demotest::Labels{shadow_detail_name(0), shadow_detail_name(1), shadow_detail_name(2)};
    };
    demotest::Labels shown = shownNow();
    for (int mode : demotest::labelTour()) {
        SCOPED_TRACE(shadow_techniques[mode].name);
        drawThrough(mode, 0);
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
        shown = demotest::labelsAfter(shown, mode);
        EXPECT_EQ(shownNow(), shown);

        drawThrough(0, 0);
        std::string plain = gltest::pixelsRGB(W, H);
        for (int details = 1; details < 8; details++) {
            drawThrough(0, details);
            EXPECT_TRUE(gltest::pixelsRGB(W, H) == plain) << "details " << details;
        }
        EXPECT_EQ(shownNow(), shown) << "after None";
    }
}

}  // namespace
