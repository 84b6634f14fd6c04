// The demo's start options as a user gives them: the real binary started with arguments, its
// settings read from the trace after start, its panel worked with real X input, and its refusals
// compared with the renderer's, which reads the same options through the same parser.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/settings.h"
#include "shadows/techniques.h"
#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"
#include "tests/option_refusals.h"
#include "tests/program_run.h"

namespace {

using namespace demotest;

const std::string kDistance = "12", kLightBall = "15";

// A turn by angle a about the world's x axis (about z when aboutZ), column-major.
Matrix turn(double a, bool aboutZ = false) {
    double c = std::cos(a), s = std::sin(a);
    if (aboutZ) return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
}

// Single precision, as the settings hold every number.
double f32(double v) { return double(float(v)); }

void expectMatrix(const std::string& traced, const Matrix& want, double tol, const char* what) {
    Matrix got = parseMatrix(traced);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(got[i], want[i], tol) << what << " element " << i;
}

int techniqueIndex(const char* name) {
    for (int i = 0; i < shadow_technique_count; i++)
        if (std::string(shadow_techniques[i].name) == name) return i;
    ADD_FAILURE() << "no technique " << name;
    return -1;
}

int nameIndex(const char* const* names, const char* name) {
    for (int i = 0; names[i]; i++)
        if (std::string(names[i]) == name) return i;
    ADD_FAILURE() << "no entry " << name;
    return -1;
}

// One run of a program to its end, without a display unless keepDisplay: what it prints and
// its exit status.
RunResult runToEnd(const std::string& program, const std::vector<std::string>& args, bool keepDisplay) {
    return demotest::runToEnd(program, args, keepDisplay ? "" : "unset DISPLAY; ", 60);
}

}  // namespace

TEST(DemoStartOptions, GoodOptionsAreTheSettingsTheDemoStartsWith) {
    const Matrix tilted = turn(0.6), spun = turn(-1.1, true), leaning = turn(0.3);
    const double s = std::sqrt(0.6 * 0.6 + 0.8 * 0.8);
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, double> numbers;  // settings expected, as numbers
        std::map<std::string, Matrix> matrices;
        std::array<double, 3> light;            // the light matrix's column 2, when no matrix is given
        std::string reshape;
    };
    const std::vector<Case> cases = {
        {{},
         {{"shadow_mode", techniqueIndex("Shadow Volumes")}, {"shadow_detail1", 0}, {"shadow_detail2", 0},
          {"shadow_detail3", 0}, {"shadowmap_res", 0}, {"model_mode", 0}, {"model_anim", 0},
          {"cameraDist", 3}, {"cameraZoom", 0.5}, {"light_size", 0}},
         {{"gui_viewMat", turn(0)}, {"gui_modelMat", turn(0)}},
         {0, 0, 1},
         "reshape win=900x750 view=900x600"},
        {{"--technique", "decal", "--details", "110", "--resolution", "med", "--type", "Plane", "--animate", "Fast",
          "--distance", "4.5", "--zoom", "0.25", "--light-size", "2.75", "--size", "640x400"},
         {{"shadow_mode", techniqueIndex("Decal")}, {"shadow_detail1", 1}, {"shadow_detail2", 1},
          {"shadow_detail3", 0}, {"shadowmap_res", nameIndex(shadowmap_res_names, "Med")},
          {"model_mode", nameIndex(model_mode_names, "Plane")}, {"model_anim", nameIndex(model_anim_names, "Fast")},
          {"cameraDist", 4.5}, {"cameraZoom", 0.25}, {"light_size", 2.75}},
         {},
         {0, 0, 1},
         "reshape win=640x550 view=640x400"},
        // '=' forms, a direction scaled to unit length, the spinners' limits themselves.
        {{"--technique=6", "--light=6,0,8", "--view-matrix", matrixArg(tilted), "--model-matrix", matrixArg(spun),
          "--zoom", "10", "--distance=0.1", "--size", "321x123", "--animate", "slow"},
         {{"shadow_mode", 6}, {"model_anim", nameIndex(model_anim_names, "Slow")}, {"cameraDist", f32(0.1)},
          {"cameraZoom", 10}},
         {{"gui_viewMat", tilted}, {"gui_modelMat", spun}},
         {0.6 / s, 0, 0.8 / s},
         "reshape win=321x273 view=321x123"},
        // The later of two options on one setting holds; GLUT's own options are handed on.
        {{"--light", "1,0,0", "--light-matrix", matrixArg(leaning), "--technique", "Penumbra Limit Maps",
          "--technique", "2", "-display", getenv("DISPLAY") ? getenv("DISPLAY") : ""},
         {{"shadow_mode", 2}},
         {{"light1Mat", leaning}},
         {},
         "reshape win=900x750 view=900x600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "no options" : c.args[0] + " " + c.args[1]);
        Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs(c.args));
        ASSERT_TRUE(demo.waitCount("frame ", 1)) << "no frame drawn";
        ASSERT_TRUE(demo.waitCount(c.reshape, 1)) << "not " << c.reshape;
        // The first settings line is the state the panel was built on, before any input.
        std::vector<std::string> firstOnly;
        for (auto& l : demo.output())
            if (l.rfind("settings ", 0) == 0) {
                firstOnly.push_back(l);
                break;
            }
        auto first = Demo::lastSettings(firstOnly);
        ASSERT_FALSE(first.empty());
        for (auto& [key, want] : c.numbers) EXPECT_NEAR(std::stod(first[key]), want, 1e-7) << key;
        for (auto& [key, want] : c.matrices) expectMatrix(first[key], want, 1e-7, key.c_str());
        if (c.matrices.count("light1Mat") == 0) {
            Matrix light = parseMatrix(first["light1Mat"]);
            for (int i = 0; i < 3; i++) EXPECT_NEAR(light[8 + i], c.light[i], 1e-6) << "light direction " << i;
            // Still a rotation: its columns are unit length and at right angles.
            for (int a = 0; a < 3; a++)
                for (int b = 0; b < 3; b++) {
                    double dot = 0;
                    for (int k = 0; k < 3; k++) dot += light[4 * a + k] * light[4 * b + k];
                    EXPECT_NEAR(dot, a == b ? 1 : 0, 1e-6) << "columns " << a << " " << b;
                }
        }
        EXPECT_TRUE(demo.errors().empty()) << demo.errors()[0];
    }
}

