// A harness client's command line, as the harness reads it before it opens anything: --help
// lists GLUT's options, the game-mode variable and the harness's mouse actions and keys; an
// argument GLUT does not take is refused in one line. Both without a display: a window would
// have been refused with the display's own message and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/program_run.h"

namespace {

using demotest::RunResult;

// The example run to its end without a display, in a folder of its own, which it leaves empty.
RunResult runExample(const std::vector<std::string>& args) {
    demotest::TempDir dir;
    RunResult r = demotest::runToEnd(HARNESS_EXAMPLE_PATH, args, "cd " + demotest::shellQuote(dir.path) + " && unset DISPLAY; ", 60);
    EXPECT_EQ(dir.files(), std::vector<std::string>{}) << "it wrote where it ran";
    return r;
}

}  // namespace

TEST(HarnessOptions, HelpListsTheOptionsAndKeysAndExitsZeroWithoutAWindow) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"-sync", "--help", "--frobnicate"}}) {
        SCOPED_TRACE(args[0]);
        RunResult r = runExample(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: harness-example [GLUT options]\n", 0), 0u) << r.out;
        // The window the example's options ask for.
        EXPECT_NE(r.out.find("Opens \"Harness Example\", 1000 x 700 pixels, with a depth buffer and a stencil buffer"),
                  std::string::npos)
            << r.out;
        for (const char* line : {"  -display NAME ", "  -geometry WxH+X+Y ", "  -iconic ", "  -direct, -indirect ",
                                 "  -gldebug ", "  -sync ", "  -h, --help ", "GLUT_GAME_MODE=WxH:BITS",
                                 "  left drag ", "  other drag ", "  + (or =), - (or _) ", "  ` ", "  D ", "  S ",
                                 "  P                    write a 4096 x 4096 antialiased snapshot.ppm\n",
                                 "  q, Q, Esc            quit\n"})
            EXPECT_NE(r.out.find(line), std::string::npos) << "missing: " << line;
    }
}

TEST(HarnessOptions, WhatGlutDoesNotTakeIsRefusedInOneLineWithStatusTwo) {
    const std::string longArg = "--" + std::string(100, 'x');
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--frobnicate"}, "harness-example: unknown option '--frobnicate' (see --help)\n"},
        {{"stray"}, "harness-example: unknown option 'stray' (see --help)\n"},
        {{"-sync", "-geometry", "640x480", "--size", "640x480"}, "harness-example: unknown option '--size' (see --help)\n"},
        {{"-display"}, "harness-example: option -display needs a value (see --help)\n"},
        {{"-iconic", "-geometry"}, "harness-example: option -geometry needs a value (see --help)\n"},
        {{"--type\n\x1b[31m"}, "harness-example: unknown option '--type\\n\\x1b[31m' (see --help)\n"},
        {{longArg}, "harness-example: unknown option '" + longArg.substr(0, 60) + "'\xe2\x80\xa6 (see --help)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back().substr(0, 20));
        RunResult r = runExample(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line);
        EXPECT_EQ(r.out, "");
    }
    // GLUT's own options pass on, to the display they name.
    RunResult r = runExample({"-sync", "-display", ":97", "-iconic"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "harness-example: cannot open X display \":97\"; it needs an X11 display (set DISPLAY).\n");
}
