// The demo's error view ('e') and reference picture ('g'), as a user meets them: the real program
// under the test's Xvfb, worked with real X keys, its window read back, and everything it shows
// set beside what the renderer makes of the same settings (--error-map, --reference, --quality).
// Under a light with a size the truth's rays are many: at rest they are cast over several frames,
// the readout saying how far they have come, and while the world moves only a few.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

using demotest::countColour;
using demotest::Demo;
using demotest::differing;
using demotest::Image;
using demotest::TempDir;
using demotest::withArgs;

namespace {

constexpr int kViewW = 900, kViewH = 600;  // the drawing area of the 900 x 750 window
const std::string kLowLight = "0.8,0.1,0.35";  // the shadow map's box over the ground holds no object

// The renderer's standard output and error for these options.
std::string render(const std::vector<std::string>& args) {
    demotest::RunResult r = demotest::runToEnd(LIGHTING_RENDER_PATH, args);
    return r.out + r.err;
}

// The readout line the demo shows for the renderer's --quality line of the same frame.
std::string wrongLine(const std::string& quality) {
    if (quality.find(": not a shadow picture") != std::string::npos) return "wrong: not a shadow picture";
    char dark[16], bright[16];
    const size_t at = quality.find(", visibly too dark ");
    if (at == std::string::npos) return "(no figures in: " + quality + ")";
    if (sscanf(quality.c_str() + at, ", visibly too dark %15[0-9.]%% (away from edges %*[0-9.]%%), visibly too bright %15[0-9.]%%",
               dark, bright) != 2)
        return "(no figures in: " + quality + ")";
    return std::string("wrong: ") + dark + "% dark, " + bright + "% bright";
}

Image drawingArea(const Image& win) { return demotest::drawingArea(win, kViewW, kViewH); }

const std::array<int, 3> kRed = {255, 0, 0}, kBlue = {0, 0, 255};

// Pixels of an error map tinted toward red (channel 0) or blue (channel 2): that channel above the
// two others, which are equal, as the map's greys never are.
long countTinted(const Image& img, int channel) {
    long n = 0;
    for (int y = 0; y < img.h; y++)
        for (int x = 0; x < img.w; x++) {
            const std::array<int, 3> p = img.at(x, y);
            const int a = p[(channel + 1) % 3], b = p[(channel + 2) % 3];
            n += p[channel] > a && a == b;
        }
    return n;
}

// The last readout line the demo reported ("" before any or after it went).
std::string lastReadoutLine(Demo& demo) {
    std::string line;
    for (auto& l : demo.output())
        if (l.rfind("readout-line", 0) == 0) line = l.size() > 13 ? l.substr(13) : "";
    return line;
}

// Presses a key and waits for the picture it asks for: a frame, then rest.
void pressAndSettle(Demo& demo, const std::string& key) {
    const int frames = demo.count("frame ");
    demo.key(key);
    ASSERT_TRUE(demo.waitCount("frame ", frames + 1, 60)) << "no frame after '" << key << "'";
    ASSERT_TRUE(demo.waitRest(0.4, 60)) << "frames kept coming after '" << key << "'";
}

// Waits until the readout shows this line below the frame time (the readout takes it with its
// next figures, within half a second of the frame).
bool waitReadoutLine(Demo& demo, const std::string& want) {
    return demo.waitFor([&](const std::vector<std::string>& ls) {
        std::string line;
        bool any = false;
        for (auto& l : ls)
            if (l.rfind("readout-line", 0) == 0) line = l.size() > 13 ? l.substr(13) : "", any = true;
        return any && line == want;
    }, 20);
}

// --- under a light with a size ---------------------------------------------------------------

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

// 'e' shows, in the drawing area, exactly the error map the renderer writes for the same
// settings, tinted red and blue where the technique is known to be wrong, and the readout
// line carries the renderer's --quality figures; 'p' writes that map.
TEST(DemoErrorView, EShowsTheRenderersErrorMapAndItsFiguresAndPSavesIt) {
    struct Case {
        std::vector<std::string> settings;
        bool wronglyLit;       // known blue pixels: shadows the technique does not draw
        bool wronglyShadowed;  // known red pixels: shadows where none belong
    };
    const std::vector<Case> cases = {
        // The map's box holds no object: every shadow is lost.
        {{"--technique", "Shadow Maps", "--light", kLowLight}, true, false},
        // Blobs under the objects and none on them: both kinds.
        {{"--technique", "Decal", "--light", kLowLight}, true, true},
        // "Show shadow volumes" is a diagnostic view: nothing is judged, nothing is red or blue.
        {{"--technique", "Shadow Volumes", "--details", "100"}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings[1] + (c.settings.size() > 3 ? " " + c.settings[3] : ""));
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        std::vector<std::string> args = c.settings;
        args.insert(args.end(), {"--error-map", dir.file("renderer.png"), "--quality"});
        const std::string quality = render(args);
        ASSERT_EQ(quality.rfind("quality: " + c.settings[1] + ": ", 0), 0u) << quality;
        const Image map = demotest::readImage(dir.file("renderer.png"));
        ASSERT_EQ(map.w, kViewW);
        ASSERT_EQ(countTinted(map, 2) > 0, c.wronglyLit);
        ASSERT_EQ(countTinted(map, 0) > 0, c.wronglyShadowed);

        Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path, withArgs(c.settings));
        demo.window();
        ASSERT_TRUE(demo.waitRest(0.4, 30));
        const Image before = drawingArea(demotest::screenshot(demo.window()));
        EXPECT_EQ(countColour(before, kRed) + countColour(before, kBlue), 0) << "the technique's own frame";
        EXPECT_EQ(lastReadoutLine(demo), "");

        pressAndSettle(demo, "e");
        EXPECT_TRUE(waitReadoutLine(demo, wrongLine(quality))) << "last: " << lastReadoutLine(demo);
        const Image shown = drawingArea(demotest::screenshot(demo.window()));
        EXPECT_EQ(differing(shown, map), 0) << "the demo's error map is not the renderer's";
        EXPECT_EQ(countTinted(shown, 2) > 0, c.wronglyLit);
        EXPECT_EQ(countTinted(shown, 0) > 0, c.wronglyShadowed);

        demo.key("p");
        ASSERT_TRUE(demo.waitCount("Wrote lighting-demo-1.png (900 x 600)", 1)) << "nothing saved";
        EXPECT_EQ(differing(demotest::readImage(dir.file("lighting-demo-1.png")), map), 0)
            << "'p' did not save the error map shown";
        EXPECT_TRUE(demo.errors().empty()) << demo.errors()[0];
    }
}

