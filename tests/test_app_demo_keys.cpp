// The drawing area's keys as a user meets them: real key presses over the demo's 3-D picture,
// checked through what the user sees (the picture, the panel, the files written, the messages
// and the exit status).
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/capability.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shadows/techniques.h"
#include "tests/demo_runner.h"
#include "tests/detail_labels.h"
#include "tests/gl_fixture.h"

using demotest::Demo;
using demotest::differing;
using demotest::Image;
using demotest::TempDir;

namespace {

constexpr int kViewW = 900, kViewH = 600;  // the drawing area of the 900 x 750 window

Image drawingArea(const Image& win) { return demotest::drawingArea(win, kViewW, kViewH); }

// The picture once the frames after the last input have been drawn and shown.
Image settledPicture(Demo& demo) {
    EXPECT_TRUE(demo.waitFramesOrRest(3));
    demo.waitPanelIdle();
    return drawingArea(demotest::screenshot(demo.window()));
}

// The list's part of the panel, as shown.
Image listPixels(Demo& demo) {
    auto r = demo.placed("1");
    Image win = demotest::screenshot(demo.window());
    int top = win.h - demotest::kPanelHeight;
    return demotest::crop(win, {r[0], top + r[1], r[0] + r[2], top + r[1] + r[3]});
}

std::vector<std::string> relabelsSince(Demo& demo, int before) {
    std::vector<std::string> got;
    for (auto& l : demo.output())
        if (l.rfind("relabel ", 0) == 0) got.push_back(l.substr(8));
    got.erase(got.begin(), got.begin() + std::min<size_t>(before, got.size()));
    return got;
}

bool hasLine(const std::vector<std::string>& ls, const std::string& line) {
    return std::find(ls.begin(), ls.end(), line) != ls.end();
}

}  // namespace

TEST(DemoKeys, KeysOverThePictureActAsThePanelWould) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    // A file of the first name is already there: it is kept, and the next number is taken.
    FILE* f = fopen((dir.path + "/lighting-demo-1.png").c_str(), "w");
    ASSERT_TRUE(f);
    fputs("not ours", f);
    fclose(f);

    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path);
    demo.window();
    ASSERT_TRUE(demo.waitPlaced("9"));
    ASSERT_TRUE(demo.waitCount("relabel ", 3));
    const Image start = settledPicture(demo);
    ASSERT_EQ(start.w, kViewW);

    // 'r': after "Animate:" has thrown the objects about, the starting picture comes back.
    {
        SCOPED_TRACE("r");
        demotest::chooseItem(demo, "9", 1);  // "Fast"
        ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "1"; }));
        Image moved;
        for (int i = 0; i < 100; i++) {
            moved = settledPicture(demo);
            if (differing(moved, start) > 5000) break;
        }
        demotest::chooseItem(demo, "9", 0);  // "Off"
        ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "0"; }));
        moved = settledPicture(demo);
        ASSERT_GT(differing(moved, start), 5000) << "the animation moved nothing";
        demo.key("r");
        EXPECT_EQ(differing(settledPicture(demo), start), 0);
    }

    // The digit keys: the list shows the technique and the detail labels follow, exactly as
    // after choosing it in the list; the technique already chosen changes nothing.
    const Image startList = listPixels(demo);
    const std::vector<int> tour = demotest::labelTour();
    const int startTechnique = tour[0];
    demotest::Labels shown = demotest::labelsAfter(demotest::startLabels(), startTechnique);
    std::vector<Image> lists(shadow_technique_count);
    for (size_t k = 1; k < tour.size(); k++) {
        const int index = tour[k];
        SCOPED_TRACE("key " + std::to_string(index));
        const bool same = tour[k - 1] == index;
        int relabels = demo.count("relabel "), settingsLines = demo.count("settings ");
        demo.key(std::to_string(index));
        if (same) {
            settledPicture(demo);
            EXPECT_EQ(demo.count("settings "), settingsLines) << "choosing the chosen technique wrote it again";
        } else {
            ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(index); }));
            settledPicture(demo);
        }
        EXPECT_EQ(relabelsSince(demo, relabels), demotest::relabelLines(shown, index));
        shown = demotest::labelsAfter(shown, index);
        Image list = listPixels(demo);
        if (index == startTechnique) {
            EXPECT_EQ(differing(list, startList), 0) << "the list shows another name";
        } else {
            EXPECT_GT(differing(list, startList), 20) << "the list still shows \"" << shadow_techniques[startTechnique].name << "\"";
        }
        for (int other = 0; other < shadow_technique_count; other++)
            if (!lists[other].rgb.empty() && other != index && other != startTechnique) {
                EXPECT_GT(differing(list, lists[other]), 20) << "looks like the list showing " << other;
            }
        lists[index] = list;
    }

    // 'h' and F1: the help box covers the picture's upper left corner and goes again.
    const Image plain = settledPicture(demo);
    const int boxX1 = 480, boxY1 = 390;  // the box (with the picture's mouse lines) lies well inside this corner
    for (const char* key : {"h", "F1", "F1", "h"}) {
        SCOPED_TRACE(key);
        bool wasShown = differing(settledPicture(demo), plain) > 0;
        demo.key(key);
        Image now = settledPicture(demo);
        EXPECT_EQ(differing(now, plain, {0, 0, boxX1, boxY1}, false), 0) << "the help reached beyond its corner";
        if (wasShown) {
            EXPECT_EQ(differing(now, plain), 0) << "the help did not go";
        } else {
            EXPECT_GT(differing(now, plain, {0, 0, boxX1, boxY1}), 5000) << "no help shown";
            auto inBox = now.at(14, 14), under = plain.at(14, 14);
            EXPECT_LT(inBox[0] + inBox[1] + inBox[2], under[0] + under[1] + under[2]) << "the box does not darken";
        }
    }

    // 'p': the drawing area as the next free lighting-demo-N.png, pixel for pixel as shown;
    // with the help shown, the picture is still the scene's alone.
    for (int n : {2, 3}) {
        SCOPED_TRACE("p #" + std::to_string(n));
        if (n == 3) demo.key("h");
        Image shown = settledPicture(demo);
        std::string name = "lighting-demo-" + std::to_string(n) + ".png";
        demo.key("p");
        ASSERT_TRUE(demo.waitFor([&](auto& ls) { return hasLine(ls, "Wrote " + name + " (900 x 600)"); }))
            << "no line saying it wrote " << name;
        Image saved = demotest::readImage(dir.path + "/" + name);
        ASSERT_EQ(saved.w, kViewW);
        ASSERT_EQ(saved.h, kViewH);
        EXPECT_EQ(differing(saved, n == 2 ? shown : plain), 0);
    }
    EXPECT_EQ(gltest::fileContents(dir.path + "/lighting-demo-1.png"), "not ours");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"lighting-demo-1.png", "lighting-demo-2.png", "lighting-demo-3.png"}));
    EXPECT_TRUE(demo.alive());
    EXPECT_TRUE(demo.errors().empty());
}

