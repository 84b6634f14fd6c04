// What ./run.sh renders where there is no X display (scripts/render-pictures.sh, which it runs
// with the renderer it built): one picture per technique without arguments; with them, the one
// picture they ask for and its path; a bad one refused with the renderer's own line and status 2.
// (.ci/run runs ./run.sh itself, then ./test.sh, on a fresh clone.)
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"
#include "tests/program_run.h"

namespace {

using demotest::RunResult;

// Runs the command to its end in the folder given, without a display.
RunResult run(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
    return demotest::runToEnd(program, args, "cd " + demotest::shellQuote(dir) + " && unset DISPLAY; ", 200);
}

const std::string kScript = std::string(LIGHTING_SOURCE_DIR) + "/scripts/render-pictures.sh";

// The picture the renderer itself writes for these options (it needs no X server).
std::string rendered(const std::string& dir, std::vector<std::string> args, const std::string& name) {
    args.insert(args.end(), {"-o", name});
    RunResult r = run(dir, LIGHTING_RENDER_PATH, args);
    EXPECT_EQ(r.status, 0) << r.err;
    return gltest::fileContents(dir + "/" + name);
}

// A test's folder, with the out/ the script makes in it, removed at the end.
struct Folder : demotest::TempDir {
    ~Folder() { (void)!system(("rm -rf " + demotest::shellQuote(path + "/out")).c_str()); }
};

}  // namespace

TEST(RenderPictures, OptionsGiveTheOnePictureTheyAskForAndItsPath) {
    Folder dir;
    const std::vector<std::string> options = {"--technique", "4", "--light", "0.4,-0.3,0.85", "--size", "90x60"};
    RunResult r = run(dir.path, kScript, [&] {
        std::vector<std::string> a = {LIGHTING_RENDER_PATH};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "out/picture.png\n");
    EXPECT_EQ(r.err, "");
    const std::string picture = gltest::fileContents(dir.file("out/picture.png"));
    EXPECT_FALSE(picture.empty());
    EXPECT_TRUE(picture == rendered(dir.path, options, "direct.png")) << "not the picture of those options";

    // A file the options name is the one written and printed.
    r = run(dir.path, kScript, {LIGHTING_RENDER_PATH, "-o", "own.ppm", "--technique", "1", "--size", "90x60"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "own.ppm\n");
    EXPECT_TRUE(gltest::fileContents(dir.file("own.ppm")) == rendered(dir.path, {"--technique", "1", "--size", "90x60"}, "d.ppm"));
}

TEST(RenderPictures, ABadOptionGetsTheRenderersLineAndStatusTwoAndHelpIsHelp) {
    Folder dir;
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--bogus"}, {"--technique", "4", "--distance", "20"}, {"-o", "x.jpg"}}) {
        SCOPED_TRACE(bad[0]);
        std::vector<std::string> args = {LIGHTING_RENDER_PATH};
        args.insert(args.end(), bad.begin(), bad.end());
        RunResult mine = run(dir.path, kScript, args);
        RunResult renderer = run(dir.path, LIGHTING_RENDER_PATH, bad);
        EXPECT_EQ(mine.status, 2);
        EXPECT_EQ(mine.out, "");
        EXPECT_EQ(mine.err, renderer.err);
        EXPECT_EQ(std::count(mine.err.begin(), mine.err.end(), '\n'), 1) << mine.err;
    }
    RunResult help = run(dir.path, kScript, {LIGHTING_RENDER_PATH, "--technique", "4", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: lighting-render", 0), 0u) << help.out;
    EXPECT_EQ(dir.files(), std::vector<std::string>{}) << "a picture was written";
}

TEST(RenderPictures, WithoutOptionsOnePicturePerTechniqueNamedByItsRow) {
    Folder dir;
    RunResult r = run(dir.path, kScript, {LIGHTING_RENDER_PATH});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string list = run(dir.path, LIGHTING_RENDER_PATH, {"--list-techniques"}).out;
    std::string expected;
    for (const std::string& row : demotest::split(list, '\n')) {
        const auto f = demotest::split(row, '\t');
        ASSERT_EQ(f.size(), 2u) << row;
        std::string name;
        for (char c : f[1]) name += isalnum((unsigned char)c) ? char(tolower((unsigned char)c)) : '-';
        while (name.find("--") != std::string::npos) name.replace(name.find("--"), 2, "-");
        if (!name.empty() && name.back() == '-') name.pop_back();
        expected += "out/" + f[0] + "-" + name + ".png\n";
    }
    EXPECT_EQ(r.out, expected);
    for (const std::string& p : demotest::split(r.out, '\n')) {
        struct stat st;
        EXPECT_TRUE(stat(dir.file(p).c_str(), &st) == 0 && st.st_size > 0) << p;
    }
}
