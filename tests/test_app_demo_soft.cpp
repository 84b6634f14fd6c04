// The demo's judged views under a light with a size, as a user meets them: the truth's rays are
// many, so at rest they are cast over several frames, the readout saying how far they have come,
// and while the world moves only a few; the real program under the test's Xvfb, worked with real
// X keys and pointer, its trace read, its window read back and set beside the renderer's pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

using demotest::Demo;
using demotest::differing;
using demotest::Image;
using demotest::TempDir;
using demotest::withArgs;

namespace {

constexpr int kViewW = 900, kViewH = 600;  // the drawing area of the 900 x 750 window
const std::string kSize = "3";
const int kTarget = 1024;  // the truth's rays at a pixel of the penumbra, the renderer's count

// How far a judged frame's truth has come, as the trace gives it for every frame:
// "judged N rays 64/1024", " (moving)" after it where the world moved.
struct judgedLine {
    int rays = -1, of = -1;
    bool moving = false;
};

judgedLine parseJudged(const std::string& l) {
    judgedLine j;
    if (sscanf(l.c_str(), "judged %*d rays %d/%d", &j.rays, &j.of) != 2) j.rays = j.of = -1;
    j.moving = l.find(" (moving)") != std::string::npos;
    return j;
}

// The judged frames' lines from line `from` of the output on.
std::vector<judgedLine> judgedSince(Demo& demo, size_t from) {
    std::vector<judgedLine> out;
    const std::vector<std::string> ls = demo.output();
    for (size_t i = from; i < ls.size(); i++)
        if (ls[i].rfind("judged ", 0) == 0) out.push_back(parseJudged(ls[i]));
    return out;
}

// What the readout says of the frame, as the trace reports it every half second: its name and note.
std::string lastReadoutName(const std::vector<std::string>& ls) {
    std::string said;
    for (auto& l : ls) {
        char name[200];
        if (l.rfind("readout ", 0) == 0 && sscanf(l.c_str(), "readout %*f %*f %*f %199[^\n]", name) == 1) said = name;
    }
    return said;
}

// Where the readout last stood over the drawing area, if it did.
demotest::Rect lastOverlay(const std::vector<std::string>& ls) {
    demotest::Rect r{0, 0, 0, 0};
    for (auto& l : ls) {
        int x, y, w, h;
        if (sscanf(l.c_str(), "overlay %d %d %d %d", &x, &y, &w, &h) == 4) r = {x, y, x + w, y + h};
    }
    return r;
}

// The readout's last line below the frame time, as the trace reports it.
std::string lastReadoutLine(Demo& demo) {
    std::string line;
    for (auto& l : demo.output())
        if (l.rfind("readout-line", 0) == 0) line = l.size() > 13 ? l.substr(13) : "";
    return line;
}

// The renderer's "wrong: X% dark, Y% bright" for its --quality line.
std::string wrongLine(const std::string& quality) {
    char dark[16], bright[16];
    const size_t at = quality.find(", visibly too dark ");
    if (at == std::string::npos ||
        sscanf(quality.c_str() + at, ", visibly too dark %15[0-9.]%% (away from edges %*[0-9.]%%), visibly too bright %15[0-9.]%%",
               dark, bright) != 2)
        return "(no figures in: " + quality + ")";
    return std::string("wrong: ") + dark + "% dark, " + bright + "% bright";
}

// The run of judged frames since the world last moved climbs from the first rays to the target,
// a step a frame, every one short of it asking for the next.
void expectClimbToTarget(const std::vector<judgedLine>& judged) {
    size_t start = 0;
    for (size_t i = 0; i < judged.size(); i++)
        if (judged[i].moving) start = i + 1;
    ASSERT_LT(start, judged.size()) << "no frame after the world stood still";
    EXPECT_EQ(judged[start].rays, 64) << "the first rays come first";
    for (size_t i = start; i < judged.size(); i++) {
        EXPECT_EQ(judged[i].of, kTarget);
        if (i == start) continue;
        if (judged[i - 1].rays < kTarget) {
            EXPECT_GT(judged[i].rays, judged[i - 1].rays) << "frame " << i;
        } else {
            EXPECT_EQ(judged[i].rays, kTarget) << "frame " << i;
        }
    }
    EXPECT_EQ(judged.back().rays, kTarget);
    EXPECT_GT(judged.size() - start, 2u) << "the rays were not spread over frames";
}

// Waits until the readout says every ray is cast and the demo rests.
bool waitTargetAndRest(Demo& demo) {
    const std::string target = ": rays " + std::to_string(kTarget) + "/" + std::to_string(kTarget);
    const bool shown = demo.waitFor([&](const std::vector<std::string>& ls) {
        for (auto it = ls.rbegin(); it != ls.rend(); ++it)
            if (it->rfind("readout ", 0) == 0) return it->size() >= target.size() &&
                                                      it->compare(it->size() - target.size(), target.size(), target) == 0;
        return false;
    }, 90);
    return shown && demo.waitRest(0.6, 60);
}

}  // namespace

