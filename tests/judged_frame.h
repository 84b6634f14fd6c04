// The error view's judgement of the frame shadow_mode selects, drawn in the test window: for the
// tests that link the reference and check a technique's figures against the ray-cast truth.
#pragma once
#include "demo/frame_view.h"
#include "tests/scene_fixture.h"

namespace scenetest {

// The frame judged w x h (900 x 600 as the figures are given); the whole window is the drawing area.
inline frameJudgement judged(int w = 900, int h = 600) {
    gltest::window(w, h);
    win_w = view_w = w;
    win_h = view_h = h;
    frameJudgement j;
    EXPECT_TRUE(judge_display_frame(world(), w, h, j));
    return j;
}

}  // namespace scenetest
