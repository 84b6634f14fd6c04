// The demo as a user meets it: the real binary on the test's X display, worked with real X input
// (xdotool) and read back from screenshots of its window. With LIGHTING_DEMO_TRACE set the demo
// reports its bound variables, relabels, reshapes, control places and frames on standard output;
// the tests read that to know where the controls are and what they wrote.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/detail_labels.h"
#include "tests/gl_fixture.h"

namespace {

using namespace demotest;

Matrix identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The ball's sphere point under a pixel, worked out independently of the panel's code.
std::array<double, 3> ballPoint(const std::array<int, 4>& ball, int px, int py) {
    double r = ball[2] / 2.0, x = (px - (ball[0] + r)) / r, y = ((ball[1] + r) - py) / r;
    double d = std::hypot(x, y);
    if (d > 1) return {x / d, y / d, 0};
    return {x, y, std::sqrt(1 - d * d)};
}

// Rodrigues' rotation about a x b by the angle between them, applied before m (column-major).
Matrix turned(const Matrix& m, std::array<double, 3> a, std::array<double, 3> b) {
    std::array<double, 3> k = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double s = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]), c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    double R[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (s > 1e-12) {
        for (auto& v : k) v /= s;
        double K[3][3] = {{0, -k[2], k[1]}, {k[2], 0, -k[0]}, {-k[1], k[0], 0}};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                double kk = 0;
                for (int l = 0; l < 3; l++) kk += K[i][l] * K[l][j];
                R[i][j] += s * K[i][j] + (1 - c) * kk;
            }
    }
    Matrix out = m;
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) out[4 * j + i] = R[i][0] * m[4 * j] + R[i][1] * m[4 * j + 1] + R[i][2] * m[4 * j + 2];
    return out;
}

void expectRotation(const Matrix& m, double tol) {
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) {
            double d = m[4 * a] * m[4 * b] + m[4 * a + 1] * m[4 * b + 1] + m[4 * a + 2] * m[4 * b + 2];
            EXPECT_NEAR(d, a == b ? 1.0 : 0.0, tol) << "columns " << a << ", " << b;
        }
    double det = m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
                 m[8] * (m[1] * m[6] - m[5] * m[2]);
    EXPECT_NEAR(det, 1.0, tol);
    for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m[i], 0.0);
    EXPECT_EQ(m[15], 1.0);
}

// Panel ids of the controls, in adding order (column breaks are 6, 10 and 14).
const std::string kShadows = "1", kDetail1 = "2", kDetail3 = "4", kModelBall = "7", kViewBall = "11",
                  kDistance = "12", kZoom = "13", kLightBall = "15", kLightSize = "16";

double settingValue(Demo& demo, const std::string& key) { return std::stod(demo.settings()[key]); }

// Waits until a control's reported place satisfies pred.
bool waitPlace(Demo& demo, const std::string& id, const std::function<bool(const std::array<int, 4>&)>& pred) {
    for (int i = 0; i < 200; i++) {
        if (pred(demo.placed(id))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

const std::vector<int> kControls = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16};  // column breaks left out
const std::string kReadout = "17";
constexpr int kScrollbar = 14;  // ImGui's scroll bar thickness

}  // namespace

TEST(DemoWindow, OpensTitledWithThePanelStripBelowTheDrawingArea) {
    Demo demo;
    std::string win = demo.window();
    EXPECT_EQ(gltest::commandOutput("xdotool getwindowname " + win), "GLSL Lighting Demo\n");
    EXPECT_NE(gltest::commandOutput("xdotool getwindowgeometry " + win).find("Geometry: 900x750"), std::string::npos);
    ASSERT_TRUE(demo.waitCount("reshape win=900x750 view=900x600", 1));

    // Start values as the panel binds them.
    auto s = demo.output();
    auto first = Demo::lastSettings({s.begin(), s.begin() + 1});
    EXPECT_EQ(first["shadow_mode"], "4");
    EXPECT_EQ(first["shadowmap_res"], "0");
    EXPECT_EQ(first["model_mode"], "0");
    EXPECT_EQ(first["model_anim"], "0");
    EXPECT_EQ(first["cameraDist"], "3");
    EXPECT_EQ(first["cameraZoom"], "0.5");
    EXPECT_EQ(first["light_size"], "0");
    EXPECT_EQ(first["shadow_detail1"] + first["shadow_detail2"] + first["shadow_detail3"], "000");
    for (auto name : {"gui_modelMat", "gui_viewMat", "light1Mat"})
        EXPECT_EQ(parseMatrix(first[name]), identity()) << name;

    // The first frame (Shadow Volumes) relabels the boxes that started as "Detail n:".
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    std::vector<std::string> relabels;
    for (auto& l : demo.output())
        if (l.rfind("relabel ", 0) == 0) relabels.push_back(l.substr(8));
    EXPECT_EQ(relabels, relabelLines(startLabels(), techniqueNamed("Shadow Volumes")));

    // The controls lie in four columns, in the order added, inside the strip.
    ASSERT_TRUE(demo.waitPlaced(kLightBall));
    demo.waitPanelIdle();
    int lastX = -1;
    for (std::string col : {"1", "7", "11", "15"}) {
        auto r = demo.placed(col);
        EXPECT_GT(r[0], lastX) << "column of control " << col;
        EXPECT_GE(r[1], 0);
        lastX = r[0] + r[2];
    }
    for (int id = 1; id <= 15; id++) {
        if (id == 6 || id == 10 || id == 14) continue;
        auto r = demo.placed(std::to_string(id));
        EXPECT_GE(r[0], 0) << id;
        EXPECT_LE(r[1] + r[3], kPanelHeight) << id;
        EXPECT_LE(r[0] + r[2], 900) << id;
    }
    EXPECT_LT(demo.placed("2")[1], demo.placed("3")[1]);
    EXPECT_LT(demo.placed("4")[1], demo.placed("5")[1]);

    // The screenshot: the panel's background all along the bottom strip's blank right end, the
    // 3-D picture right above it.
    Image img = screenshot(win);
    ASSERT_EQ(img.w, 900);
    ASSERT_EQ(img.h, 750);
    for (int y : {600, 650, 749}) EXPECT_TRUE(isPanelBackground(img.at(890, y))) << y;
    for (int y : {5, 300, 599}) EXPECT_FALSE(isPanelBackground(img.at(890, y))) << y;
}

TEST(DemoPanel, ListChoiceWritesItsIndexAndRelabelsOnlyOnNewText) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kShadows));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));

    const std::vector<int> tour = labelTour();
    Labels shown = labelsAfter(startLabels(), tour[0]);
    for (size_t k = 1; k < tour.size(); k++) {
        const int item = tour[k];
        SCOPED_TRACE("item " + std::to_string(item));
        int before = demo.count("relabel ");
        chooseItem(demo, kShadows, item);
        ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(item); }));
        // Enough frames through the new technique for any relabel to have happened, and more.
        ASSERT_TRUE(demo.waitFramesOrRest(10));
        std::vector<std::string> got;
        for (auto& l : demo.output())
            if (l.rfind("relabel ", 0) == 0) got.push_back(l.substr(8));
        got.erase(got.begin(), got.begin() + before);
        EXPECT_EQ(got, relabelLines(shown, item));
        shown = labelsAfter(shown, item);
    }

    // The other lists write their own variables, and only those.
    const std::string chosen = std::to_string(techniqueNamed("Projected (no stencil)"));
    chooseItem(demo, kShadows, std::stoi(chosen));
    ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == chosen; }));
    chooseItem(demo, "5", 2);
    EXPECT_TRUE(demo.waitSettings([](auto& s) { return s["shadowmap_res"] == "2"; }));
    chooseItem(demo, "8", 3);
    EXPECT_TRUE(demo.waitSettings([](auto& s) { return s["model_mode"] == "3"; }));
    chooseItem(demo, "9", 1);
    EXPECT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "1"; }));
    EXPECT_EQ(demo.settings()["shadow_mode"], chosen);
}