TEST(DemoKeys, QuitKeysEndWithStatusZeroAndAFailedSaveSaysWhyAndLeavesNoFile) {
    struct Case {
        const char* what;
        mode_t folderMode;
        std::function<void()> inChild;  // run in the demo's process before it starts
        std::string failure;            // the line a 'p' prints, "" for no 'p'
        const char* quitKey;
    };
    const std::vector<Case> cases = {
        {"q", 0700, {}, "", "q"},
        {"Escape", 0700, {}, "", "Escape"},
        {"read-only folder", 0500,
         [] {
             // Root writes into any folder; without this capability it obeys the folder's mode.
             prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0);
         },
         "Could not write lighting-demo-1.png: Permission denied", "q"},
        {"file size limit", 0700,
         [] {
             // Writing past the limit fails (rather than ending the process) once the picture's
             // first bytes are in the file.
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = {1000, 1000};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "Could not write lighting-demo-1.png: File too large", "Escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_FALSE(dir.path.empty());
        Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path, c.inChild);
        demo.window();
        ASSERT_TRUE(demo.waitFramesOrRest(3));
        chmod(dir.path.c_str(), c.folderMode);
        if (!c.failure.empty()) {
            demo.key("p");
            ASSERT_TRUE(demo.waitForErrors([](auto& ls) { return !ls.empty(); }));
            ASSERT_TRUE(demo.waitFramesOrRest(3));
            EXPECT_EQ(demo.errors(), std::vector<std::string>{c.failure});
            EXPECT_EQ(demo.count("Wrote "), 0);
            EXPECT_TRUE(dir.files().empty()) << dir.files().front();
            EXPECT_TRUE(demo.alive());
        }
        demo.key(c.quitKey);
        ASSERT_TRUE(demo.waitExit(20)) << "still running";
        int st = demo.exitStatus();
        ASSERT_TRUE(WIFEXITED(st)) << "ended by signal " << (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
        EXPECT_EQ(WEXITSTATUS(st), 0);
        demo.drain();
        if (c.failure.empty()) {
            EXPECT_TRUE(demo.errors().empty());
        }
    }
}

// X gives Ctrl+3 and Ctrl+[ (and Ctrl+Esc) the Escape character; they are no quit key. Keys are
// taken in order, so once the technique key after them has acted they have been read.
TEST(DemoKeys, ChordsThatReadAsEscapeDoNotQuit) {
    TempDir dir;
    ASSERT_FALSE(dir.path.empty());
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir.path);
    demo.window();
    ASSERT_TRUE(demo.waitFramesOrRest(3));
    int technique = 1;
    for (const char* chord : {"ctrl+3", "ctrl+bracketleft", "ctrl+Escape"}) {
        SCOPED_TRACE(chord);
        demo.key(chord);
        demo.key(std::to_string(technique));
        ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(technique); }))
            << "the demo did not act on the key after " << chord;
        EXPECT_TRUE(demo.alive());
        technique++;
    }
    demo.key("Escape");
    ASSERT_TRUE(demo.waitExit(20)) << "a plain Escape did not quit";
    EXPECT_TRUE(WIFEXITED(demo.exitStatus()) && WEXITSTATUS(demo.exitStatus()) == 0);
}
