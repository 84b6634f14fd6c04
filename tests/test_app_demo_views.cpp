// Looking closer at the demo's picture as a user does: the magnifier held over it, and the
// world's clock paused and stepped, checked through the window's pixels, the readout and the
// renderer's pictures of the same moments.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "shadows/techniques.h"
#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

using demotest::Demo;
using demotest::differing;
using demotest::Image;
using demotest::TempDir;

namespace {

constexpr int kViewW = 900, kViewH = 600;  // the drawing area of the 900 x 750 window

// The magnifier: a square of 24 pixels around the pointer, each an 8 x 8 block, in a 192-pixel
// box 10 pixels in from the drawing area's bottom and its right edge (its left while the square
// reaches into the lower right box). The pointed pixel is the square's 13th column from the
// left and its 12th row from the top.
constexpr int kSpan = 24, kZoom = 8, kBoxSize = kSpan * kZoom, kMargin = 10;
constexpr int kRightBoxLeft = kViewW - kMargin - kBoxSize, kLeftBoxLeft = kMargin;
constexpr int kBoxTop = kViewH - kMargin - kBoxSize;

// The top left pixel of the block that shows the picture's pixel (x, y), the pointer at (px, py)
// and the box's left edge at boxLeft (all counted from the drawing area's top left).
std::array<int, 2> blockOf(int boxLeft, int px, int py, int x, int y) {
    return {boxLeft + kZoom * (x - (px - kSpan / 2)), kBoxTop + kZoom * (y - (py - kSpan / 2 + 1))};
}

// The readout's box over the picture, as the demo last placed it (empty when in the panel): its
// figures change from frame to frame, so pictures are compared around it.
demotest::Rect readoutBox(Demo& demo) {
    demotest::Rect r{0, 0, 0, 0};
    for (const std::string& l : demo.output()) {
        int x, y, w, h;
        if (sscanf(l.c_str(), "overlay %d %d %d %d", &x, &y, &w, &h) == 4) r = {x, y, x + w, y + h};
    }
    return r;
}

// The pixels that differ between two pictures outside the rectangles.
long differingOutside(const Image& a, const Image& b, const std::vector<demotest::Rect>& left_out) {
    if (a.w != b.w || a.h != b.h) return long(a.w) * a.h + 1;
    long n = 0;
    for (int y = 0; y < a.h; y++)
        for (int x = 0; x < a.w; x++)
            if (std::none_of(left_out.begin(), left_out.end(), [&](const demotest::Rect& r) { return r.holds(x, y); }))
                n += a.at(x, y) != b.at(x, y);
    return n;
}

Image drawingArea(const Image& win) { return demotest::drawingArea(win, kViewW, kViewH); }

// The picture once the frames after the last input have been drawn and shown.
Image settledPicture(Demo& demo) {
    EXPECT_TRUE(demo.waitFramesOrRest(3));
    demo.waitPanelIdle();
    return drawingArea(demotest::screenshot(demo.window()));
}

// Moves the pointer to the drawing area's pixel (x, y) and does the xdotool actions there.
void pointAt(Demo& demo, int x, int y, const std::string& actions) {
    gltest::commandOutput("xdotool mousemove --window " + demo.window() + " " + std::to_string(x) + " " +
                          std::to_string(y) + " " + actions);
}

// The fields the readout's last line names after "readout <time> <ms> <fps> ".
std::string readoutNames(const std::vector<std::string>& ls) {
    auto last = std::find_if(ls.rbegin(), ls.rend(), [](const std::string& l) { return l.rfind("readout ", 0) == 0; });
    if (last == ls.rend()) return "";
    std::vector<std::string> fields = demotest::split(*last, ' ');
    std::string named;
    for (size_t i = 4; i < fields.size(); i++) named += (i > 4 ? " " : "") + fields[i];
    return named;
}

bool waitReadout(Demo& demo, const std::string& what) {
    return demo.waitFor([&](const std::vector<std::string>& ls) { return readoutNames(ls) == what; });
}

// The renderer's picture of the scene the demo starts with, the objects animated "Fast" for
// `time` seconds (as text, so that it is the same number the demo steps by).
Image rendered(const std::string& time) {
    TempDir dir;
    demotest::RunResult r =
        demotest::runToEnd(LIGHTING_RENDER_PATH, {"--animate", "Fast", "--time", time, "-o", dir.file("at.ppm")});
    EXPECT_EQ(r.status, 0) << r.err;
    return demotest::readImage(dir.file("at.ppm"));
}

const std::array<int, 3> kBlack = {0, 0, 0}, kWhite = {255, 255, 255};

}  // namespace