TEST(DemoPanel, CheckBoxesToggleAndKeepTheirValuesAcrossTechniques) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kDetail3));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    demo.waitPanelIdle();

    // On the box, then on its label.
    auto box1 = demo.placed(kDetail1);
    demo.centreClick(box1);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_detail1"] == "1"; }));
    demo.waitPanelIdle();
    demo.click(box1[0] + box1[2] + 30, box1[1] + box1[3] / 2);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_detail1"] == "0"; }));
    demo.waitPanelIdle();
    demo.centreClick(box1);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_detail1"] == "1"; }));
    demo.waitPanelIdle();

    // "Decal" leaves boxes 2 and 3 without a label: no text beside box 3, which still works.
    chooseItem(demo, kShadows, 1);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_mode"] == "1"; }));
    ASSERT_TRUE(demo.waitFor([](auto& ls) {
        for (auto& l : ls)
            if (l == "relabel \"Skip back faces\" -> \"\"") return true;
        return false;
    }));
    demo.waitPanelIdle();
    auto box3 = demo.placed(kDetail3);
    Image img = screenshot(demo.window());
    ASSERT_EQ(img.h, 750);
    int top = 750 - kPanelHeight;
    int textPixels = 0;
    for (int y = box3[1]; y < box3[1] + box3[3]; y++)
        for (int x = box3[0] + box3[2] + 2; x < box3[0] + box3[2] + 200; x++)
            textPixels += !isPanelBackground(img.at(x, top + y));
    EXPECT_EQ(textPixels, 0) << "an empty label shows no text";
    demo.centreClick(box3);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_detail3"] == "1"; }));
    demo.waitPanelIdle();

    // Switching to "None" keeps labels and values; its box still writes.
    int relabels = demo.count("relabel ");
    chooseItem(demo, kShadows, 0);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_mode"] == "0"; }));
    auto s = demo.settings();
    EXPECT_EQ(s["shadow_detail1"], "1");
    EXPECT_EQ(s["shadow_detail3"], "1");
    ASSERT_TRUE(demo.waitFramesOrRest(10));
    EXPECT_EQ(demo.count("relabel "), relabels);
}

TEST(DemoPanel, SpinnersClampAtTheirLimitsWhenDragged) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kZoom));
    demo.waitPanelIdle();
    auto centre = [&](const std::string& id) {
        auto r = demo.placed(id);
        return std::make_pair(r[0] + r[2] / 2, r[1] + r[3] / 2);
    };

    // Dragged (0.01 a pixel): to the screen's left edge, then to its right edge twice.
    auto [dx, dy] = centre(kDistance);
    demo.drag(dx, dy, {{dx - 50, dy}, {dx - 200, dy}, {0, dy}});
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["cameraDist"] == "0.100000001"; }))
        << demo.settings()["cameraDist"];
    demo.waitPanelIdle();
    // Each press apart from the last one, so that no two make a double-click (which edits).
    for (int x : {dx - 25, dx + 25}) {
        demo.drag(x, dy, {{x + 50, dy}, {x + 300, dy}, {1279, dy}});
        demo.waitPanelIdle();
    }
    EXPECT_TRUE(demo.waitSettings([](auto& s) { return s["cameraDist"] == "10"; })) << demo.settings()["cameraDist"];
}

TEST(DemoPanel, RotationBallDragTurnsItsMatrixAndKeepsItOrthonormal) {
    // Wide enough for the balls at their full size beside the readout.
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs({"--size", "1000x600"}));
    ASSERT_TRUE(demo.waitPlaced(kLightBall));
    ASSERT_TRUE(demo.waitCount("frame ", 3));
    demo.waitPanelIdle();
    auto ball = demo.placed(kLightBall);
    int cx = ball[0] + ball[2] / 2, cy = ball[1] + ball[3] / 2, r = ball[2] / 2;
    Image before = screenshot(demo.window());

    // A press in the square's corner, outside the disc, turns nothing.
    int settingsLines = demo.count("settings ");
    demo.drag(ball[0] + 2, ball[1] + 2, {{ball[0] + 30, ball[1] + 20}, {cx, cy}});
    demo.waitPanelIdle();
    EXPECT_EQ(demo.count("settings "), settingsLines);

    // Drags from inside the disc: to the right, up-left, off the ball onto the rim, and far
    // outside the panel; each carries the press point to the release point.
    const std::vector<std::array<int, 4>> drags = {
        {cx, cy, cx + r / 2, cy},     {cx + 5, cy - 3, cx - 12, cy - 20}, {cx - 10, cy + 10, cx + 3 * r, cy - r},
        {cx, cy + 20, cx, cy - 25},   {cx + 20, cy + 20, cx - 400, cy - 90}, {cx - 25, cy, cx + 25, cy + 2},
        {cx + 3, cy + 3, cx - 1, cy - 1}};
    Matrix expected = identity();
    for (int round = 0; round < 3; round++)
        for (auto& d : drags) {
            int lines = demo.count("settings ");
            demo.drag(d[0], d[1], {{(d[0] + d[2]) / 2, (d[1] + d[3]) / 2}, {d[2], d[3]}});
            demo.waitPanelIdle();
            expected = turned(expected, ballPoint(ball, d[0], d[1]), ballPoint(ball, d[2], d[3]));
            ASSERT_GT(demo.count("settings "), lines);
            Matrix got = parseMatrix(demo.settings()["light1Mat"]);
            for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], expected[i], 2e-4) << "element " << i;
            expectRotation(got, 1e-6);
        }
    auto s = demo.settings();
    EXPECT_EQ(parseMatrix(s["gui_modelMat"]), identity());
    EXPECT_EQ(parseMatrix(s["gui_viewMat"]), identity());

    // The turned light shows in the picture.
    ASSERT_TRUE(demo.waitFramesOrRest(3));
    Image after = screenshot(demo.window());
    ASSERT_EQ(before.w, after.w);
    EXPECT_GT(differing(drawingArea(after, 1000, 600), drawingArea(before, 1000, 600)), 1000);
}

