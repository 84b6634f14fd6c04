// The mouse in the picture, worked with real X input on the real program: drags turn the view
// or the light exactly as the panel's balls do along the same path scaled onto them, the right
// button and the wheel move the camera, Shift and the wheel zoom, a double-click puts the view
// back. What they write is read from the trace's settings lines.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"

namespace {

using namespace demotest;

const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A window wide enough for the panel's balls at their full size beside the readout, whose
// drawing area (1000 x 594) is a ball nine times the panel's (radius 297 against 33), so that
// every pixel of a path on a panel ball has a pixel of the same path in the picture.
constexpr int kWinH = 744, kViewW = 1000, kViewH = 594, kScale = 9;

class Picture {
public:
    explicit Picture(Demo& demo) : demo(demo) {}
    // Pointer to drawing-area pixel (x, y), then the xdotool actions there.
    void at(int x, int y, const std::string& actions = "") {
        gltest::commandOutput("xdotool mousemove --window " + demo.window() + " " + std::to_string(x) + " " +
                              std::to_string(y) + (actions.empty() ? "" : " " + actions));
    }
    void drag(int button, std::array<int, 2> from, const std::vector<std::array<int, 2>>& path, const char* held = "") {
        if (*held) gltest::commandOutput(std::string("xdotool keydown ") + held);
        at(from[0], from[1], "mousedown " + std::to_string(button));
        for (auto& p : path) at(p[0], p[1]);
        gltest::commandOutput("xdotool mouseup " + std::to_string(button));
        if (*held) gltest::commandOutput(std::string("xdotool keyup ") + held);
    }
    void wheel(int notches, const char* held = "") {
        if (*held) gltest::commandOutput(std::string("xdotool keydown ") + held);
        at(kViewW / 2, kViewH / 2, "click --repeat " + std::to_string(std::abs(notches)) + " --delay 30 " + (notches > 0 ? "4" : "5"));
        if (*held) gltest::commandOutput(std::string("xdotool keyup ") + held);
    }
    void doubleClick(int x, int y) { at(x, y, "click --repeat 2 --delay 60 1"); }

private:
    Demo& demo;
};

// Waits for the setting to change from before and returns it as written then.
std::string changed(Demo& demo, const std::string& key, const std::string& before) {
    EXPECT_TRUE(demo.waitSettings([&](auto& s) { return s[key] != before; })) << key << " stayed " << before;
    demo.waitPanelIdle();
    return demo.settings()[key];
}

void startSized(Demo& demo) {
    const std::string w = std::to_string(kViewW);
    gltest::commandOutput("xdotool windowsize " + demo.window() + " " + w + " " + std::to_string(kWinH));
    ASSERT_TRUE(demo.waitCount("reshape win=" + w + "x" + std::to_string(kWinH) + " view=" + w + "x" + std::to_string(kViewH), 1));
    ASSERT_TRUE(demo.waitPlaced("15"));
    demo.waitPanelIdle();
}

}  // namespace

TEST(DemoMouse, DragsInThePictureTurnTheViewOrWithCtrlTheLightAsTheirBallsWould) {
    Demo demo;
    Picture picture(demo);
    startSized(demo);
    struct Case {
        const char *ball, *key, *held;
    };
    // Paths as offsets from a ball's centre, in the panel ball's pixels: plain, crossing the
    // centre, and leaving the disc for its rim.
    const std::vector<std::array<int, 4>> paths = {{-10, 5, 12, -8}, {3, -20, 25, 10}, {0, 0, 40, 0}, {15, 15, -18, -2}};
    for (const Case& c : {Case{"11", "gui_viewMat", ""}, Case{"15", "light1Mat", "ctrl"}}) {
        SCOPED_TRACE(c.key);
        auto ball = demo.placed(c.ball);
        ASSERT_EQ(ball[2], 66) << "the ball is not the size this test scales the picture to";
        const int bx = ball[0] + 33, by = ball[1] + 33;
        const std::string other = std::string(c.key) == "gui_viewMat" ? "light1Mat" : "gui_viewMat";
        for (auto& p : paths) {
            SCOPED_TRACE(std::to_string(p[0]) + "," + std::to_string(p[1]) + " to " + std::to_string(p[2]) + "," +
                         std::to_string(p[3]));
            auto start = demo.settings();
            ASSERT_EQ(parseMatrix(start[c.key]), kIdentity);
            // In the picture, about its centre, nine times as far.
            auto inPicture = [&](int dx, int dy) { return std::array<int, 2>{kViewW / 2 + kScale * dx, kViewH / 2 + kScale * dy}; };
            picture.drag(1, inPicture(p[0], p[1]), {inPicture((p[0] + p[2]) / 2, (p[1] + p[3]) / 2), inPicture(p[2], p[3])}, c.held);
            Matrix byPicture = parseMatrix(changed(demo, c.key, start[c.key]));
            EXPECT_EQ(demo.settings()[other], start[other]) << "the other ball's matrix moved";
            EXPECT_EQ(demo.settings()["cameraDist"], start["cameraDist"]);

            // The ball itself puts its start back (a double-click away from every press, so that
            // none of them makes one with it), and the same path on it turns it the same way.
            demo.at(bx - 8, by - 12, "click --repeat 2 --delay 60 1");
            ASSERT_TRUE(demo.waitSettings([&](auto& s) { return parseMatrix(s[c.key]) == kIdentity; }));
            demo.waitPanelIdle();
            const std::string reset = demo.settings()[c.key];
            demo.drag(bx + p[0], by + p[1], {{bx + (p[0] + p[2]) / 2, by + (p[1] + p[3]) / 2}, {bx + p[2], by + p[3]}});
            Matrix byBall = parseMatrix(changed(demo, c.key, reset));
            for (int i = 0; i < 16; i++) EXPECT_NEAR(byPicture[i], byBall[i], 1e-6) << "element " << i;

            demo.at(bx - 8, by - 12, "click --repeat 2 --delay 60 1");
            ASSERT_TRUE(demo.waitSettings([&](auto& s) { return parseMatrix(s[c.key]) == kIdentity; }));
            demo.waitPanelIdle();
        }
    }
}