// 'g' and 'e' show the reference picture and the error map in turn, each turning the other off;
// pressing the one that is on brings back the technique's own frame and drops the readout line.
// Switching the technique while a view is on judges the new technique.
TEST(DemoErrorView, GAndEExcludeEachOtherAndFollowTheTechnique) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::vector<std::string> settings = {"--technique", "Shadow Maps", "--light", kLowLight};
    auto renderAll = [&](const std::string& technique, const std::string& tag) {
        std::vector<std::string> args = {"--technique", technique, "--light", kLowLight};
        args.insert(args.end(), {"-o", dir.file(tag + "-frame.png"), "--reference", dir.file(tag + "-reference.png"),
                                 "--error-map", dir.file(tag + "-map.png"), "--quality"});
        return render(args);
    };
    const std::string mapsQuality = renderAll("Shadow Maps", "maps"), decalQuality = renderAll("Decal", "decal");
    const Image frame = demotest::readImage(dir.file("maps-frame.png"));
    const Image reference = demotest::readImage(dir.file("maps-reference.png"));
    const Image map = demotest::readImage(dir.file("maps-map.png"));
    const Image decalMap = demotest::readImage(dir.file("decal-map.png"));
    ASSERT_EQ(frame.w, kViewW);
    // The four pictures tell the views apart.
    ASSERT_GT(differing(frame, reference), 1000);
    ASSERT_GT(differing(reference, map), 1000);
    ASSERT_GT(differing(map, decalMap), 1000);
    ASSERT_NE(wrongLine(mapsQuality), wrongLine(decalQuality));

    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path, withArgs(settings));
    demo.window();
    ASSERT_TRUE(demo.waitRest(0.4, 30));
    auto shown = [&] { return drawingArea(demotest::screenshot(demo.window())); };
    EXPECT_EQ(differing(shown(), frame), 0) << "the demo's frame is not the renderer's";

    struct Step {
        const char* key;
        const Image* picture;
        std::string line;
    };
    const std::vector<Step> steps = {
        {"g", &reference, wrongLine(mapsQuality)},
        {"e", &map, wrongLine(mapsQuality)},  // 'e' turns 'g' off
        {"g", &reference, wrongLine(mapsQuality)},  // and 'g' turns 'e' off
        {"g", &frame, ""},
        {"e", &map, wrongLine(mapsQuality)},
        {"1", &decalMap, wrongLine(decalQuality)},  // "Decal", judged at once
        {"5", &map, wrongLine(mapsQuality)},
        {"e", &frame, ""},
    };
    std::string pressed;
    for (const Step& s : steps) {
        pressed += s.key;
        SCOPED_TRACE("keys " + pressed);
        pressAndSettle(demo, s.key);
        EXPECT_TRUE(waitReadoutLine(demo, s.line)) << "last: " << lastReadoutLine(demo);
        EXPECT_EQ(differing(shown(), *s.picture), 0);
    }
    EXPECT_TRUE(demo.errors().empty()) << demo.errors()[0];
}