// At rest, 'e' judges the frame with the first rays and then more a frame, the readout saying how
// many ("rays 64/1024" up to "rays 1024/1024"); once every ray is cast the demo rests, showing
// exactly the renderer's error map and figures, which cast them all at once. A drag of the view
// casts the few rays of a moving world, said so, and the truth climbs again once it is let go.
TEST(DemoSoftTruth, AtRestTheTruthClimbsToTheRenderersAndADragStartsItAgain) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::vector<std::string> settings = {"--technique", "Fitted Shadow Maps", "--light-size", kSize};
    std::vector<std::string> args = settings;
    args.insert(args.end(), {"--error-map", dir.file("renderer.png"), "--quality"});
    const demotest::RunResult rendered = demotest::runToEnd(LIGHTING_RENDER_PATH, args);
    ASSERT_NE(rendered.out.find("penumbra error"), std::string::npos) << rendered.out << rendered.err;
    const Image map = demotest::readImage(dir.file("renderer.png"));
    ASSERT_EQ(map.w, kViewW);

    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path, withArgs(settings));
    demo.window();
    ASSERT_TRUE(demo.waitRest(0.4, 30));
    size_t from = demo.output().size();
    demo.key("e");
    ASSERT_TRUE(waitTargetAndRest(demo)) << "last: " << lastReadoutName(demo.output());
    std::vector<judgedLine> judged = judgedSince(demo, from);
    ASSERT_FALSE(judged.empty());
    expectClimbToTarget(judged);
    for (const judgedLine& j : judged) EXPECT_FALSE(j.moving) << "nothing moved";
    EXPECT_EQ(lastReadoutName(demo.output()), "Fitted Shadow Maps: rays 1024/1024");
    EXPECT_EQ(lastReadoutLine(demo), wrongLine(rendered.out));
    // The readout's lines (one more for the rays) stand over the picture's corner; 'p' writes the
    // picture alone.
    const Image shown = demotest::drawingArea(demotest::screenshot(demo.window()), kViewW, kViewH);
    EXPECT_EQ(differing(shown, map, lastOverlay(demo.output()), false), 0) << "the refined truth is not the renderer's";
    demo.key("p");
    ASSERT_TRUE(demo.waitCount("Wrote lighting-demo-1.png (900 x 600)", 1)) << "nothing saved";
    EXPECT_EQ(differing(demotest::readImage(dir.file("lighting-demo-1.png")), map), 0)
        << "'p' did not save the renderer's error map";

    // A drag across the picture turns the view frame after frame.
    from = demo.output().size();
    gltest::commandOutput("xdotool mousemove --window " + demo.window() + " 300 300 mousedown 1");
    for (int x = 320; x <= 440; x += 40)
        gltest::commandOutput("xdotool mousemove --window " + demo.window() + " " + std::to_string(x) +
                              " 300 sleep 0.3");
    gltest::commandOutput("xdotool mouseup 1");
    ASSERT_TRUE(waitTargetAndRest(demo)) << "last: " << lastReadoutName(demo.output());
    judged = judgedSince(demo, from);
    bool moved = false;
    for (const judgedLine& j : judged) {
        if (!j.moving) continue;
        moved = true;
        EXPECT_EQ(j.rays, 16) << "a moving world's rays";
    }
    EXPECT_TRUE(moved) << "no frame of the drag said the world moved";
    expectClimbToTarget(judged);
    EXPECT_TRUE(demo.errors().empty()) << demo.errors()[0];
}

// With the objects falling, every judged frame casts the moving world's few rays and says so;
// frames keep coming, as they do without a size.
TEST(DemoSoftTruth, WhileAnimatedTheTruthStaysAtTheMovingCount) {
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs({"--animate", "Fast", "--light-size", kSize}));
    demo.window();
    ASSERT_TRUE(demo.waitFrames(5, 30));
    const size_t from = demo.output().size();
    demo.key("e");
    ASSERT_TRUE(demo.waitFor([&](const std::vector<std::string>& ls) {
        int n = 0;
        for (size_t i = from; i < ls.size(); i++) n += ls[i].rfind("judged ", 0) == 0;
        return n >= 12;
    }, 120)) << "the judged frames stopped";
    const std::vector<judgedLine> judged = judgedSince(demo, from);
    // The first judged frame has none before it to have moved from.
    for (size_t i = 1; i < judged.size(); i++) {
        EXPECT_TRUE(judged[i].moving) << "frame " << i;
        EXPECT_EQ(judged[i].rays, 16) << "frame " << i;
        EXPECT_EQ(judged[i].of, kTarget) << "frame " << i;
    }
    EXPECT_TRUE(demo.waitFor([](const std::vector<std::string>& ls) {
        return lastReadoutName(ls) == "Shadow Volumes: rays 16/1024 (moving)";
    }, 30)) << "the readout says " << lastReadoutName(demo.output());
    EXPECT_FALSE(demo.rests());
    EXPECT_TRUE(demo.alive());
}