// Held over a pixel, 'z' shows the 24 pixels around it eight times larger in a corner, each
// block the colour that pixel has in the picture shown (the error map's while 'e' shows it),
// black past the drawing area's edge, the pointed block ringed, the rest of the picture as it
// was; released, the picture is whole again. A picture saved meanwhile is the scene's alone.
TEST(DemoViews, TheMagnifierShowsThePixelsUnderThePointerEightTimesLarger) {
    struct Case {
        const char* where;
        int x, y;    // the pointer, in the drawing area
        int boxLeft;  // where the box is then
        bool errorMap;
    };
    const std::vector<Case> cases = {
        {"in the middle", 420, 330, kRightBoxLeft, false},
        {"over the lower right corner", 800, 500, kLeftBoxLeft, false},
        {"at the left edge", 5, 300, kRightBoxLeft, false},
        {"at the top edge, error map", 450, 3, kRightBoxLeft, true},
        {"over objects, error map", 330, 180, kRightBoxLeft, true},
    };
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path);
    demo.window();
    bool errorMap = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.errorMap != errorMap) demo.key("e"), errorMap = c.errorMap;
        const Image plain = settledPicture(demo);
        ASSERT_EQ(plain.w, kViewW);
        pointAt(demo, c.x, c.y, "keydown z");
        const Image shown = settledPicture(demo);
        if (c.x == 420) {
            gltest::commandOutput("xdotool key p");
            ASSERT_TRUE(demo.waitFor([](auto& ls) {
                return std::find(ls.begin(), ls.end(), "Wrote lighting-demo-1.png (900 x 600)") != ls.end();
            }));
            EXPECT_EQ(differingOutside(demotest::readImage(dir.file("lighting-demo-1.png")), plain, {readoutBox(demo)}), 0)
                << "the saved picture holds the magnifier";
        }
        gltest::commandOutput("xdotool keyup z");
        const demotest::Rect readout = readoutBox(demo);
        EXPECT_EQ(differingOutside(settledPicture(demo), plain, {readout}), 0) << "the magnifier stayed after the key's release";

        // Outside the box and its frame, the picture is as it was.
        const demotest::Rect box{c.boxLeft - 1, kBoxTop - 1, c.boxLeft + kBoxSize + 1, kBoxTop + kBoxSize + 1};
        EXPECT_EQ(differingOutside(shown, plain, {box, readout}), 0);
        // Each block's middle (the pointed one whole: its ring lies on its neighbours' edges).
        long wrong = 0;
        for (int y = c.y - kSpan / 2 + 1; y <= c.y + kSpan / 2; y++)
            for (int x = c.x - kSpan / 2; x < c.x + kSpan / 2; x++) {
                const bool inside = x >= 0 && x < kViewW && y >= 0 && y < kViewH;
                if (inside && readout.holds(x, y)) continue;
                const std::array<int, 3> want = inside ? plain.at(x, y) : kBlack;
                const std::array<int, 2> b = blockOf(c.boxLeft, c.x, c.y, x, y);
                const bool pointed = x == c.x && y == c.y;
                for (int dy = pointed ? 0 : 2; dy < (pointed ? kZoom : kZoom - 2); dy++)
                    for (int dx = pointed ? 0 : 2; dx < (pointed ? kZoom : kZoom - 2); dx++)
                        if (shown.at(b[0] + dx, b[1] + dy) != want) {
                            if (wrong++ < 5) ADD_FAILURE() << "pixel " << x << ", " << y << " in its block at " << b[0] + dx << ", " << b[1] + dy;
                        }
            }
        EXPECT_EQ(wrong, 0);
        // The pointed block's ring, black then white, and the box's white frame.
        const std::array<int, 2> p = blockOf(c.boxLeft, c.x, c.y, c.x, c.y);
        EXPECT_EQ(shown.at(p[0] - 1, p[1] + 4), kBlack);
        EXPECT_EQ(shown.at(p[0] + kZoom + 1, p[1] + 4), kWhite);
        EXPECT_EQ(shown.at(p[0] + 3, p[1] + kZoom), kBlack);
        EXPECT_EQ(shown.at(p[0] + 3, p[1] - 2), kWhite);
        EXPECT_EQ(shown.at(c.boxLeft - 1, kBoxTop + 100), kWhite);
        EXPECT_EQ(shown.at(c.boxLeft + 100, kBoxTop + kBoxSize), kWhite);
    }
    EXPECT_TRUE(demo.alive());
    EXPECT_TRUE(demo.errors().empty());
}