TEST(DemoPanel, PanelDrawsOnlyOnItsOwnEventsNotOnEveryFrame) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced("9"));
    // Animated, so that the drawing window keeps drawing (at rest it draws nothing at all).
    chooseItem(demo, "9", 1);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "1"; }));
    demo.at(850, 140);
    ASSERT_TRUE(demo.waitFrames(10));
    demo.waitPanelIdle();
    // Idle, the panel draws only for the frame-time readout's refreshes.
    int panel = demo.count("panel "), frames = demo.count("frame "), readouts = demo.count("readout ");
    ASSERT_TRUE(demo.waitCount("readout ", readouts + 4));
    int panelDrawn = demo.count("panel ") - panel, framesDrawn = demo.count("frame ") - frames;
    EXPECT_LE(panelDrawn, demo.count("readout ") - readouts + 1) << "the panel redrew on 3-D frames";
    EXPECT_GT(framesDrawn, 3 * panelDrawn);
    panel = demo.count("panel ");

    // A drag on a ball draws both, the drawing window on every change.
    auto ball = demo.placed(kModelBall);
    int cx = ball[0] + ball[2] / 2, cy = ball[1] + ball[3] / 2;
    demo.drag(cx, cy, {{cx + 5, cy}, {cx + 10, cy + 5}, {cx + 15, cy + 10}});
    demo.waitPanelIdle();
    EXPECT_GT(demo.count("panel "), panel);
    EXPECT_NE(parseMatrix(demo.settings()["gui_modelMat"]), identity());
}

TEST(DemoWindow, ResizeGivesTheDrawingAreaTheSpaceAboveThePanel) {
    Demo demo;
    std::string win = demo.window();
    struct Case {
        int w, h;
    };
    for (Case c : {Case{700, 500}, Case{1100, 800}, Case{400, 300}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::string want = "reshape win=" + std::to_string(c.w) + "x" + std::to_string(c.h) +
                           " view=" + std::to_string(c.w) + "x" + std::to_string(c.h - kPanelHeight);
        gltest::commandOutput("xdotool windowsize " + win + " " + std::to_string(c.w) + " " + std::to_string(c.h));
        ASSERT_TRUE(demo.waitCount(want, 1));
        int frames = demo.count("frame ");
        ASSERT_TRUE(demo.waitCount("frame ", frames + 3));
        demo.waitPanelIdle();
        Image img = screenshot(win);
        ASSERT_EQ(img.w, c.w);
        ASSERT_EQ(img.h, c.h);
        // Right of every control (and of the readout's text) where the panel has a free end; its
        // top margin where the panel is full.
        int x = c.w - 4;
        std::vector<int> ys = {c.h - kPanelHeight, c.h - kPanelHeight + 5};
        if (c.w >= 700) ys.insert(ys.end(), {c.h - 40, c.h - 1});
        for (int y : ys) EXPECT_TRUE(isPanelBackground(img.at(x, y))) << y;
        for (int y : {2, c.h - kPanelHeight - 1}) EXPECT_FALSE(isPanelBackground(img.at(x, y))) << y;
    }
}

TEST(DemoWindow, DrawingAreaWithNoHeightStopsDrawingAndResumesOnGrowth) {
    Demo demo;
    std::string win = demo.window();
    ASSERT_TRUE(demo.waitCount("frame ", 3));
    struct Case {
        const char *size, *reshape;
    };
    for (Case c : {Case{"900 100", "reshape win=900x100 view=900x0"}, Case{"900 150", "reshape win=900x150 view=900x0"},
                   Case{"1 1", "reshape win=1x1 view=1x0"}}) {
        SCOPED_TRACE(c.size);
        int grown = demo.count("reshape win=900x750 view=900x600");
        gltest::commandOutput(std::string("xdotool windowsize ") + win + " " + c.size);
        ASSERT_TRUE(demo.waitCount(c.reshape, 1));
        // Two turns of the readout's timer (half a second each) show the loop running on
        // meanwhile: it would have drawn by then.
        int frames = demo.count("frame "), readouts = demo.count("readout ");
        ASSERT_TRUE(demo.waitCount("readout ", readouts + 2));
        EXPECT_EQ(demo.count("frame "), frames) << "drew into an empty area";
        EXPECT_TRUE(demo.alive());

        gltest::commandOutput("xdotool windowsize " + win + " 900 750");
        ASSERT_TRUE(demo.waitCount("reshape win=900x750 view=900x600", grown + 1));
        ASSERT_TRUE(demo.waitCount("frame ", frames + 1)) << "frames did not resume";
    }

    // Unmapped, as when minimised, and mapped again: from rest, and past the unmapping's own
    // half second, so that the frame that follows is the mapping's.
    ASSERT_TRUE(demo.waitRest());
    gltest::commandOutput("xdotool windowunmap --sync " + win);
    const int readouts = demo.count("readout ");
    ASSERT_TRUE(demo.waitCount("readout ", readouts + 2));
    int frames = demo.count("frame ");
    gltest::commandOutput("xdotool windowmap --sync " + win);
    ASSERT_TRUE(demo.waitCount("frame ", frames + 1));

    EXPECT_TRUE(demo.alive());
    for (auto& l : demo.errors()) ADD_FAILURE() << "stderr: " << l;
}

TEST(DemoWindow, WithoutAnXDisplayItSaysSoInOneLineAndFails) {
    for (bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "DISPLAY unset" : "DISPLAY names no server");
        std::vector<std::string> env;
        if (!unset) env.push_back("DISPLAY=:4711");
        Demo demo(env, !unset);
        ASSERT_TRUE(demo.waitExit(20));
        int st = demo.exitStatus();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        EXPECT_NE(WEXITSTATUS(st), 0);
        demo.drain();
        auto err = demo.errors();
        ASSERT_EQ(err.size(), 1u);
        EXPECT_NE(err[0].find("X display"), std::string::npos) << err[0];
        EXPECT_TRUE(demo.output().empty());
    }
}

TEST(DemoPanel, SpinnerDragUsesTheModifiersHeldDuringIt) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kZoom));
    demo.waitPanelIdle();
    auto zoom = demo.placed(kZoom);
    int y = zoom[1] + zoom[3] / 2;
    struct Case {
        const char* held;  // xdotool key name, or empty
        double change;
    };
    // Shift ten times, Alt a tenth, each only while held: the drags after them are plain again.
    const std::vector<Case> cases = {{"", 0.24}, {"shift", 2.40}, {"", 0.24}, {"alt", 0.024}, {"", 0.24}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("drag ") + std::to_string(++n) + (*c.held ? std::string(" with ") + c.held : " plain"));
        double before = settingValue(demo, "cameraZoom");
        int lines = demo.count("settings ");
        int x = zoom[0] + 20 + (n % 2) * 12;  // presses apart, so no two make a double-click
        if (*c.held) gltest::commandOutput(std::string("xdotool keydown ") + c.held);
        demo.drag(x, y, {{x + 24, y}});
        if (*c.held) gltest::commandOutput(std::string("xdotool keyup ") + c.held);
        ASSERT_TRUE(demo.waitCount("settings ", lines + 1));
        demo.waitPanelIdle();
        EXPECT_NEAR(settingValue(demo, "cameraZoom") - before, c.change, 1e-4);
    }
}