// The view is live: with the objects falling, frames keep coming with 'e' on, each judged anew
// (the map and the figures change); with nothing moving it lets the window come to rest.
TEST(DemoErrorView, TheErrorViewFollowsTheAnimationAndRestsWithTheScene) {
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs({"--animate", "Fast", "--light", kLowLight}));
    demo.window();
    ASSERT_TRUE(demo.waitFrames(5, 30));
    demo.key("e");
    ASSERT_TRUE(demo.waitFor([](auto& ls) {
        for (auto& l : ls)
            if (l.rfind("readout-line wrong: ", 0) == 0) return true;
        return false;
    }));
    const Image first = drawingArea(demotest::screenshot(demo.window()));
    const std::string firstLine = lastReadoutLine(demo);
    ASSERT_TRUE(demo.waitFrames(10, 60)) << "the error view stopped the animation";
    const Image later = drawingArea(demotest::screenshot(demo.window()));
    EXPECT_GT(countColour(first, kBlue) + countColour(first, kRed), 0);
    EXPECT_GT(differing(first, later), 100) << "the error map did not follow the objects";
    // The figures follow the frames, taken with the frame time.
    EXPECT_TRUE(demo.waitFor([&](auto& ls) {
        std::string line;
        for (auto& l : ls)
            if (l.rfind("readout-line", 0) == 0) line = l;
        return line != "readout-line " + firstLine;
    }, 30)) << "the readout kept " << firstLine;
    EXPECT_TRUE(demo.alive());

    // Without animation the error view draws only what input asks for.
    Demo still({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs({"--light", kLowLight}));
    still.window();
    ASSERT_TRUE(still.waitRest(0.4, 30));
    pressAndSettle(still, "e");
    const int frames = still.count("frame ");
    const int readouts = still.count("readout ");
    ASSERT_TRUE(still.waitCount("readout ", readouts + 3));
    EXPECT_EQ(still.count("frame "), frames) << "the error view kept drawing at rest";
}

// At rest, 'e' judges the frame with the first rays and then more a frame, the readout saying how
// many ("rays 64/1024" up to "rays 1024/1024"); once every ray is cast the demo rests, showing
// exactly the renderer's error map and figures, which cast them all at once. A drag of the view
// casts the few rays of a moving world, said so, and the truth climbs again once it is let go.
TEST(DemoErrorView, UnderALightWithASizeTheTruthClimbsToTheRenderersAtRestAndADragStartsItAgain) {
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
    const Image shown = drawingArea(demotest::screenshot(demo.window()));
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
TEST(DemoErrorView, UnderALightWithASizeTheAnimatedTruthStaysAtTheMovingCount) {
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
