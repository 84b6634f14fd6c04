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

#include <X11/XKBlib.h>
#include <X11/keysym.h>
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

// Waits until the readout's last line names `what`: the technique (or the compare view's pair)
// and its remark, the fields after "readout <time> <ms> <fps> ".
bool waitReadout(Demo& demo, const std::string& what) {
    return demo.waitFor([&](const std::vector<std::string>& ls) {
        auto last = std::find_if(ls.rbegin(), ls.rend(), [](const std::string& l) { return l.rfind("readout ", 0) == 0; });
        if (last == ls.rend()) return false;
        std::vector<std::string> fields = demotest::split(*last, ' ');
        std::string named;
        for (size_t i = 4; i < fields.size(); i++) named += (i > 4 ? " " : "") + fields[i];
        return named == what;
    });
}

// Locks the X modifiers of mask on the test's display, as a lock key would, for as long as it
// lives; set in the server's keyboard state directly, so that no key press has to be honoured.
class lockedModifiers {
public:
    explicit lockedModifiers(unsigned mask) : mask(mask), display(XOpenDisplay(nullptr)) {
        if (!display || !mask) return;
        XkbLockModifiers(display, XkbUseCoreKbd, mask, mask);
        XSync(display, False);
    }
    ~lockedModifiers() {
        if (!display) return;
        if (mask) XkbLockModifiers(display, XkbUseCoreKbd, mask, 0);
        XCloseDisplay(display);
    }
    lockedModifiers(const lockedModifiers&) = delete;
    lockedModifiers& operator=(const lockedModifiers&) = delete;

    // The modifiers locked now, as the server says.
    unsigned locked() const {
        XkbStateRec state{};
        if (!display || XkbGetState(display, XkbUseCoreKbd, &state) != Success) return 0;
        return state.locked_mods;
    }

    // The real modifier a lock key's keysym sets on the test's display (0 if none).
    static unsigned of(KeySym lockKey) {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return 0;
        const unsigned m = XkbKeysymToModifiers(d, lockKey);
        XCloseDisplay(d);
        return m;
    }

    const unsigned mask;

private:
    Display* display;
};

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

    // The digit keys (and ']' for a technique past the ninth, from the one before it): the list
    // shows the technique and the detail labels follow, exactly as after choosing it in the list;
    // the technique already chosen changes nothing.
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
        if (index > 9) {
            ASSERT_EQ(tour[k - 1], index - 1) << "no key reaches it from there";
        }
        demo.key(index <= 9 ? std::to_string(index) : "bracketright");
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

// Every key means the same with Caps Lock, Num Lock or Scroll Lock on (GLUT counts Caps Lock as
// Shift, and X hands over capitals then): the digits and the brackets choose the technique, round
// from the last to the first; their shifted forms the compare view's right technique; the letters
// act; q and Esc quit with status 0.
TEST(DemoKeys, EveryKeyActsTheSameWithALockOn) {
    // A keymap that gives Scroll Lock no modifier (the test server's does not) leaves it nothing
    // to change in a key's event; Mod3, where keymaps that do give it one put it, stands in.
    const unsigned scrollLock = lockedModifiers::of(XK_Scroll_Lock) ? lockedModifiers::of(XK_Scroll_Lock) : Mod3Mask;
    struct Case {
        const char* lock;
        unsigned mask;
    };
    const std::vector<Case> cases = {
        {"no lock", 0},
        {"Caps Lock", LockMask},
        {"Num Lock", lockedModifiers::of(XK_Num_Lock)},
        {"Scroll Lock", scrollLock},
    };
    const int last = shadow_technique_count - 1;
    auto name = [](int i) { return std::string(shadow_techniques[i].name); };
    auto mode = [](int i) { return [i](auto& s) { return s["shadow_mode"] == std::to_string(i); }; };
    for (const Case& c : cases)
        for (const char* quitKey : {"q", "Escape"}) {
            SCOPED_TRACE(std::string(c.lock) + ", " + quitKey);
            ASSERT_TRUE(c.mask || std::string(c.lock) == "no lock") << "the display has no modifier for it";
            lockedModifiers lock(c.mask);
            ASSERT_EQ(lock.locked(), c.mask);
            Demo demo({"LIGHTING_DEMO_TRACE=1"});
            demo.window();
            ASSERT_TRUE(demo.waitFramesOrRest(3));
            if (std::string(quitKey) == "q") {
                // A digit chooses the left technique, whatever the lock: the compare view stays off.
                demo.key("0");
                ASSERT_TRUE(demo.waitSettings(mode(0)));
                EXPECT_TRUE(waitReadout(demo, name(0)));
                demo.key("bracketleft");
                EXPECT_TRUE(demo.waitSettings(mode(last))) << "'[' on the first technique";
                demo.key("bracketright");
                EXPECT_TRUE(demo.waitSettings(mode(0))) << "']' on the last technique";
                demo.key("bracketright");
                EXPECT_TRUE(demo.waitSettings(mode(1)));
                EXPECT_TRUE(waitReadout(demo, name(1)));
                // Shift + a digit or a bracket: the right technique, the view shown.
                const std::string left = name(1) + " | ";
                demo.key("shift+0");
                EXPECT_TRUE(waitReadout(demo, left + name(0) + ": right: switches off"));
                demo.key("shift+bracketleft");
                EXPECT_TRUE(waitReadout(demo, left + name(last) + ": right: switches off"));
                demo.key("shift+bracketright");
                demo.key("shift+bracketright");
                EXPECT_TRUE(waitReadout(demo, left + name(1) + ": right: switches off"));
                demo.key("shift+3");
                EXPECT_TRUE(waitReadout(demo, left + name(3) + ": right: switches off"));
                // The letters: 'c' hides the view, 'm' asks for the map the technique does not make.
                demo.key("c");
                EXPECT_TRUE(waitReadout(demo, name(1)));
                demo.key("m");
                EXPECT_TRUE(waitReadout(demo, name(1) + ": no map"));
                EXPECT_EQ(demo.settings()["shadow_mode"], "1");
            }
            demo.key(quitKey);
            if (!demo.waitExit(20)) {
                ADD_FAILURE() << "still running";
                continue;
            }
            const int st = demo.exitStatus();
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        }
}