// The camera's spinners step a tenth a notch, the light's size a quarter of a degree.
TEST(DemoPanel, WheelOverASpinnerStepsItByItsStepWithinItsLimits) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kZoom));
    demo.waitPanelIdle();
    struct Case {
        std::string id, key, typed;  // typed first when not empty
        int notches;                 // up positive
        double expected;
    };
    const std::vector<Case> cases = {
        {kZoom, "cameraZoom", "", 1, 0.6},          {kZoom, "cameraZoom", "", -3, 0.3},
        {kDistance, "cameraDist", "", 2, 3.2},      {kDistance, "cameraDist", "9.95", 2, 10.0},
        {kDistance, "cameraDist", "0.15", -1, 0.1}, {kZoom, "cameraZoom", "0.1", -2, 0.1},
        {kLightSize, "light_size", "", 3, 0.75},    {kLightSize, "light_size", "9.9", 2, 10.0},
        {kLightSize, "light_size", "0.5", -3, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " " + c.typed + " wheel " + std::to_string(c.notches));
        auto r = demo.placed(c.id);
        if (!c.typed.empty()) typeInto(demo, r, c.typed);
        // Clicks 4 and 5 are the wheel's notches up and down.
        std::string button = c.notches > 0 ? "4" : "5";
        demo.at(r[0] + r[2] / 2, r[1] + r[3] / 2, "click --repeat " + std::to_string(std::abs(c.notches)) + " --delay 40 " + button);
        EXPECT_TRUE(demo.waitSettings([&](auto& s) { return std::fabs(std::stod(s[c.key]) - c.expected) < 1e-5; }))
            << demo.settings()[c.key];
        demo.waitPanelIdle();
    }
    // The wheel elsewhere in the panel changes nothing.
    int lines = demo.count("settings ");
    demo.at(850, 120, "click --repeat 2 --delay 40 4");
    demo.waitPanelIdle();
    EXPECT_EQ(demo.count("settings "), lines);
}

// A ball turned and double-clicked goes back to its start orientation: the identity, or the
// matrix given at start (in the settings' single precision). A double-click in the square's
// corner, outside the disc, is not on the ball.
TEST(DemoPanel, DoubleClickOnARotationBallPutsItsStartOrientationBack) {
    const double c7 = std::cos(0.7), s7 = std::sin(0.7), c4 = std::cos(-0.4), s4 = std::sin(-0.4);
    const Matrix tilted = {1, 0, 0, 0, 0, c7, s7, 0, 0, -s7, c7, 0, 0, 0, 0, 1};  // about x
    const Matrix spun = {c4, s4, 0, 0, -s4, c4, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};    // about z
    struct Ball {
        std::string id, key;
        Matrix start;
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<Ball> balls;
    };
    const Case cases[] = {
        {{}, {{kModelBall, "gui_modelMat", identity()}, {kLightBall, "light1Mat", identity()}}},
        {{"--view-matrix", matrixArg(tilted), "--light-matrix", matrixArg(spun)},
         {{kViewBall, "gui_viewMat", tilted}, {kLightBall, "light1Mat", spun}}},
    };
    auto near = [](const Matrix& m, const Matrix& want, double tol) {
        for (int i = 0; i < 16; i++)
            if (std::fabs(m[i] - double(float(want[i]))) > tol) return false;
        return true;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no options" : c.args[0]);
        Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs(c.args));
        ASSERT_TRUE(demo.waitPlaced(kLightBall));
        demo.waitPanelIdle();
        for (const Ball& b : c.balls) {
            SCOPED_TRACE(b.key);
            ASSERT_TRUE(near(parseMatrix(demo.settings()[b.key]), b.start, 1e-7)) << demo.settings()[b.key];
            auto r = demo.placed(b.id);
            int cx = r[0] + r[2] / 2, cy = r[1] + r[3] / 2;
            demo.drag(cx - 15, cy + 5, {{cx, cy}, {cx + 18, cy - 12}});
            ASSERT_TRUE(demo.waitSettings([&](auto& s) { return !near(parseMatrix(s[b.key]), b.start, 1e-3); }))
                << "the drag did not turn the ball";
            demo.waitPanelIdle();
            const Matrix turnedBy = parseMatrix(demo.settings()[b.key]);

            demo.at(r[0] + 1, r[1] + 1, "click --repeat 2 --delay 60 1");
            demo.waitPanelIdle();
            EXPECT_EQ(parseMatrix(demo.settings()[b.key]), turnedBy) << "the corner is not the ball";

            demo.at(cx + 4, cy - 6, "click --repeat 2 --delay 60 1");
            EXPECT_TRUE(demo.waitSettings([&](auto& s) { return near(parseMatrix(s[b.key]), b.start, 1e-7); }))
                << demo.settings()[b.key];
            demo.waitPanelIdle();
        }
        if (c.args.empty()) {
            EXPECT_EQ(parseMatrix(demo.settings()["gui_viewMat"]), identity()) << "another ball turned";
        }
    }
}

TEST(DemoPanel, DetailBoxTooltipsSayWhatTheSwitchDoesUnderTheCurrentTechnique) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kDetail3));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    demo.waitPanelIdle();
    struct Case {
        int technique;
        std::string box, begins;
    };
    const std::vector<Case> cases = {
        {4, "2", "Blends the shadow volumes over the scene"},
        {4, "3", "Counts the volume faces behind the visible surface"},
        {1, "2", "Draws a yellow line from each object"},
        {1, "4", "No effect under this technique."},
        {2, "4", "Lets the flattened shadows write depth"},
        {3, "3", "Counts the shadow layers in the stencil buffer but skips the darkening"},
        {5, "4", "Paints the scene with its shadow-map coordinates"},
        {6, "3", "Shows the light's own view"},
        {0, "2", "No effect: \"None\" draws no shadows."},  // the labels stay "Shadow Maps"'s
    };
    // The tooltip's opaque background, apart from the panel's.
    auto popupPixels = [&](const Image& img, int top) {
        int n = 0;
        for (int y = top; y < img.h; y++)
            for (int x = 0; x < img.w; x++) {
                auto p = img.at(x, y);
                n += std::abs(p[0] - 20) <= 1 && std::abs(p[1] - 20) <= 1 && std::abs(p[2] - 20) <= 1;
            }
        return n;
    };
    int technique = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE("technique " + std::to_string(c.technique) + " box " + c.box);
        if (c.technique != technique) {
            chooseItem(demo, kShadows, c.technique);
            ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(c.technique); }));
            technique = c.technique;
            demo.at(850, 140);  // off every control, so the next hover starts afresh
            demo.waitPanelIdle();
        }
        int tips = demo.count("tooltip ");
        auto box = demo.placed(c.box);
        demo.at(box[0] + box[2] / 2, box[1] + box[3] / 2);
        ASSERT_TRUE(demo.waitFor([&](const std::vector<std::string>& ls) {
            int seen = 0;
            for (auto& l : ls)
                if (l.rfind("tooltip ", 0) == 0 && ++seen > tips && l.rfind("tooltip " + c.box + " " + c.begins, 0) == 0)
                    return true;
            return false;
        })) << demo.output().back();
        demo.waitPanelIdle();
        Image img = screenshot(demo.window());
        EXPECT_GT(popupPixels(img, img.h - kPanelHeight), 300) << "no tooltip on the screen";

        demo.at(850, 140);
        demo.waitPanelIdle();
        img = screenshot(demo.window());
        EXPECT_LT(popupPixels(img, img.h - kPanelHeight), 50) << "the tooltip stayed";
    }
}