TEST(DemoMouse, RightDragAndWheelMoveTheCameraShiftWheelZoomsAllWithinTheLimits) {
    Demo demo;
    Picture picture(demo);
    startSized(demo);
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* key;
        double expected;
    };
    const std::vector<Case> cases = {
        {"wheel up three notches: nearer", [&] { picture.wheel(3); }, "cameraDist", 2.7},
        {"wheel down one notch: farther", [&] { picture.wheel(-1); }, "cameraDist", 2.8},
        {"Shift + wheel up: zoom in", [&] { picture.wheel(2, "shift"); }, "cameraZoom", 0.7},
        {"Shift + wheel down: zoom out", [&] { picture.wheel(-1, "shift"); }, "cameraZoom", 0.6},
        {"right drag up 50 pixels: nearer", [&] { picture.drag(3, {450, 300}, {{450, 280}, {450, 250}}); }, "cameraDist", 2.3},
        {"right drag down off the window: farther, to the limit", [&] { picture.drag(3, {450, 40}, {{450, 500}, {450, 1020}}); },
         "cameraDist", 10.0},
        {"wheel up many notches: to the near limit", [&] { picture.wheel(110); }, "cameraDist", 0.1},
        {"Shift + wheel down many notches: to the zoom's limit", [&] { picture.wheel(-10, "shift"); }, "cameraZoom", 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string view = demo.settings()["gui_viewMat"];
        const int panelFrames = demo.count("panel ");
        c.act();
        EXPECT_TRUE(demo.waitSettings([&](auto& s) { return std::fabs(std::stod(s[c.key]) - c.expected) < 1e-4; }))
            << demo.settings()[c.key];
        demo.waitPanelIdle();
        EXPECT_GT(demo.count("panel "), panelFrames) << "the panel did not show it";
        EXPECT_EQ(demo.settings()["gui_viewMat"], view) << "turned the view";
    }
    // Past the limit nothing more is written.
    int lines = demo.count("settings ");
    picture.wheel(2);
    demo.waitPanelIdle();
    EXPECT_EQ(demo.count("settings "), lines);
}

TEST(DemoMouse, DoubleClickInThePicturePutsTheViewBackAsItStarted) {
    Demo demo;
    Picture picture(demo);
    startSized(demo);
    const auto start = demo.settings();
    picture.drag(1, {300, 200}, {{350, 230}, {420, 260}});
    changed(demo, "gui_viewMat", start.at("gui_viewMat"));
    picture.wheel(2);
    picture.wheel(3, "shift");
    ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["cameraZoom"] != start.at("cameraZoom"); }));
    picture.drag(1, {450, 100}, {{450, 120}, {470, 160}}, "ctrl");
    const std::string light = changed(demo, "light1Mat", start.at("light1Mat"));
    demo.waitPanelIdle();

    // Two clicks apart in time are no double-click; two quick ones are. The second click is
    // seen taken (from rest, it draws a frame) before the view is read.
    picture.at(500, 300, "click 1");
    const auto firstClick = std::chrono::steady_clock::now();
    ASSERT_TRUE(demo.waitRest());
    std::this_thread::sleep_until(firstClick + std::chrono::milliseconds(500));
    const int frames = demo.count("frame ");
    picture.at(500, 300, "click 1");
    ASSERT_TRUE(demo.waitCount("frame ", frames + 1)) << "the second click was not taken";
    demo.waitPanelIdle();
    EXPECT_NE(demo.settings()["gui_viewMat"], start.at("gui_viewMat"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    picture.doubleClick(500, 300);
    EXPECT_TRUE(demo.waitSettings([&](auto& s) {
        return s["gui_viewMat"] == start.at("gui_viewMat") && s["cameraDist"] == start.at("cameraDist") &&
               s["cameraZoom"] == start.at("cameraZoom");
    })) << demo.settings()["gui_viewMat"];
    EXPECT_EQ(demo.settings()["light1Mat"], light) << "the light is not part of the view";
}
