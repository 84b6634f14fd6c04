// The headless renderer as its users run it: the real binary under the test's display.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

#include "demo/scene_options.h"
#include "shadows/techniques.h"
#include "tests/option_refusals.h"
#include "tests/program_run.h"
#include "tests/pictures.h"
#include "tests/scene_fixture.h"

namespace {

using demotest::ppmPixels;
using demotest::RunResult;
using demotest::shellQuote;

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

class Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/lighting-render-test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { (void)!system(("rm -rf " + shellQuote(dir)).c_str()); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Runs lighting-render with the arguments; `shell` comes first in the same shell (limits,
    // environment).
    RunResult render(const std::vector<std::string>& args, const std::string& shell = "") const {
        return demotest::runToEnd(LIGHTING_RENDER_PATH, args, shell);
    }

    // Renders and returns the file's bytes, failing the test if the run fails.
    std::string renderFile(std::vector<std::string> args, const std::string& name) const {
        args.push_back("-o");
        args.push_back(path(name));
        RunResult r = render(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return gltest::fileContents(path(name));
    }

    std::string dir;
};

// Largest per-channel difference between two pictures of equal size.
int maxDifference(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return 256;
    int d = 0;
    for (size_t i = 0; i < a.size(); i++) d = std::max(d, std::abs((unsigned char)a[i] - (unsigned char)b[i]));
    return d;
}

// The test window's frame, top row first like the files.
std::string windowPicture(int w, int h) {
    std::string bottomUp = gltest::pixelsRGB(w, h), topDown(bottomUp.size(), '\0');
    size_t row = size_t(w) * 3;
    for (int y = 0; y < h; y++) topDown.replace(row * y, row, bottomUp, row * (h - 1 - y), row);
    return topDown;
}

}  // namespace

TEST_F(Renderer, SameOptionsGiveIdenticalFiles) {
    const std::vector<std::vector<std::string>> optionSets = {
        {"--size", "320x240"},
        {"--technique", "0", "--type", "Torus", "--animate", "Fast", "--time", "0.35", "--size", "300x200"},
        {"--technique", "Projected (stencil)", "--details", "010", "--light", "1,0.5,2", "--size", "256x256"},
    };
    for (const auto& opts : optionSets) {
        for (const char* ext : {".png", ".ppm"}) {
            SCOPED_TRACE(testing::Message() << opts[0] << " " << opts[1] << ext);
            std::string a = renderFile(opts, std::string("a") + ext);
            std::string b = renderFile(opts, std::string("b") + ext);
            EXPECT_GT(a.size(), 1000u);
            EXPECT_TRUE(a == b) << "two runs differ";
        }
    }
}

TEST_F(Renderer, PictureIsTheFrameTheWorldDraws) {
    // The same frame drawn here in the test's own window.
    const int w = 360, h = 240;
    struct Case {
        std::vector<std::string> args;
        int type;
        vorn::Vector3dT<double> light;
    };
    const Case cases[] = {
        {{"--technique", "None"}, 0, {0, 0, 1}},
        {{"--technique", "0", "--type", "Plane", "--light", "0.6,0,0.8"}, 3, {0.6, 0, 0.8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--size", std::to_string(w) + "x" + std::to_string(h)});
        std::string file = renderFile(args, "frame.ppm");

        scenetest::resetSettings();
        model_mode = c.type;
        scenetest::setLight(c.light);
        scenetest::world().initObjects();
        noShadows none;
        scenetest::drawFrame(none, w, h);
        EXPECT_LE(maxDifference(ppmPixels(file, w, h), windowPicture(w, h)), 1);
    }
}

TEST_F(Renderer, PngAndPpmHoldTheSamePicture) {
    const std::vector<std::string> opts = {"--technique", "0", "--size", "333x217", "--type", "Teapot"};
    std::string ppm = ppmPixels(renderFile(opts, "x.ppm"), 333, 217);
    std::string png = renderFile(opts, "x.PNG");
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()), &w,
                                              &h, &n, 3);
    ASSERT_NE(px, nullptr) << "not a PNG";
    EXPECT_EQ(w, 333);
    EXPECT_EQ(h, 217);
    EXPECT_TRUE(std::string(reinterpret_cast<char*>(px), size_t(w) * h * 3) == ppm);
    stbi_image_free(px);
}

TEST_F(Renderer, TechniqueByNameOrIndexAndOptionsThatChangeThePicture) {
    const std::vector<std::string> base = {"--size", "240x160", "--technique"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    std::string none = renderFile(with({"0"}), "none.ppm");
    EXPECT_EQ(renderFile(with({"None"}), "byname.ppm"), none);
    EXPECT_EQ(renderFile(with({"none"}), "lower.ppm"), none);
    // Defaults spelled out change nothing.
    EXPECT_EQ(renderFile(with({"0", "--details", "000", "--resolution", "High", "--type", "Sphere", "--animate", "Off",
                               "--light", "0,0,5", "--distance", "3", "--zoom", "0.5", "--frames", "3"}),
                         "defaults.ppm"),
              none);
    // "Off" keeps the objects where they are however long the clock runs.
    EXPECT_EQ(renderFile(with({"0", "--time", "5"}), "off.ppm"), none);
    // Each of these changes what is seen.
    const std::vector<std::vector<std::string>> changes = {
        {"0", "--animate", "Fast", "--time", "0.3"}, {"0", "--type", "Torus"},    {"0", "--light", "1,0,1"},
        {"0", "--distance", "5"},                    {"0", "--zoom", "0.7"},      {"0", "--view-matrix", "1,0,0,0,0,0.8,0.6,0,0,-0.6,0.8,0,0,0,0,1"},
        {"0", "--model-matrix", "0.8,0.6,0,0,-0.6,0.8,0,0,0,0,1,0,0,0,0,1"},
        {"0", "--light-matrix", "1,0,0,0,0,0.8,0.6,0,0,-0.6,0.8,0,0,0,0,1"},
    };
    for (size_t i = 0; i < changes.size(); i++) {
        SCOPED_TRACE(changes[i][1]);
        EXPECT_NE(renderFile(with(changes[i]), "change" + std::to_string(i) + ".ppm"), none);
    }
}

TEST_F(Renderer, TimeIsSimulatedInStepsOfAtMostATenth) {
    // 0.5 s of "Fast" animation before the saved frame: the world advanced in 0.1 s frames.
    const int w = 300, h = 200;
    std::string file = renderFile({"--technique", "0", "--animate", "Fast", "--time", "0.5", "--size", "300x200"},
                                  "anim.ppm");
    scenetest::resetSettings();
    scenetest::world().initObjects();
    noShadows none;
    scenetest::now = 1000.0;
    scenetest::drawFrame(none, w, h);  // "Off": only sets the clock
    model_anim = 1;
    for (int i = 0; i <= 6; i++) {
        scenetest::now = 1000.0 + 0.1 * std::min(i, 5);
        scenetest::drawFrame(none, w, h);
    }
    EXPECT_LE(maxDifference(ppmPixels(file, w, h), windowPicture(w, h)), 1);
    // And the objects did move.
    std::string still = renderFile({"--technique", "0", "--size", "300x200"}, "still.ppm");
    EXPECT_NE(file, still);
}

TEST_F(Renderer, FrameCountDoesNotChangeThePictureAtAGivenTime) {
    // --time alone decides the steps (the fewest equal ones of at most 0.1 s). Of the frames a
    // run takes (at least the steps and two), only the last --frames are drawn, the steps before
    // them taken undrawn; more frames only redraw the state the steps reach. So every count
    // saves the same picture as a run that draws every frame (frames = steps + 2), to the byte.
    const struct {
        std::string technique, type, animate, time;
        int steps;
    } cases[] = {
        {"Shadow Volumes", "Sphere", "Fast", "2.5", 25},
        {"Shadow Volumes", "Torus", "Fast", "2.5", 25},
        {"Shadow Maps", "Teapot", "Fast", "0.75", 8},
        {"Projected (stencil)", "Teapot", "Slow", "13.3", 133},
        {"Decal", "Sphere", "Fast", "0.05", 1},
        {"Penumbra Limit Maps", "Plane", "Fast", "4.25", 43},
        {"Projected (no stencil)", "Torus", "Fast", "0.3", 3},
    };
    // Each case's runs are its own; the cases run side by side, and are judged in order below.
    struct runs {
        std::string everyFrame, still, later;
        std::vector<std::pair<int, std::string>> counts;
    };
    gltest::holdDisplay();  // once, before the threads: every run after it connects at once
    std::vector<std::future<runs>> pending;
    for (size_t i = 0; i < std::size(cases); ++i) {
        pending.push_back(std::async(std::launch::async, [&, i] {
            const auto& c = cases[i];
            const std::vector<std::string> opts = {"--technique", c.technique, "--type", c.type, "--animate",
                                                   c.animate, "--size", "160x120"};
            auto at = [&](const std::string& time, int frames) {
                std::vector<std::string> a = opts;
                a.insert(a.end(), {"--time", time, "--frames", std::to_string(frames)});
                return renderFile(a, std::to_string(i) + "t" + time + "f" + std::to_string(frames) + ".ppm");
            };
            runs r;
            r.everyFrame = at(c.time, c.steps + 2);
            for (int frames : {1, 2, c.steps / 2 + 1, c.steps + 1, c.steps + 3, c.steps + 20})
                r.counts.emplace_back(frames, at(c.time, frames));
            r.still = renderFile(opts, std::to_string(i) + "still.ppm");
            r.later = at(std::to_string(std::stod(c.time) + 1.0), 1);
            return r;
        }));
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.technique + ", " + c.type + ", " + c.animate + ", --time " + c.time);
        const runs r = pending[i].get();
        ASSERT_FALSE(r.everyFrame.empty());
        for (const auto& [frames, picture] : r.counts) {
            SCOPED_TRACE("--frames " + std::to_string(frames));
            EXPECT_TRUE(picture == r.everyFrame);
        }
        // The objects did move in that time, and a different time shows them elsewhere.
        EXPECT_NE(r.still, r.everyFrame);
        EXPECT_NE(r.later, r.everyFrame);
    }
}

// Only the frames drawn are timed and counted: the steps before them cost nothing to speak of.
TEST_F(Renderer, BenchTimesOnlyTheFramesDrawn) {
    for (const char* frames : {"1", "3"}) {
        RunResult r = render({"--technique", "4", "--animate", "Fast", "--time", "30", "--frames", frames, "--bench",
                              "--size", "64x48"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(std::regex_match(
            r.out, std::regex("Shadow Volumes: [0-9]+\\.[0-9]{2} ms/frame over " + std::string(frames) + " frames\n")))
            << r.out;
    }
}

TEST_F(Renderer, BenchPrintsTheTimePerFrame) {
    RunResult r = render({"--technique", "0", "--bench", "--frames", "5", "--size", "200x100"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("None: [0-9]+\\.[0-9]{2} ms/frame over 5 frames\n"))) << r.out;
    EXPECT_EQ(r.err, "");

    std::string out = path("bench.png");
    r = render({"--technique", "Shadow Volumes", "--bench", "--frames", "3", "--size", "200x100", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Shadow Volumes: [0-9]+\\.[0-9]{2} ms/frame over 3 frames\n")))
        << r.out;
    EXPECT_TRUE(exists(out));
}

TEST_F(Renderer, BadOptionIsRefusedInOneLineOfItsOwnWordsStatusTwoAndNoFile) {
    for (const demotest::Refusal& c : demotest::optionRefusals()) {
        SCOPED_TRACE(c.words.substr(0, 100));
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), {"-o", path("never.png")});
        RunResult r = render(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "lighting-render: " + c.words + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(path("never.png")));
    }
}

TEST_F(Renderer, BadOutputFilesAreRefusedInOneLineOfTheirOwnWords) {
    const std::string a = path("a.png"), b = path("b.ppm");
    const std::string ending = "a file ending in .png or .ppm";
    const struct Case {
        std::vector<std::string> args;
        std::string words;
    } cases[] = {
        {{"--technique", "0"}, "no output file: give -o FILE.png or -o FILE.ppm (see --help)"},
        {{"-o"}, "option -o needs a value (see --help)"},
        {{"-o", path("picture.jpg")}, demotest::takes("-o", ending, path("picture.jpg"))},
        {{"-o", path("picture")}, demotest::takes("-o", ending, path("picture"))},
        {{"-o", "line\nbreak.jpg"}, demotest::takes("-o", ending, "line\\nbreak.jpg")},
        {{"-o", a, "--reference", path("truth.jpg")}, demotest::takes("--reference", ending, path("truth.jpg"))},
        {{"-o", a, "--error-map", path("errors")}, demotest::takes("--error-map", ending, path("errors"))},
        // Two of the pictures named to one file.
        {{"-o", a, "--reference", a}, "two pictures cannot go to one file, '" + a + "' (see --help)"},
        {{"-o", a, "--error-map", a}, "two pictures cannot go to one file, '" + a + "' (see --help)"},
        {{"--quality", "--reference", b, "--error-map", b}, "two pictures cannot go to one file, '" + b + "' (see --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        RunResult r = render(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "lighting-render: " + c.words + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(gltest::commandOutput("ls -A " + shellQuote(dir)), "") << "a file was written";
    }
}

TEST_F(Renderer, ListsTheTechniquesOneIndexAndNameALine) {
    std::string expected;
    for (int i = 0; i < shadow_technique_count; i++) {
        EXPECT_STREQ(shadow_techniques[i].name, shadow_mode_names[i]) << "the list's name of technique " << i;
        expected += std::to_string(i) + "\t" + shadow_techniques[i].name + "\n";
    }
    // Alone, and among other options: it neither draws nor asks for an output file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--list-techniques"}, {"--technique", "2", "--list-techniques", "--size", "64x64"}}) {
        SCOPED_TRACE(args.size());
        RunResult r = render(args, "unset DISPLAY; ");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(Renderer, HelpNamesEveryOptionAndTechniqueAndExitsZero) {
    for (const char* flag : {"--help", "-h"}) {
        SCOPED_TRACE(flag);
        RunResult r = render({"--technique", "1", flag, "--frobnicate"}, "unset DISPLAY; ");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: lighting-render [options] -o FILE", 0), 0u) << r.out;
        for (const char* opt : {"--technique N|NAME", "--details BBB", "--resolution High|Med|Low",
                                "--type Sphere|Teapot|Torus|Plane", "--animate Off|Fast|Slow", "--time S",
                                "--light X,Y,Z", "--light-matrix M", "--view-matrix M", "--model-matrix M",
                                "--distance D", "--zoom Z", "--size WxH", "--frames N", "--bench",
                                "--list-techniques", "-o FILE", "--reference FILE", "--error-map FILE", "--quality",
                                "--compare N|NAME", "--compare-at X", "-h, --help"})
            EXPECT_NE(r.out.find("\n  " + std::string(opt) + " "), std::string::npos) << opt;
        std::string range = "index 0-" + std::to_string(shadow_technique_count - 1) + " ";
        EXPECT_NE(r.out.find(range), std::string::npos) << range;
        for (int i = 0; i < shadow_technique_count; i++)
            EXPECT_NE(r.out.find(std::to_string(i) + " " + shadow_techniques[i].name), std::string::npos) << i;
    }
}

// (An overflowing light and one of no length are rows of the refusal table.)
TEST_F(Renderer, OnlyTheLightsDirectionCountsHoweverSmallOrLargeItsLength) {
    const std::vector<std::string> common = {"--technique", "Shadow Maps", "--size", "96x64"};
    auto with = [&](const std::string& light) {
        std::vector<std::string> args = common;
        args.insert(args.end(), {"--light", light});
        return args;
    };
    std::string unit = ppmPixels(renderFile(with("0.6,0,0.8"), "unit.ppm"), 96, 64);
    std::string tiny = ppmPixels(renderFile(with("6e-200,0,8e-200"), "tiny.ppm"), 96, 64);
    std::string huge = ppmPixels(renderFile(with("6e30,0,8e30"), "huge.ppm"), 96, 64);
    EXPECT_FALSE(unit.empty());
    EXPECT_EQ(maxDifference(unit, tiny), 0);
    EXPECT_EQ(maxDifference(unit, huge), 0);
}

// One line naming the path and status 1, before any frame is drawn: with --bench the time per
// frame would be printed once the frames were done.
void expectRefusedBeforeDrawing(const RunResult& r, const std::string& file) {
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(r.err, std::regex("lighting-render: cannot write " + quoted_value(file) + ": [^\n]+\n"))) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(Renderer, UnwritableOutputIsRefusedBeforeTheFirstFrame) {
    mkdir(path("folder.png").c_str(), 0755);
    mkdir(path("readonly").c_str(), 0555);
    // Permissions do not bind the superuser; a folder of the kernel's is read-only to everyone.
    std::string readonly = access(path("readonly").c_str(), W_OK) == 0 ? "/sys/lighting-render-test.png"
                                                                        : path("readonly/out.png");
    for (const std::string& file : {path("no/such/dir/out.png"), readonly, path("folder.png")}) {
        SCOPED_TRACE(file);
        RunResult r = render({"--technique", "0", "--size", "64x64", "--bench", "--frames", "2", "-o", file});
        expectRefusedBeforeDrawing(r, file);
        struct stat st;
        EXPECT_TRUE(file != path("folder.png") || (stat(file.c_str(), &st) == 0 && S_ISDIR(st.st_mode)));
    }
    EXPECT_FALSE(exists(path("no")));
    EXPECT_FALSE(exists(readonly));
}

TEST_F(Renderer, FailedWriteRemovesOnlyAFileOfItsOwn) {
    const std::vector<std::string> args = {"--technique", "0", "--size", "64x64", "-o"};
    // The PNG is over a kilobyte; a one-block file size limit cuts it off. With the signal
    // ignored the write fails instead of ending the process.
    const std::string limited = "trap '' XFSZ; ulimit -f 1; ";

    struct Case {
        const char* what;
        std::string file;
        bool remains;
    } cases[] = {
        {"created by this run", path("new.png"), false},
        {"the user's own file", path("old.png"), true},
        {"a symlink to a device", path("full.png"), true},
    };
    { std::ofstream(path("old.png")) << "the user's"; }
    ASSERT_EQ(symlink("/dev/full", path("full.png").c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> a = args;
        a.push_back(c.file);
        RunResult r = render(a, c.file == path("full.png") ? "" : limited);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(std::regex_match(r.err, std::regex("lighting-render: cannot write " + quoted_value(c.file) + ": [^\n]+\n")))
            << r.err;
        struct stat st;
        EXPECT_EQ(lstat(c.file.c_str(), &st) == 0, c.remains);
    }
    struct stat st;
    ASSERT_EQ(lstat(path("full.png").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// The frames are drawn through EGL, with no X server: without a display, or with one that cannot
// be opened, the picture is the one drawn with the test's display, and the one a GLUT window on
// that display gives (the way a GL without EGL draws), byte for byte.
TEST_F(Renderer, TheSamePictureWithOrWithoutAnXServer) {
    const std::vector<std::string> args = {"--technique", "Shadow Volumes", "--type", "Teapot", "--size", "96x72"};
    struct Case {
        const char* what;
        std::string shell;
        bool needsTheDisplay;
    } cases[] = {
        {"the test's display", "", false},
        {"no display", "unset DISPLAY; ", false},
        {"a display that cannot be opened", "DISPLAY=:97 XAUTHORITY=/nonexistent; export DISPLAY; ", false},
        {"a GLUT window on the test's display", "LIGHTING_RENDER_GLX=1; export LIGHTING_RENDER_GLX; ", true},
    };
    std::string first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* display = getenv("DISPLAY");
        if (c.needsTheDisplay && !(display && *display)) continue;
        std::vector<std::string> a = args;
        a.insert(a.end(), {"-o", path("picture.ppm")});
        RunResult r = render(a, c.shell);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string picture = gltest::fileContents(path("picture.ppm"));
        EXPECT_EQ(picture.substr(0, 3), "P6\n");
        if (first.empty()) first = picture;
        else EXPECT_TRUE(picture == first) << "a different picture";
    }
}

// Where GL has no EGL the renderer draws in a GLUT window, which needs an X display.
TEST_F(Renderer, DrawingInAWindowWithoutADisplayItSaysSoInOneLine) {
    for (const char* display : {"", ":97"}) {
        SCOPED_TRACE(display);
        RunResult r = render({"--size", "64x64", "-o", path("never.png")},
                             std::string("LIGHTING_RENDER_GLX=1 DISPLAY=") + display +
                                 " XAUTHORITY=/nonexistent; export LIGHTING_RENDER_GLX DISPLAY; ");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("lighting-render: cannot open X display \"") + display +
                             "\"; it needs an X11 display (set DISPLAY).\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(exists(path("never.png")));
    }
}

// A compare view's label boxes: the connected runs of pixels (top row first, x to the right)
// that differ from their part's own picture, leaving out the columns within 3 of the divider,
// each as its bounding rectangle and the share of it that differs.
struct labelBox {
    int x0, y0, x1, y1;  // first and last columns and rows
    double filled;
};

std::vector<labelBox> labelBoxes(const std::string& both, const std::string& left, const std::string& right, int w,
                                 int h, int split) {
    auto differs = [&](int x, int y) {
        const size_t i = (size_t(y) * w + x) * 3;
        return std::abs(x - split) > 3 && both.compare(i, 3, x < split ? left : right, i, 3) != 0;
    };
    std::vector<char> seen(size_t(w) * h, 0);
    std::vector<labelBox> boxes;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            if (seen[size_t(y) * w + x] || !differs(x, y)) continue;
            labelBox b{x, y, x, y, 0};
            long n = 0;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            seen[size_t(y) * w + x] = 1;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                n++;
                b = {std::min(b.x0, px), std::min(b.y0, py), std::max(b.x1, px), std::max(b.y1, py), 0};
                for (const auto& [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || seen[size_t(ny) * w + nx] || !differs(nx, ny)) continue;
                    seen[size_t(ny) * w + nx] = 1;
                    todo.push_back({nx, ny});
                }
            }
            b.filled = double(n) / (double(b.x1 - b.x0 + 1) * double(b.y1 - b.y0 + 1));
            boxes.push_back(b);
        }
    return boxes;
}

// Whether every box is a whole label: a filled rectangle of at least a line of text that keeps
// off the picture's edges and either keeps off the divider's columns or, moved across them,
// goes on beyond them on the same rows. A label cut at a part's edge fails it.
::testing::AssertionResult wholeLabels(const std::vector<labelBox>& boxes, int w, int h, int split) {
    if (boxes.empty()) return ::testing::AssertionFailure() << "no label";
    for (const labelBox& b : boxes) {
        std::ostringstream where;
        where << "box x " << b.x0 << "-" << b.x1 << ", y " << b.y0 << "-" << b.y1 << " (divider at " << split << ")";
        if (b.filled < 0.95 || b.y1 - b.y0 < 12 || b.x1 - b.x0 < 12)
            return ::testing::AssertionFailure() << "not a label's box: " << where.str();
        if (b.x0 < 2 || b.y0 < 2 || b.x1 > w - 3 || b.y1 > h - 3)
            return ::testing::AssertionFailure() << "cut at the picture's edge: " << where.str();
        const bool atDivider = b.x1 == split - 4 || b.x0 == split + 4;
        const bool goesOn = std::any_of(boxes.begin(), boxes.end(), [&](const labelBox& o) {
            return o.y0 == b.y0 && o.y1 == b.y1 && (o.x0 == split + 4 || o.x1 == split - 4) && &o != &b;
        });
        if (atDivider && !goesOn) return ::testing::AssertionFailure() << "cut at the divider: " << where.str();
    }
    return ::testing::AssertionSuccess();
}

// The compare view: each part shows its technique's own single picture of the same moment (the
// right one with its switches off), except under the labels, each whole, and in the divider's two
// columns; the error maps split the same way, and --quality gives each part's own line.
TEST_F(Renderer, CompareViewShowsEachTechniquesOwnPictureBesideTheDivider) {
    const int w = 360, h = 240;
    struct Case {
        const char* left;
        const char* right;
        const char* at;
        std::vector<std::string> scene;  // both parts' and the single pictures' options
        std::vector<std::string> leftOnly;
    };
    const Case cases[] = {
        {"Shadow Volumes", "Shadow Maps", nullptr, {"--light", "0.4,-0.3,0.85"}, {}},
        // The left part's switches are its own; the right one draws without them. Animated, the
        // two parts must show the same moment as their single pictures do.
        {"Shadow Maps", "Projected (stencil)", "0.3",
         {"--type", "Torus", "--animate", "Fast", "--time", "0.5"}, {"--details", "100"}},
        {"Decal", "Penumbra Limit Maps", "0.9", {"--light", "0.3,-0.2,0.9", "--resolution", "Med"}, {}},
    };
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " | " + c.right);
        auto run = [&](const char* technique, std::vector<std::string> more, const std::string& name) {
            std::vector<std::string> args = {"--technique", technique, "--size", size, "-o", path(name + ".ppm"),
                                             "--error-map", path(name + "-e.ppm"), "--quality"};
            args.insert(args.end(), c.scene.begin(), c.scene.end());
            args.insert(args.end(), more.begin(), more.end());
            RunResult r = render(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return r.out;
        };
        std::vector<std::string> compareArgs = c.leftOnly;
        compareArgs.insert(compareArgs.end(), {"--compare", c.right});
        if (c.at) compareArgs.insert(compareArgs.end(), {"--compare-at", c.at});
        const std::string both = run(c.left, compareArgs, "both"), left = run(c.left, c.leftOnly, "left"),
                          right = run(c.right, {}, "right");
        // One line a part, left first, each as its technique's own picture gives it.
        EXPECT_EQ(both, left + right);
        // Unjudged, the parts are drawn into the window's columns themselves, not joined from
        // whole frames: the same picture.
        std::vector<std::string> plain = {"--technique", c.left, "--size", size, "-o", path("plain.ppm")};
        plain.insert(plain.end(), c.scene.begin(), c.scene.end());
        plain.insert(plain.end(), compareArgs.begin(), compareArgs.end());
        EXPECT_EQ(render(plain).status, 0);
        EXPECT_TRUE(gltest::fileContents(path("plain.ppm")) == gltest::fileContents(path("both.ppm")));

        const int split = int(std::lround((c.at ? std::atof(c.at) : 0.5) * w));
        for (const char* kind : {"", "-e"}) {
            SCOPED_TRACE(kind[0] ? "error maps" : "pictures");
            const std::string b = ppmPixels(gltest::fileContents(path(std::string("both") + kind + ".ppm")), w, h),
                              l = ppmPixels(gltest::fileContents(path(std::string("left") + kind + ".ppm")), w, h),
                              r = ppmPixels(gltest::fileContents(path(std::string("right") + kind + ".ppm")), w, h);
            ASSERT_EQ(b.size(), size_t(w) * h * 3);
            // Every pixel that differs from its technique's own picture lies in a whole label.
            const std::vector<labelBox> boxes = labelBoxes(b, l, r, w, h, split);
            EXPECT_TRUE(wholeLabels(boxes, w, h, split));
            long labelled = 0, dividerLight = 0;
            for (const labelBox& box : boxes) labelled += long(box.x1 - box.x0 + 1) * (box.y1 - box.y0 + 1);
            // The divider, the left part's last column and the right part's first, is light from
            // top to bottom, but where a label moved across it.
            for (int y = 0; y < h; y++)
                for (int x : {split - 1, split}) {
                    const size_t i = (size_t(y) * w + x) * 3;
                    const bool underLabel = std::any_of(boxes.begin(), boxes.end(), [&](const labelBox& box) {
                        return box.x1 == split - 4 && box.y0 <= y && y <= box.y1;
                    });
                    dividerLight += underLabel || ((unsigned char)b[i] >= 200 && (unsigned char)b[i + 1] >= 200 &&
                                                   (unsigned char)b[i + 2] >= 200);
                }
            EXPECT_GT(labelled, 200) << "the labels' boxes";
            EXPECT_EQ(dividerLight, 2 * h) << "the divider's two light columns";
        }
    }
}

// A narrow part keeps its label whole, in the saved picture as on the screen: wrapped to fit the
// part while its words do, moved inward across the divider when even a word does not (a part
// may be a twentieth of the drawing area).
TEST_F(Renderer, CompareLabelsStayWholeInNarrowParts) {
    const int w = 900, h = 600;
    struct Case {
        const char* at;
        bool errorMaps;  // the labels then carry each part's figures
        bool crosses;    // a label too wide for its part goes across the divider
    };
    const Case cases[] = {{"0.12", true, false}, {"0.88", true, false}, {"0.12", false, false},
                          {"0.05", true, true},  {"0.95", false, true}};
    const std::vector<std::string> scene = {"--light", "0.4,-0.3,0.85", "--size", "900x600"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("divider at ") + c.at + (c.errorMaps ? ", error maps" : ""));
        auto picture = [&](std::vector<std::string> args, const std::string& name) {
            args.insert(args.end(), scene.begin(), scene.end());
            args.insert(args.end(), {c.errorMaps ? "--error-map" : "-o", path(name)});
            const RunResult r = render(args);
            EXPECT_EQ(r.status, 0) << r.err;
            return ppmPixels(gltest::fileContents(path(name)), w, h);
        };
        const std::string both = picture({"--technique", "Shadow Maps", "--compare", "Mesh Shadow Volumes",
                                          "--compare-at", c.at}, "both.ppm"),
                          left = picture({"--technique", "Shadow Maps"}, "left.ppm"),
                          right = picture({"--technique", "Mesh Shadow Volumes"}, "right.ppm");
        const int split = int(std::lround(std::atof(c.at) * w));
        const std::vector<labelBox> boxes = labelBoxes(both, left, right, w, h, split);
        EXPECT_TRUE(wholeLabels(boxes, w, h, split));
        const bool crosses = std::any_of(boxes.begin(), boxes.end(),
                                         [&](const labelBox& b) { return b.x1 == split - 4 || b.x0 == split + 4; });
        EXPECT_EQ(crosses, c.crosses);
    }
}

// A technique beside itself: the two labels differ, each saying which switches its part has.
TEST_F(Renderer, ATechniqueBesideItselfNamesEachPartsSwitches) {
    const int w = 900, h = 600;
    auto picture = [&](std::vector<std::string> args, const std::string& name) {
        args.insert(args.end(), {"--technique", "Shadow Volumes", "--size", "900x600", "-o", path(name)});
        const RunResult r = render(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return ppmPixels(gltest::fileContents(path(name)), w, h);
    };
    const std::string both = picture({"--details", "001", "--compare", "Shadow Volumes"}, "both.ppm"),
                      left = picture({"--details", "001"}, "left.ppm"), right = picture({}, "right.ppm");
    const std::vector<labelBox> boxes = labelBoxes(both, left, right, w, h, w / 2);
    ASSERT_TRUE(wholeLabels(boxes, w, h, w / 2));
    ASSERT_EQ(boxes.size(), 2u);
    // The labels' white text, each from its box's corner: the same text would match everywhere.
    auto white = [&](const labelBox& b, int dx, int dy) {
        const int x = b.x0 + dx, y = b.y0 + dy;
        if (x > b.x1 || y > b.y1) return false;
        const size_t i = (size_t(y) * w + x) * 3;
        return both.compare(i, 3, "\xff\xff\xff", 3) == 0;
    };
    long unlike = 0;
    for (int dy = 0; dy < 40; dy++)
        for (int dx = 0; dx < 300; dx++) unlike += white(boxes[0], dx, dy) != white(boxes[1], dx, dy);
    EXPECT_GT(unlike, 50) << "the two parts' labels read alike";
}
