// The scripts' mistakes as a user makes them: a bad argument or environment variable gets one
// line on standard error, naming the script and what was wrong, and status 2, before anything
// starts, as the programs answer a bad option.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "shadows/techniques.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

namespace {

// A copy of the scripts in a tree of their own, with no build in it, so that a refusal that
// failed runs nothing of the real tree's (no docs pictures rewritten, no suite inside the suite);
// its apt-get and sudo fail, so that nothing is installed either.
struct ScriptTree {
    std::string root;
    ScriptTree() {
        char name[] = "/tmp/lighting-scripts-XXXXXX";
        root = mkdtemp(name) ? name : "";
        const std::string q = demotest::shellQuote(root);
        const std::string cmd = "mkdir " + q + "/scripts " + q + "/bin && cp '" LIGHTING_SOURCE_DIR "'/scripts/* " + q +
                                "/scripts/ && for p in apt-get sudo; do printf '#!/bin/sh\\nexit 1\\n' >" + q +
                                "/bin/$p; chmod +x " + q + "/bin/$p; done";
        if (root.empty() || system(cmd.c_str()) != 0) root.clear();
    }
    ~ScriptTree() {
        if (!root.empty()) system(("rm -rf " + demotest::shellQuote(root)).c_str());
    }
};

}  // namespace