// (A ball's double-click going back to the matrix given is among the panel's tests.)
TEST(DemoStartOptions, TheSpinnerStepsFromTheDistanceGiven) {
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs({"--distance", "4.5"}));
    ASSERT_TRUE(demo.waitPlaced(kLightBall));
    demo.waitPanelIdle();

    // The spinner steps from the distance given: a notch of the wheel up is a tenth more.
    auto spin = demo.placed(kDistance);
    demo.at(spin[0] + spin[2] / 2, spin[1] + spin[3] / 2, "click 4");
    EXPECT_TRUE(demo.waitSettings([](auto& s) { return std::fabs(std::stod(s["cameraDist"]) - 4.6) < 1e-5; }))
        << demo.settings()["cameraDist"];
    demo.waitPanelIdle();
}

TEST(DemoStartOptions, HelpAndMistakesAnswerBeforeAnyWindowOpens) {
    // Without a display: a window would have been refused with the display's message, status 1.
    RunResult help = runToEnd(LIGHTING_DEMO_PATH, {"--type", "Torus", "--help", "--frobnicate"}, false);
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: lighting-demo [options]\n", 0), 0u) << help.out;
    for (const char* opt : {"--technique N|NAME", "--details BBB", "--resolution High|Med|Low",
                            "--type Sphere|Teapot|Torus|Plane", "--animate Off|Fast|Slow", "--light X,Y,Z",
                            "--light-matrix M", "--view-matrix M", "--model-matrix M", "--distance D", "--zoom Z",
                            "--light-size DEG", "--size WxH", "-h, --help"})
        EXPECT_NE(help.out.find("\n  " + std::string(opt) + " "), std::string::npos) << opt;
    // A matrix is a ball's rotation, nothing projective and nothing far off.
    EXPECT_NE(help.out.find("\n                            its bottom row 0,0,0,1, its translation within -100 to 100\n"),
              std::string::npos);
    for (const char* rendererOnly : {"--time", "--frames", "--bench", "--list-techniques", "-o "})
        EXPECT_EQ(help.out.find("\n  " + std::string(rendererOnly)), std::string::npos) << rendererOnly;
    // The scene's lines are the renderer's, word for word.
    RunResult rendererHelp = runToEnd(LIGHTING_RENDER_PATH, {"--help"}, false);
    size_t from = help.out.find("\n  --technique"), to = help.out.find("\n  -display");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    EXPECT_NE(rendererHelp.out.find(help.out.substr(from, to - from)), std::string::npos);

    // Each mistake in the renderer's own words, after the demo's name; the renderer's own options
    // are unknown here.
    for (const Refusal& c : optionRefusals()) {
        SCOPED_TRACE(c.words.substr(0, 100));
        RunResult demo = runToEnd(LIGHTING_DEMO_PATH, c.args, false);
        EXPECT_EQ(demo.status, 2);
        EXPECT_EQ(demo.out, "");
        const std::string words = c.rendererOnly ? "unknown option '" + c.args[0] + "' (see --help)" : c.words;
        EXPECT_EQ(demo.err, "lighting-demo: " + words + "\n");
    }
    // What only the renderer takes.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--time", "1"}, {"--frames", "2"}, {"-o", "x.png"}, {"--bench"}, {"--list-techniques"}}) {
        SCOPED_TRACE(args[0]);
        RunResult demo = runToEnd(LIGHTING_DEMO_PATH, args, false);
        EXPECT_EQ(demo.status, 2);
        EXPECT_EQ(demo.err, "lighting-demo: unknown option '" + args[0] + "' (see --help)\n");
    }
}