TEST(DemoPanel, FrameTimeReadoutShowsTheFramesOwnTimeAndTheirPacedRateOrRest) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced("9"));
    // Animated, so that frames keep coming (at rest none are drawn).
    chooseItem(demo, "9", 1);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "1"; }));
    demo.at(850, 140);
    ASSERT_TRUE(demo.waitCount("readout ", 3));
    ASSERT_TRUE(demo.waitPlaced(kReadout));
    struct Reading {
        double t, ms, fps;
        std::string what;
    };
    auto readings = [&] {
        std::vector<Reading> rs;
        for (auto& l : demo.output()) {
            char what[64] = "";
            Reading r{};
            if (sscanf(l.c_str(), "readout %lf %lf %lf %63[^\n]", &r.t, &r.ms, &r.fps, what) == 4) {
                r.what = what;
                rs.push_back(r);
            }
        }
        return rs;
    };
    // From the frame lines before a reading: the mean of the frames' own drawing times over the
    // half second before it, and their rate (intervals over the time they span, the first
    // starting at the frame before the half second).
    struct Expected {
        double ms, fps;
    };
    auto expected = [&](double t) {
        std::vector<std::pair<double, double>> frames;  // end, drawing ms
        for (auto& l : demo.output()) {
            int n;
            double ft, drawn;
            if (sscanf(l.c_str(), "frame %d %lf %lf", &n, &ft, &drawn) == 3 && ft <= t + 0.05) frames.push_back({ft, drawn});
        }
        size_t i = 0;
        while (i < frames.size() && frames[i].first < t - 500) i++;
        if (i == frames.size()) return Expected{frames.empty() ? -1.0 : frames.back().second, -1.0};
        double sum = 0;
        for (size_t k = i; k < frames.size(); k++) sum += frames[k].second;
        size_t j = i > 0 ? i - 1 : 0;
        double fps = frames.size() - j >= 2 ? 1000.0 * double(frames.size() - 1 - j) / (frames.back().first - frames[j].first) : -1.0;
        return Expected{sum / double(frames.size() - i), fps};
    };

    int before = demo.count("readout ");
    ASSERT_TRUE(demo.waitCount("readout ", before + 4));
    auto rs = readings();
    ASSERT_GE(rs.size(), 5u);
    for (size_t k = rs.size() - 4; k < rs.size(); k++) {
        SCOPED_TRACE("reading at " + std::to_string(rs[k].t));
        EXPECT_EQ(rs[k].what, "Shadow Volumes");
        EXPECT_GT(rs[k].ms, 0);
        Expected want = expected(rs[k].t);
        EXPECT_NEAR(rs[k].ms, want.ms, 0.05 + 0.1 * want.ms);
        EXPECT_NEAR(rs[k].fps, want.fps, 0.1 * want.fps);
        // Paced: no faster than the refresh.
        EXPECT_LE(rs[k].fps, 65.0);
        // Never sooner than half a second after the one before.
        EXPECT_GE(rs[k].t - rs[k - 1].t, 495.0);
    }
    // On the screen, in the panel's free right end, right of the light ball.
    auto place = demo.placed(kReadout), light = demo.placed(kLightBall);
    EXPECT_GT(place[0], light[0] + light[2]);
    EXPECT_LE(place[0] + place[2], 900);
    demo.waitPanelIdle();
    Image img = screenshot(demo.window());
    int text = 0;
    for (int y = place[1]; y < place[1] + place[3]; y++)
        for (int x = place[0]; x < place[0] + place[2]; x++) text += img.at(x, 600 + y)[0] > 200;
    EXPECT_GT(text, 100);

    // The name follows the list.
    chooseItem(demo, kShadows, 1);
    EXPECT_TRUE(demo.waitFor([](auto& ls) { return ls.back().rfind("readout ", 0) == 0 && ls.back().find(" Decal") != std::string::npos; }, 5)
                || readings().back().what == "Decal");

    // At rest: no rate, and the last frame's own drawing time.
    chooseItem(demo, "9", 0);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "0"; }));
    demo.at(850, 140);
    ASSERT_TRUE(demo.waitRest(0.6, 10));
    before = demo.count("readout ");
    ASSERT_TRUE(demo.waitCount("readout ", before + 1));
    Reading atRest = readings().back();
    EXPECT_EQ(atRest.fps, -1.0);
    EXPECT_GT(atRest.ms, 0.0);
    EXPECT_NEAR(atRest.ms, expected(atRest.t).ms, 0.0015);
}