TEST(Scripts, BadArgumentsAndVariablesAreRefusedInOneLineWithStatusTwo) {
    ScriptTree tree;
    ASSERT_FALSE(tree.root.empty());
    const std::string render = LIGHTING_RENDER_PATH;
    std::string indices;
    for (int i = 0; i < shadow_technique_count; i++) indices += (i ? "," : "") + std::to_string(i);
    const std::string past = std::to_string(shadow_technique_count);
    struct Case {
        std::string env;  // VAR=value ... set for the run
        std::string script;
        std::vector<std::string> args;
        std::string line;  // on standard error, without its newline
    };
    const std::string degrees = "sweep-light: STEP is a whole number of degrees from 1 to 80, not ";
    const std::string sizeStep = "sweep-light-size: STEP is a number of degrees above 0 and at most 8, not ";
    auto size = [](const std::string& script, const std::string& value) {
        return script + ": LIGHT_SIZE is a size in degrees from 0 to 10, not '" + value + "'";
    };
    const std::vector<Case> cases = {
        // Written otherwise, zero, past the end; one argument too many.
        {"", "sweep-light.sh", {"00"}, degrees + "'00'"},
        {"", "sweep-light.sh", {"0"}, degrees + "'0'"},
        {"", "sweep-light.sh", {"81"}, degrees + "'81'"},
        {"", "sweep-light.sh", {"+5"}, degrees + "'+5'"},
        {"", "sweep-light.sh", {"5", "6"}, "sweep-light: unexpected argument '6' (usage: sweep-light.sh [STEP])"},
        // How many renderers at once: not a number, none at all, beyond any machine (and a shell's
        // arithmetic).
        {"JOBS=abc", "sweep-light.sh", {}, "sweep-light: JOBS is a whole number from 1 to 256, not 'abc'"},
        {"JOBS=0", "sweep-light.sh", {}, "sweep-light: JOBS is a whole number from 1 to 256, not '0'"},
        {"JOBS=99999999999999999999", "sweep-light.sh", {},
         "sweep-light: JOBS is a whole number from 1 to 256, not '99999999999999999999'"},
        {"BUILD=/nonexistent", "sweep-light.sh", {}, "sweep-light: BUILD is no folder: '/nonexistent'"},
        // The light's size: as the renderer's --light-size takes it, a plain decimal within 0-10.
        {"LIGHT_SIZE=abc", "sweep-light.sh", {}, size("sweep-light", "abc")},
        {"LIGHT_SIZE=10.5", "sweep-light.sh", {}, size("sweep-light", "10.5")},
        {"LIGHT_SIZE=-1", "sweep-light.sh", {}, size("sweep-light", "-1")},
        {"LIGHT_SIZE=3.", "sweep-light.sh", {}, size("sweep-light", "3.")},
        {"LIGHT_SIZE=1e1", "sweep-light.sh", {}, size("sweep-light", "1e1")},

        // The size sweep's step: a plain decimal, above zero, no wider than the sweep.
        {"", "sweep-light-size.sh", {"0"}, sizeStep + "'0'"},
        {"", "sweep-light-size.sh", {"0.0"}, sizeStep + "'0.0'"},
        {"", "sweep-light-size.sh", {"-1"}, sizeStep + "'-1'"},
        {"", "sweep-light-size.sh", {"8.5"}, sizeStep + "'8.5'"},
        {"", "sweep-light-size.sh", {"1e0"}, sizeStep + "'1e0'"},
        {"", "sweep-light-size.sh", {".5"}, sizeStep + "'.5'"},
        {"", "sweep-light-size.sh", {"1", "2"},
         "sweep-light-size: unexpected argument '2' (usage: sweep-light-size.sh [STEP])"},
        {"JOBS=0", "sweep-light-size.sh", {}, "sweep-light-size: JOBS is a whole number from 1 to 256, not '0'"},
        {"JOBS=1.5", "sweep-light-size.sh", {}, "sweep-light-size: JOBS is a whole number from 1 to 256, not '1.5'"},
        {"BUILD=/nonexistent", "sweep-light-size.sh", {}, "sweep-light-size: BUILD is no folder: '/nonexistent'"},

        {"", "compare-pictures.sh", {},
         "compare-pictures: no OLD_RENDERER given (usage: compare-pictures.sh OLD_RENDERER [NEW_RENDERER] [TECHNIQUE ...])"},
        {"", "compare-pictures.sh", {"/nonexistent"}, "compare-pictures: OLD_RENDERER is no program: '/nonexistent'"},
        {"", "compare-pictures.sh", {render, "/nonexistent"},
         "compare-pictures: NEW_RENDERER is no program: '/nonexistent'"},
        {"", "compare-pictures.sh", {render, render, "4", past},
         "compare-pictures: TECHNIQUE is an index of the renderer's --list-techniques (" + indices + "), not '" + past +
             "'"},
        {"JOBS=-1", "compare-pictures.sh", {render, render}, "compare-pictures: JOBS is a whole number from 1 to 256, not '-1'"},
        {"LIGHTS='0,0,1 1,2'", "compare-pictures.sh", {render, render},
         "compare-pictures: LIGHTS takes lights X,Y,Z separated by spaces, not '1,2'"},

        {"RENDER=/nonexistent", "quality-techniques.sh", {}, "quality-techniques: RENDER is no program: '/nonexistent'"},
        {"LIGHTS=0x1,0,1 RENDER=" + render, "quality-techniques.sh", {},
         "quality-techniques: LIGHTS takes lights X,Y,Z separated by spaces, not '0x1,0,1'"},
        {"LIGHT_SIZE=11 RENDER=" + render, "quality-techniques.sh", {}, size("quality-techniques", "11")},
        {"LIGHT_SIZE=2,5 RENDER=" + render, "quality-techniques.sh", {}, size("quality-techniques", "2,5")},

        {"", "bench-techniques.sh", {"0"}, "bench-techniques: ROUNDS is a whole number from 1 to 1000, not '0'"},
        {"", "bench-techniques.sh", {"2", "--frob"},
         "bench-techniques: unexpected argument '--frob' (usage: bench-techniques.sh [ROUNDS] [--error-map] [-- CASE ...])"},
        {"FRAMES=1.5", "bench-techniques.sh", {}, "bench-techniques: FRAMES is a whole number from 1 to 1000000, not '1.5'"},
        {"RENDER=/nonexistent", "bench-techniques.sh", {}, "bench-techniques: RENDER is no program: '/nonexistent'"},

        {"", "make-docs-pictures.sh", {"all"}, "make-docs-pictures: unexpected argument 'all' (usage: make-docs-pictures.sh)"},
        {"BENCH_ROUNDS=0", "make-docs-pictures.sh", {},
         "make-docs-pictures: BENCH_ROUNDS is a whole number from 1 to 1000, not '0'"},
        {"", "render-pictures.sh", {}, "render-pictures: no RENDERER given (usage: render-pictures.sh RENDERER [OPTION ...])"},
        {"", "render-pictures.sh", {"/nonexistent"}, "render-pictures: RENDERER is no program: '/nonexistent'"},
        {"", "check-readme-commands.sh", {"now"},
         "check-readme-commands: unexpected argument 'now' (usage: check-readme-commands.sh)"},
        {"", "deps.sh", {"Bad Name"}, "deps: a package is named in lower-case letters, digits and + - ., not 'Bad Name'"},

        {"", "measure-demo.py", {"--rounds", "0", render},
         "measure-demo: argument --rounds: a whole number from 1 to 999999, not '0' (see --help)"},
        {"", "measure-demo.py", {"/nonexistent"}, "measure-demo: argument binaries: no program: '/nonexistent' (see --help)"},
        {"", "plot-cost-vs-error.py", {"points"},
         "plot-cost-vs-error: takes three arguments (usage: scripts/plot-cost-vs-error.py POINTS OUT.png TITLE)"},
        {"", "plot-error-vs-light.py", {"/nonexistent", "out.png", "title"},
         "plot-error-vs-light: no file '/nonexistent' to plot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env + " " + c.script + (c.args.empty() ? "" : " " + c.args[0]));
        // Only what the case sets: none of the variables the scripts read comes from the suite's
        // own environment.
        const std::string shell = "cd " + demotest::shellQuote(tree.root) + " && export PATH=" +
                                  demotest::shellQuote(tree.root + "/bin") + ":\"$PATH\" && unset JOBS LIGHTS LIGHT_SIZE RENDER BUILD "
                                  "FRAMES SCENE BENCH_ROUNDS SWEEP_LIGHT_X MAKE_DOCS_PICTURES_X; " + c.env + " ";
        demotest::RunResult r = demotest::runToEnd("scripts/" + c.script, c.args, shell, 60);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "");
    }
}
