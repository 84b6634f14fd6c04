// The drawing area's keys as a user meets them: real key presses over the demo's 3-D picture,
// checked through what the user sees (the picture, the panel, the files written, the messages
// and the exit status), the magnifier's and the paused clock's among them.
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
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shadows/techniques.h"
#include "tests/demo_runner.h"
#include "tests/detail_labels.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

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

// What the readout's last line names: the technique (or the compare view's pair) and its remark,
// the fields after "readout <time> <ms> <fps> ".
std::string readoutNames(const std::vector<std::string>& ls) {
    auto last = std::find_if(ls.rbegin(), ls.rend(), [](const std::string& l) { return l.rfind("readout ", 0) == 0; });
    if (last == ls.rend()) return "";
    std::vector<std::string> fields = demotest::split(*last, ' ');
    std::string named;
    for (size_t i = 4; i < fields.size(); i++) named += (i > 4 ? " " : "") + fields[i];
    return named;
}

// Waits until the readout's last line names `what`.
bool waitReadout(Demo& demo, const std::string& what) {
    return demo.waitFor([&](const std::vector<std::string>& ls) { return readoutNames(ls) == what; });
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

// Moves the pointer to the drawing area's pixel (x, y) and does the xdotool actions there.
void pointAt(Demo& demo, int x, int y, const std::string& actions) {
    gltest::commandOutput("xdotool mousemove --window " + demo.window() + " " + std::to_string(x) + " " +
                          std::to_string(y) + " " + actions);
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
    const int boxX1 = 480, boxY1 = 420;  // the box (with the picture's mouse lines) lies well inside this corner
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
                // Space pauses the clock and lets it run on; '.' pauses it to step it.
                const std::vector<std::pair<const char*, bool>> clockKeys = {
                    {"space", true}, {"space", false}, {"period", true}, {"space", false}};
                for (const auto& [clockKey, paused] : clockKeys) {
                    demo.key(clockKey);
                    EXPECT_TRUE(waitReadout(demo, name(1) + (paused ? ": paused; no map" : ": no map"))) << clockKey;
                }
                // 'z' held shows the magnifier in the lower right corner; let go, it goes.
                const Image plain = settledPicture(demo);
                const demotest::Rect corner{kRightBoxLeft, kBoxTop, kRightBoxLeft + kBoxSize, kBoxTop + kBoxSize};
                pointAt(demo, 420, 330, "keydown z");  // over the objects' edges
                EXPECT_GT(differing(settledPicture(demo), plain, corner), 1000) << "no magnifier";
                gltest::commandOutput("xdotool keyup z");
                EXPECT_EQ(differing(settledPicture(demo), plain, corner), 0) << "the magnifier stayed";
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

// Held over a pixel, 'z' shows the 24 pixels around it eight times larger in a corner, each
// block the colour that pixel has in the picture shown (the error map's while 'e' shows it),
// black past the drawing area's edge, the pointed block ringed, the rest of the picture as it
// was; released, the picture is whole again. A picture saved meanwhile is the scene's alone.
TEST(DemoKeys, TheMagnifierShowsThePixelsUnderThePointerEightTimesLarger) {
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
TEST(DemoKeys, PausedTheObjectsStayAndEachStepMovesThemOneFrame) {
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