TEST(DemoPanel, NarrowWindowsKeepEveryControlInViewOrWithinScrollReach) {
    Demo demo;
    std::string win = demo.window();
    ASSERT_TRUE(demo.waitPlaced(kLightBall));
    auto inside = [](const std::array<int, 4>& r, int w, int h) {
        return r[0] >= 0 && r[1] >= 0 && r[0] + r[2] <= w && r[1] + r[3] <= h;
    };
    auto columnsInOrder = [&] {
        int lastX = -100000;
        for (std::string id : {"1", "7", "11", "15"}) {
            auto r = demo.placed(id);
            EXPECT_GT(r[0], lastX) << "column of control " << id;
            lastX = r[0] + r[2];
        }
    };
    auto resize = [&](int w, int h) {
        gltest::commandOutput("xdotool windowsize " + win + " " + std::to_string(w) + " " + std::to_string(h));
        ASSERT_TRUE(demo.waitCount("reshape win=" + std::to_string(w) + "x" + std::to_string(h), 1));
        demo.waitPanelIdle();
    };
    // Works a control where it is now: the light ball turns, the zoom spinner moves.
    auto workControls = [&] {
        auto b = demo.placed(kLightBall);
        int cx = b[0] + b[2] / 2, cy = b[1] + b[3] / 2;
        std::string light = demo.settings()["light1Mat"];
        demo.drag(cx - 8, cy, {{cx, cy + 4}, {cx + 10, cy + 8}});
        EXPECT_TRUE(demo.waitSettings([&](auto& s) { return s["light1Mat"] != light; }));
        demo.waitPanelIdle();
        auto z = demo.placed(kZoom);
        double zoom = settingValue(demo, "cameraZoom");
        demo.drag(z[0] + 10, z[1] + z[3] / 2, {{z[0] + 30, z[1] + z[3] / 2}});
        EXPECT_TRUE(demo.waitSettings([&](auto& s) { return std::fabs(std::stod(s["cameraZoom"]) - zoom - 0.2) < 1e-4; }))
            << demo.settings()["cameraZoom"];
        demo.waitPanelIdle();
    };

    {
        SCOPED_TRACE("600 x 450: every control whole, the columns share the width");
        resize(600, 450);
        ASSERT_TRUE(waitPlace(demo, kLightBall, [](auto& r) { return r[0] + r[2] <= 600; }));
        for (int id : kControls) EXPECT_TRUE(inside(demo.placed(std::to_string(id)), 600, kPanelHeight)) << id;
        columnsInOrder();
        workControls();
    }
    {
        SCOPED_TRACE("400 x 300: scrolled sideways to the last column");
        resize(400, 300);
        int outside = 0;
        for (int id : kControls) outside += !inside(demo.placed(std::to_string(id)), 400, kPanelHeight - kScrollbar);
        EXPECT_GT(outside, 0);
        columnsInOrder();
        // The technique list shows its longest item whole, clear of the arrow.
        chooseItem(demo, kShadows, 2);
        ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_mode"] == "2"; }));
        demo.at(390, 60);
        demo.waitPanelIdle();
        auto list = demo.placed(kShadows);
        Image img = screenshot(win);
        int arrow = list[0] + list[2] - list[3], rightmost = -1;
        for (int y = list[1]; y < list[1] + list[3]; y++)
            for (int x = list[0]; x < arrow; x++)
                if (img.at(x, 150 + y)[0] > 180) rightmost = std::max(rightmost, x);
        EXPECT_GT(rightmost, list[0] + list[2] / 2) << "no text in the list";
        EXPECT_LT(rightmost, arrow - 2) << "the item runs into the arrow";

        // The scroll bar along the bottom, dragged to its right end.
        int y = kPanelHeight - kScrollbar / 2;
        demo.drag(20, y, {{200, y}, {399, y}});
        ASSERT_TRUE(waitPlace(demo, kLightBall, [](auto& r) { return r[0] >= 0 && r[0] + r[2] <= 400; }));
        demo.waitPanelIdle();
        for (std::string id : {kLightBall, kZoom, kDistance}) EXPECT_TRUE(inside(demo.placed(id), 400, kPanelHeight - kScrollbar)) << id;
        columnsInOrder();
        workControls();
    }
    {
        SCOPED_TRACE("900 x 100: scrolled down to the lower rows");
        resize(900, 100);
        ASSERT_TRUE(waitPlace(demo, "5", [](auto& r) { return r[1] + r[3] > 100; }));
        int x = 900 - kScrollbar / 2;
        demo.drag(x, 10, {{x, 60}, {x, 99}});
        ASSERT_TRUE(waitPlace(demo, "5", [](auto& r) { return r[1] >= 0 && r[1] + r[3] <= 100; }));
        demo.waitPanelIdle();
        for (std::string id : {std::string("5"), std::string("9"), kZoom}) EXPECT_TRUE(inside(demo.placed(id), 900 - kScrollbar, 100)) << id;
        chooseItem(demo, "5", 1);
        EXPECT_TRUE(demo.waitSettings([](auto& s) { return s["shadowmap_res"] == "1"; }));
    }
}

// A detail switch without effect is drawn dimmed and still writes its variable: a box without a
// label, and under "None" (which draws no shadows) every box with its label. Back under a
// technique that draws shadows, the switches stand out again.
TEST(DemoPanel, SwitchesWithoutEffectAreDimmedAndStillWrite) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kDetail3));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    demo.at(850, 140);
    demo.waitPanelIdle();
    const std::vector<std::string> boxes = {kDetail1, "3", kDetail3};
    // How far a box's face stands out from the panel, and the brightest pixel of its label.
    auto contrast = [&](const Image& img, const std::string& id) {
        auto r = demo.placed(id);
        auto p = img.at(r[0] + 1, img.h - kPanelHeight + r[1] + 1);
        return std::abs(p[0] - 15) + std::abs(p[1] - 15) + std::abs(p[2] - 15);
    };
    auto labelPeak = [&](const Image& img, const std::string& id) {
        auto r = demo.placed(id);
        int peak = 0;
        for (int y = r[1]; y < r[1] + r[3]; y++)
            for (int x = r[0] + r[2] + 4; x < r[0] + r[2] + 100; x++) peak = std::max(peak, img.at(x, img.h - kPanelHeight + y)[0]);
        return peak;
    };
    // Under the start technique every box has a label and an effect.
    Image start = screenshot(demo.window());
    std::vector<int> full, text;
    for (auto& id : boxes) {
        full.push_back(contrast(start, id));
        text.push_back(labelPeak(start, id));
        EXPECT_GT(full.back(), 30) << id;
        EXPECT_GT(text.back(), 200) << id << ": no label";
    }
    EXPECT_EQ(full[2], full[0]);

    struct Step {
        const char* technique;
        int click;  // the box clicked there (0-2), or -1
    };
    const Step steps[] = {{"None", 0}, {"Shadow Volumes", -1}, {"Projected (no stencil)", 1}};
    const Labels startShown = labelsAfter(startLabels(), techniqueNamed("Shadow Volumes"));
    Labels shown = startShown;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.technique);
        const int index = techniqueNamed(step.technique);
        const bool none = std::string(step.technique) == "None";
        const int relabels = demo.count("relabel ");
        chooseItem(demo, kShadows, index);
        ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(index); }));
        ASSERT_TRUE(demo.waitFramesOrRest(5));
        const std::vector<std::string> expectedRelabels = relabelLines(shown, index);
        ASSERT_TRUE(demo.waitCount("relabel ", relabels + int(expectedRelabels.size())));
        shown = labelsAfter(shown, index);
        demo.at(850, 140);
        demo.waitPanelIdle();
        EXPECT_EQ(demo.count("relabel "), relabels + int(expectedRelabels.size()));
        Image img = screenshot(demo.window());
        for (size_t i = 0; i < boxes.size(); i++) {
            SCOPED_TRACE("box " + boxes[i]);
            const int c = contrast(img, boxes[i]), t = labelPeak(img, boxes[i]);
            if (none || shown[i].empty()) {
                EXPECT_GT(c, 0) << "the box is still drawn";
                EXPECT_LT(c, full[i] / 2) << "the box is not dimmed";
            } else {
                EXPECT_EQ(c, full[i]) << "the box is dimmed";
            }
            if (none && !shown[i].empty()) {
                EXPECT_GT(t, 40) << "the label is still drawn";
                EXPECT_LT(t, text[i] / 2 + 15) << "the label is not dimmed";
            } else if (shown[i] == startShown[i]) {
                EXPECT_EQ(t, text[i]) << "the label is not as bright as at the start";
            } else if (!shown[i].empty()) {
                EXPECT_GT(t, 200) << "the label is dimmed";
            }
        }
        if (step.click >= 0) {
            const std::string var = "shadow_detail" + std::to_string(step.click + 1);
            demo.centreClick(demo.placed(boxes[step.click]));
            EXPECT_TRUE(demo.waitSettings([&](auto& s) { return s[var] == "1"; })) << var;
        }
    }
}

