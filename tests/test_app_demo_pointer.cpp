// The pointer leaving the demo's window in the middle of a drag: the drag ends where the button
// is released, outside, and the program ends cleanly afterwards. While a button is held the
// window keeps the pointer, so the X server reports the crossing onto the root window to the
// demo; under the sanitizer build this test is where the memory of those reports is checked
// (scripts/lsan.supp says why what GLUT keeps of them is not counted).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"

using demotest::Demo;

namespace {

const std::string kModelBall = "7";

// Releases every button with the pointer on the root window, beyond the demo's 900 x 750.
void releaseOutside(int button) {
    gltest::commandOutput("xdotool mousemove 1100 900 mouseup " + std::to_string(button));
}

}  // namespace

TEST(DemoPointer, ADragLeavingTheWindowEndsWhereItIsReleased) {
    Demo demo;
    demo.window();
    ASSERT_TRUE(demo.waitPlaced(kModelBall));
    ASSERT_TRUE(demo.waitFramesOrRest(3));

    // Pressed over the picture with each button, released outside.
    for (int button : {1, 2, 3}) {
        SCOPED_TRACE("button " + std::to_string(button) + " over the picture");
        gltest::commandOutput("xdotool mousemove --window " + demo.window() + " 300 200 mousedown " +
                              std::to_string(button) + " mousemove --window " + demo.window() + " 320 210");
        releaseOutside(button);
        ASSERT_TRUE(demo.waitFramesOrRest(2));
    }

    // A ball's drag out of the window and released there: once the pointer is back, moving
    // over the ball without a button turns nothing.
    auto ball = demo.placed(kModelBall);
    int cx = ball[0] + ball[2] / 2, cy = ball[1] + ball[3] / 2;
    demo.at(cx, cy, "mousedown 1");
    demo.at(cx + 10, cy + 5);
    releaseOutside(1);
    demo.waitPanelIdle();
    const std::string turned = demo.settings()["gui_modelMat"];
    for (int step = 1; step <= 4; step++) demo.at(cx + 6 * step, cy + 3 * step);
    demo.waitPanelIdle();
    ASSERT_TRUE(demo.waitFramesOrRest(2));
    EXPECT_EQ(demo.settings()["gui_modelMat"], turned) << "the drag went on after its button was released";

    demo.key("q");
    ASSERT_TRUE(demo.waitExit(60)) << "still running";
    demo.drain();
    // Under the sanitizer build a leak found at exit makes this status non-zero.
    EXPECT_TRUE(WIFEXITED(demo.exitStatus()) && WEXITSTATUS(demo.exitStatus()) == 0)
        << "status " << demo.exitStatus();
    EXPECT_TRUE(demo.errors().empty()) << demo.errors().front();
}
