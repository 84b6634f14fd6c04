// The compare view as a user meets it: 'c' and Shift + digit over the picture, the divider
// dragged with the mouse, checked through the window's pixels and the readout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

using demotest::Demo;
using demotest::Image;

namespace {

constexpr int kViewW = 900, kViewH = 600;  // the drawing area of the 900 x 750 window
constexpr int kLabelRows = 48;             // the labels' boxes lie above this row

Image picture(Demo& demo) {
    EXPECT_TRUE(demo.waitFramesOrRest(3));
    demo.waitPanelIdle();
    return demotest::screenshot(demo.window());
}

// Pixels below the labels, in columns [x0, x1), that differ between a and b.
int differingBelowLabels(const Image& a, const Image& b, int x0, int x1) {
    int n = 0;
    for (int y = kLabelRows; y < kViewH; y++)
        for (int x = x0; x < x1; x++) n += a.at(x, y) != b.at(x, y);
    return n;
}

// Whether column x is the divider's light line from top to bottom of the drawing area: every row.
bool dividerAt(const Image& win, int x) {
    for (int y = 0; y < kViewH; y++)
        for (int c : win.at(x, y))
            if (c < 200) return false;
    return true;
}

// The technique the readout names last, with its remark.
std::string readoutName(Demo& demo) {
    std::string last;
    for (const std::string& l : demo.output())
        if (l.rfind("readout ", 0) == 0) last = l.substr(l.find(' ', l.find(' ', l.find(' ', 8) + 1) + 1) + 1);
    return last;
}

bool waitReadout(Demo& demo, const std::string& what) {
    for (int i = 0; i < 100; i++) {
        if (readoutName(demo) == what) return true;
        demo.waitCount("readout ", demo.count("readout ") + 1, 2);
    }
    return false;
}

}  // namespace

TEST(DemoCompare, TwoTechniquesSideBySideWithADividerTheMouseMoves) {
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", demotest::withArgs({"--light", "0.4,-0.3,0.85"}));
    demo.window();
    ASSERT_TRUE(demo.waitPlaced("9"));
    const Image single = picture(demo);
    ASSERT_EQ(single.w, kViewW);

    // 'c': the panel's technique stays on the left, as it was; a light divider at the middle; its
    // remedy on the right.
    demo.key("c");
    EXPECT_TRUE(waitReadout(demo, "Shadow Volumes | Mesh Shadow Volumes: right: switches off"));
    Image both = picture(demo);
    // Two columns: the left part's last and the right part's first; the columns beside them are the parts'.
    EXPECT_TRUE(dividerAt(both, kViewW / 2 - 1));
    EXPECT_TRUE(dividerAt(both, kViewW / 2));
    EXPECT_EQ(differingBelowLabels(both, single, 0, kViewW / 2 - 1), 0);

    // 'g' shows the reference picture on the right, and the readout names it; 'g' again, the
    // technique.
    demo.key("g");
    EXPECT_TRUE(waitReadout(demo, "Shadow Volumes | reference"));
    demo.key("g");
    EXPECT_TRUE(waitReadout(demo, "Shadow Volumes | Mesh Shadow Volumes: right: switches off"));

    // Shift + 1 ("exclam"): "Decal" on the right; the panel's labels stay "Shadow Volumes"'s.
    const int relabels = demo.count("relabel ");
    demo.key("exclam");
    EXPECT_TRUE(waitReadout(demo, "Shadow Volumes | Decal: right: switches off"));
    both = picture(demo);
    EXPECT_EQ(demo.count("relabel "), relabels);
    EXPECT_EQ(differingBelowLabels(both, single, 0, kViewW / 2 - 1), 0);
    // The right part is "Decal"'s own picture of the same scene, as the renderer draws it.
    demotest::TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const demotest::RunResult decal = demotest::runToEnd(
        LIGHTING_RENDER_PATH, {"--technique", "Decal", "--light", "0.4,-0.3,0.85", "-o", dir.file("decal.ppm")});
    ASSERT_EQ(decal.status, 0) << decal.err;
    const Image decalPicture = demotest::readImage(dir.file("decal.ppm"));
    ASSERT_EQ(decalPicture.w, kViewW);
    EXPECT_EQ(differingBelowLabels(both, decalPicture, kViewW / 2 + 1, kViewW), 0) << "the right part is not Decal's";
    EXPECT_GT(differingBelowLabels(decalPicture, single, kViewW / 2 + 1, kViewW), 500) << "Decal draws as Shadow Volumes";

    // The divider follows a drag on it, and the view does not turn.
    const int settings = demo.count("settings ");
    demo.drag(kViewW / 2, -kViewH / 2, {{400, -kViewH / 2}, {300, -kViewH / 2}});
    both = picture(demo);
    EXPECT_TRUE(dividerAt(both, 299));
    EXPECT_TRUE(dividerAt(both, 300));
    EXPECT_FALSE(dividerAt(both, kViewW / 2));
    EXPECT_EQ(demo.count("settings "), settings);
    EXPECT_EQ(differingBelowLabels(both, single, 0, 299), 0);

    // 'c' again: the single picture, whole.
    demo.key("c");
    EXPECT_TRUE(waitReadout(demo, "Shadow Volumes"));
    const Image back = picture(demo);
    EXPECT_EQ(differingBelowLabels(back, single, 0, kViewW), 0);
}