// A typed number, double-click to edit and Return to take it: clamped to the spinner's limits
// like a drag. A comma is no decimal point to the spinners: "2,5" is refused whole, never read as
// 25, and the value stays as it was before the typing; a point still types a fraction.
TEST(DemoPanel, TypedNumbersAreClampedToTheLimitsAndOnesWithACommaRefused) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kZoom));
    demo.waitPanelIdle();
    const std::string refused = "";  // the value stays
    struct Case {
        std::string id, key, typed, expected;
    };
    const Case cases[] = {
        {kZoom, "cameraZoom", "2,5", refused},           {kDistance, "cameraDist", "4,25", refused},
        {kDistance, "cameraDist", ",7", refused},        {kZoom, "cameraZoom", "25", "10"},
        {kZoom, "cameraZoom", "0.01", "0.100000001"},    {kZoom, "cameraZoom", "1.25", "1.25"},
        {kDistance, "cameraDist", "-7", "0.100000001"},  {kDistance, "cameraDist", "4.5", "4.5"},
        {kDistance, "cameraDist", "1e6", "10"},          {kZoom, "cameraZoom", "2.5", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " typed " + c.typed);
        const std::string before = demo.settings()[c.key];
        ASSERT_FALSE(before.empty());
        const size_t from = demo.output().size();
        typeInto(demo, demo.placed(c.id), c.typed);
        if (c.expected != refused) {
            EXPECT_TRUE(demo.waitSettings([&](auto& s) { return s[c.key] == c.expected; })) << demo.settings()[c.key];
            continue;
        }
        // The field is closed: its value shows again, and the next frames change nothing. On the
        // way the digits may show as typed, but never as one longer number.
        ASSERT_TRUE(demo.waitFramesOrRest(3));
        EXPECT_EQ(demo.settings()[c.key], before);
        auto out = demo.output();
        for (size_t i = from; i < out.size(); i++)
            if (out[i].rfind("settings ", 0) == 0) {
                auto v = Demo::lastSettings({out[i]})[c.key];
                EXPECT_NE(v, "10") << "read as a longer number: " << out[i];
                EXPECT_NE(v, "25") << out[i];
            }
    }
}

// Where the panel has no room for the frame-time readout, it moves into the drawing area's
// top-right corner as a small overlay, and back into the panel when the window widens.
TEST(DemoWindow, ReadoutMovesIntoTheDrawingAreasCornerWhereThePanelHasNoRoom) {
    Demo demo;
    std::string win = demo.window();
    ASSERT_TRUE(waitPlace(demo, kReadout, [](auto& r) { return r[2] > 0; }));
    // The overlay's place in the drawing area as last traced.
    auto overlayIn = [](const std::vector<std::string>& ls) {
        std::array<int, 4> r{-1, -1, -1, -1};
        for (auto& l : ls) sscanf(l.c_str(), "overlay %d %d %d %d", &r[0], &r[1], &r[2], &r[3]);
        return r;
    };
    // The drawing area before the overlay: 500 x 250 above the panel.
    gltest::commandOutput("xdotool windowsize " + win + " 500 400");
    ASSERT_TRUE(demo.waitCount("reshape win=500x400", 1));
    ASSERT_TRUE(waitPlace(demo, kReadout, [](auto& r) { return r[2] == 0; })) << "the panel still shows the readout";
    ASSERT_TRUE(demo.waitFor([&](auto& ls) { return overlayIn(ls)[2] > 0; }, 10)) << "no overlay";
    ASSERT_TRUE(demo.waitFramesOrRest(3));
    demo.waitPanelIdle();
    auto r = overlayIn(demo.output());
    const int areaW = 500, areaH = 400 - kPanelHeight;
    EXPECT_GE(r[0], 0);
    EXPECT_GE(r[1], 0);
    EXPECT_LE(r[0] + r[2], areaW);
    EXPECT_LE(r[1] + r[3], areaH);
    EXPECT_GE(r[0] + r[2], areaW - 12) << "not at the right";
    EXPECT_LE(r[1], 12) << "not at the top";
    EXPECT_LE(r[2], areaW / 2) << "not small";
    EXPECT_LE(r[3], areaH / 4) << "not small";

    // On the screen: a box darker than the picture around it, with light text in it.
    Image img = screenshot(win);
    auto luma = [&](int x, int y) {
        auto p = img.at(x, y);
        return p[0] + p[1] + p[2];
    };
    int text = 0, dark = 0, inside = 0;
    for (int y = r[1]; y < r[1] + r[3]; y++)
        for (int x = r[0]; x < r[0] + r[2]; x++, inside++) {
            int l = luma(x, y);
            text += l > 600;
            dark += l < luma(r[0] - 6, y) - 60;
        }
    EXPECT_GT(text, 60) << "no text in the overlay";
    EXPECT_GT(dark, inside / 2) << "no box behind the text";

    // At rest the overlay is drawn once more to say so, and the window then stays at rest.
    ASSERT_TRUE(demo.waitRest(1.2));
    int frames = demo.count("frame ");
    ASSERT_TRUE(demo.waitCount("readout ", demo.count("readout ") + 3));
    EXPECT_LE(demo.count("frame "), frames + 1) << "the overlay keeps the window drawing";

    // Wide again: the readout is back in the panel and the overlay gone.
    gltest::commandOutput("xdotool windowsize " + win + " 900 750");
    ASSERT_TRUE(demo.waitCount("reshape win=900x750", 1));
    EXPECT_TRUE(waitPlace(demo, kReadout, [](auto& p) { return p[2] > 0; }));
    EXPECT_TRUE(demo.waitFor([&](auto& ls) { return overlayIn(ls)[2] == 0; }, 10)) << "the overlay stayed";
}