// Space stops the objects where they are while "Animate:" still says "Fast": the readout says
// "paused", the window comes to rest, and frames drawn on input show the same picture. '.' then
// moves them by one frame of 1/60 s, exactly as the renderer steps them; Space lets them run on.
TEST(DemoViews, PausedTheObjectsStayAndEachStepMovesThemOneFrame) {
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", demotest::withArgs({"--animate", "Fast"}));
    demo.window();
    ASSERT_TRUE(demo.waitFrames(5));
    const std::string name = shadow_techniques[std::stoi(demo.settings()["shadow_mode"])].name;
    ASSERT_FALSE(Demo::rests(demo.output())) << "the animated objects did not keep the frames coming";

    demo.key("space");
    ASSERT_TRUE(waitReadout(demo, name + ": paused"));
    ASSERT_TRUE(demo.waitRest()) << "paused, the demo kept drawing";
    EXPECT_EQ(demo.settings()["model_anim"], "1") << "pausing changed \"Animate:\"";
    const Image stopped = settledPicture(demo);
    const int framesBefore = demo.count("frame ");
    demo.key("h");
    settledPicture(demo);
    demo.key("h");
    const std::vector<demotest::Rect> readout = {readoutBox(demo)};
    EXPECT_EQ(differingOutside(settledPicture(demo), stopped, readout), 0) << "paused, the objects moved";
    EXPECT_GT(demo.count("frame "), framesBefore) << "no frames were drawn on input";

    // Back at the start and paused, each '.' is one step of the renderer's clock.
    demo.key("r");
    const Image start = settledPicture(demo);
    EXPECT_EQ(differingOutside(start, rendered("0"), readout), 0) << "not the objects as they start";
    char oneFrame[32];
    snprintf(oneFrame, sizeof oneFrame, "%.17g", 1.0 / 60.0);
    demo.key("period");
    const Image stepped = settledPicture(demo);
    EXPECT_GT(differingOutside(stepped, start, readout), 0) << "the step moved nothing";
    EXPECT_EQ(differingOutside(stepped, rendered(oneFrame), readout), 0) << "not the objects one 1/60 s step on";
    EXPECT_TRUE(waitReadout(demo, name + ": paused"));
    EXPECT_TRUE(demo.waitRest()) << "the demo kept drawing after a step";
    EXPECT_EQ(differingOutside(settledPicture(demo), stepped, readout), 0) << "more than one step";

    demo.key("space");
    EXPECT_TRUE(waitReadout(demo, name));
    ASSERT_TRUE(demo.waitFrames(60)) << "running on, the objects did not keep the frames coming";
    EXPECT_GT(differingOutside(settledPicture(demo), stepped, readout), 5000) << "the objects did not run on";
    EXPECT_TRUE(demo.errors().empty());
}
