// The demo's error view ('e') and reference picture ('g'), as a user meets them: the real program
// under the test's Xvfb, worked with real X keys, its window read back, and everything it shows
// set beside what the renderer makes of the same settings (--error-map, --reference, --quality).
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