// The help box ('h') fits the drawing area whole however small the window, down to 300 x 200
// (a drawing area of 300 x 50): a smaller font, then a brief line of keys. It never reaches under
// the panel, and the readout's overlay waits while it is shown.
TEST(DemoWindow, HelpBoxFitsTheDrawingAreaOfSmallWindowsWhole) {
    Demo demo;
    std::string win = demo.window();
    ASSERT_TRUE(demo.waitPlaced(kLightBall));
    for (auto [w, h] : {std::pair<int, int>{600, 450}, {500, 400}, {300, 200}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const int areaH = h - kPanelHeight;
        gltest::commandOutput("xdotool windowsize " + win + " " + std::to_string(w) + " " + std::to_string(h));
        ASSERT_TRUE(demo.waitCount("reshape win=" + std::to_string(w) + "x" + std::to_string(h), 1));
        // The keys go to the drawing area under the pointer.
        gltest::commandOutput("xdotool mousemove --window " + win + " 20 20");
        ASSERT_TRUE(demo.waitRest());
        demo.waitPanelIdle();
        Image plain = screenshot(win);
        gltest::commandOutput("xdotool key h");
        ASSERT_TRUE(demo.waitFrames(1));
        ASSERT_TRUE(demo.waitRest());
        Image shown = screenshot(win);
        ASSERT_EQ(shown.w, plain.w);
        ASSERT_EQ(shown.h, plain.h);
        // Where the help changed the window: its box, which must lie within the drawing area
        // with a little of the picture left below and right of it.
        int changed = 0, text = 0, darker = 0, maxX = -1, maxY = -1;
        for (int y = 0; y < shown.h; y++)
            for (int x = 0; x < shown.w; x++)
                if (shown.at(x, y) != plain.at(x, y)) {
                    changed++, maxX = std::max(maxX, x), maxY = std::max(maxY, y);
                    auto p = shown.at(x, y), q = plain.at(x, y);
                    text += p[0] + p[1] + p[2] > 500;
                    darker += p[0] + p[1] + p[2] < q[0] + q[1] + q[2];
                }
        EXPECT_GT(changed, 2000) << "no help shown";
        EXPECT_GT(text, 150) << "no text in the help";
        EXPECT_LT(maxY, areaH - 1) << "the help reaches the panel";
        EXPECT_LT(maxX, w - 1) << "the help is cut at the right";
        EXPECT_GT(darker, changed / 2) << "the box does not darken";
        std::array<int, 4> overlay{-1, -1, -1, -1};
        for (auto& l : demo.output()) sscanf(l.c_str(), "overlay %d %d %d %d", &overlay[0], &overlay[1], &overlay[2], &overlay[3]);
        EXPECT_EQ(overlay[2], 0) << "the readout's overlay is drawn over the help";
        gltest::commandOutput("xdotool key h");
        ASSERT_TRUE(demo.waitFrames(1));
    }
}

// The technique list opens with every row in view, however many the table holds: in columns
// where one would not fit the panel's strip, read down each column and on to the next in the
// table's order, each row's name drawn where its place is reported and each chosen by a click
// there, at the default width and at the narrowest the panel keeps whole.
TEST(DemoPanel, EveryTechniqueRowOfTheOpenListIsInViewAndChosenByAClickWhereItIsDrawn) {
    Demo demo;
    std::string win = demo.window();
    ASSERT_TRUE(demo.waitPlaced(kShadows));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    const int n = shadow_technique_count;
    for (int width : {900, 600}) {
        SCOPED_TRACE(std::to_string(width) + " px wide");
        const int height = width == 900 ? 750 : 450;
        if (width != 900) {
            gltest::commandOutput("xdotool windowsize " + win + " " + std::to_string(width) + " " + std::to_string(height));
            ASSERT_TRUE(demo.waitCount("reshape win=" + std::to_string(width) + "x" + std::to_string(height), 1));
        }
        demo.waitPanelIdle();
        demo.centreClick(demo.placed(kShadows));
        ASSERT_TRUE(demo.waitPlaced(kShadows + "." + std::to_string(n - 1)));
        demo.waitPanelIdle();
        Image img = screenshot(win);
        ASSERT_EQ(img.w, width);
        const int top = img.h - kPanelHeight;
        std::array<int, 4> first = demo.placed(kShadows + ".0"), prev{};
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE("row " + std::to_string(i) + " " + shadow_techniques[i].name);
            const auto r = demo.placed(kShadows + "." + std::to_string(i));
            EXPECT_GE(r[0], 0);
            EXPECT_GE(r[1], 0);
            EXPECT_LE(r[0] + r[2], width);
            EXPECT_LE(r[1] + r[3], kPanelHeight);
            if (i > 0) {
                const bool below = r[0] == prev[0] && r[1] == prev[1] + prev[3];
                const bool nextColumn = r[0] >= prev[0] + prev[2] && r[1] == first[1];
                EXPECT_TRUE(below || nextColumn) << "not after row " << i - 1 << " in reading order";
            }
            int text = 0;
            for (int y = std::max(0, r[1]); y < std::min(kPanelHeight, r[1] + r[3]); y++)
                for (int x = std::max(0, r[0]); x < std::min(width, r[0] + r[2]); x++) {
                    auto p = img.at(x, top + y);
                    text += p[0] > 180 && p[1] > 180 && p[2] > 180;
                }
            EXPECT_GT(text, 20) << "no name drawn in the row";
            prev = r;
        }
        demo.centreClick(demo.placed(kShadows));  // closes it
        demo.waitPanelIdle();
        // From the last technique (or the start's) to every row in turn, each a change.
        for (int i = 0; i < n; i++) {
            SCOPED_TRACE("chosen " + std::to_string(i));
            chooseItem(demo, kShadows, i);
            ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(i); }));
        }
    }
}

// With the list open, Up and Down, the wheel over it and a typed first letter move through every
// row in the table's order, over a column's end into the next, and Enter chooses the row reached.
TEST(DemoPanel, KeysAndTheWheelMoveThroughTheOpenListInTheTablesOrder) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced(kShadows));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    const int last = shadow_technique_count - 1;
    auto repeated = [](const std::string& key, int times) {
        std::string keys;
        for (int i = 0; i < times; i++) keys += (i ? " " : "") + key;
        return keys;
    };
    struct Case {
        int start;
        std::string keys;  // xdotool key names, with the pointer on the closed box
        int wheel;         // notches with the pointer on the start's row instead: > 0 down
        int chosen;
    };
    const std::vector<Case> cases = {
        {0, repeated("Down", last), 0, last},
        {last, repeated("Up", last), 0, 0},
        {1, repeated("Down", last + 3), 0, last},
        {techniqueNamed("Shadow Volumes"), "s", 0, techniqueNamed("Shadow Maps")},
        {techniqueNamed("Shadow Maps"), "s S", 0, techniqueNamed("Soft Shadow Volumes")},
        {last, "n", 0, techniqueNamed("None")},
        {3, "", 3, 6},
        {7, "", -2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.start) + ": " + c.keys + " wheel " + std::to_string(c.wheel));
        chooseItem(demo, kShadows, c.start);
        ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(c.start); }));
        demo.waitPanelIdle();
        demo.centreClick(demo.placed(kShadows));
        demo.waitPanelIdle();
        if (c.wheel != 0) {
            const auto r = demo.placed(kShadows + "." + std::to_string(c.start));
            demo.at(r[0] + r[2] / 2, r[1] + r[3] / 2);
            demo.waitPanelIdle();
            demo.at(r[0] + r[2] / 2, r[1] + r[3] / 2,
                    "click --repeat " + std::to_string(std::abs(c.wheel)) + " --delay 60 " + (c.wheel > 0 ? "5" : "4"));
        } else {
            gltest::commandOutput("xdotool key --delay 60 " + c.keys);
        }
        demo.waitPanelIdle();
        EXPECT_EQ(demo.settings()["shadow_mode"], std::to_string(c.start)) << "chosen before Enter";
        gltest::commandOutput("xdotool key Return");
        EXPECT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(c.chosen); }))
            << demo.settings()["shadow_mode"];
        demo.waitPanelIdle();
    }
}
