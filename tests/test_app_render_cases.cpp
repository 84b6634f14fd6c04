// The cases that break a technique, as the renderer draws them: each shows the fault its
// sentence names in its technique's figures against the ray-cast reference, and the remedy the
// sentence points to (options given after --case) puts it right.
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo/cases.h"
#include "tests/program_run.h"

namespace {

// The figures of a --quality line.
struct figures {
    std::string technique;
    double wronglyShadowed = -1, wronglyLit = -1;  // percent of the counted pixels
    double truthShadowed = -1, counted = -1;       // pixels
    // The pixels wrongly lit: those of the truth's shadows the technique lost, and more.
    double litPixels() const { return wronglyLit / 100 * counted; }
};

figures quality(std::vector<std::string> args) {
    args.push_back("--quality");
    const demotest::RunResult r = demotest::runToEnd(LIGHTING_RENDER_PATH, args);
    EXPECT_EQ(r.status, 0) << r.err;
    figures f;
    std::smatch m;
    const std::regex line("quality: (.*): wrongly shadowed ([0-9.]+)% .*wrongly lit ([0-9.]+)% .*truth shadowed "
                          "([0-9]+) px, counted ([0-9]+) px,.*\n");
    EXPECT_TRUE(std::regex_match(r.out, m, line)) << r.out;
    if (m.size() == 6) f = {m[1], std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), std::stod(m[5])};
    return f;
}

}  // namespace

TEST(RendererCases, EveryCaseShowsTheFaultItsSentenceNamesAndItsRemedyMendsIt) {
    struct row {
        const char* name;
        std::vector<std::string> remedy;  // options after --case that mend the fault
        std::function<void(const figures& broken, const figures& mended)> check;
    };
    const std::vector<row> rows = {
        // Depth-pass counting starts one off inside the volume: the lit ground reads as
        // shadowed; depth-fail counts right.
        {"eye-in-shadow", {"--details", "000"},
         [](const figures& broken, const figures& mended) {
             EXPECT_GT(broken.wronglyShadowed, 10.0);
             EXPECT_LT(mended.wronglyShadowed, 0.1);
             EXPECT_LT(mended.wronglyLit, 0.1);
         }},
        // The fixed box ends before the long shadows do: nearly every shadowed pixel of the truth
        // is drawn lit, while the fitted box keeps them.
        {"grazing-light", {"--details", "000"},
         [](const figures& broken, const figures& mended) {
             EXPECT_GT(broken.truthShadowed, 1000);
             EXPECT_GE(broken.litPixels(), 0.9 * broken.truthShadowed);
             EXPECT_LT(mended.litPixels(), 0.05 * mended.truthShadowed);
         }},
        // The circles' volumes shadow the tori's holes; the meshes' own silhouettes do not.
        {"tori", {"--technique", "Mesh Shadow Volumes"},
         [](const figures& broken, const figures& mended) {
             EXPECT_GT(broken.wronglyShadowed, 1.0);
             EXPECT_LT(mended.wronglyShadowed, 0.1);
         }},
        // Too much bias lets the light under the shadows at the contacts; the start's bias keeps
        // them there.
        {"contact", {"--bias", "1.5,0.3"},
         [](const figures& broken, const figures& mended) {
             EXPECT_GT(broken.wronglyLit, 4 * mended.wronglyLit);
             EXPECT_GT(broken.litPixels(), 0.05 * broken.truthShadowed);
         }},
        // Hard edges under a wide light: far more pixels on the wrong side of the soft truth's
        // half-shadow line than the soft maps leave.
        {"wide-light", {"--technique", "Soft Shadow Maps (PCSS)"},
         [](const figures& broken, const figures& mended) {
             EXPECT_GT(broken.wronglyShadowed + broken.wronglyLit, 4 * (mended.wronglyShadowed + mended.wronglyLit));
         }},
    };
    ASSERT_EQ(rows.size(), shadow_cases().size()) << "a case without its check";
    for (size_t i = 0; i < rows.size(); i++) {
        const shadowCase& c = shadow_cases()[i];
        SCOPED_TRACE(c.name);
        ASSERT_STREQ(rows[i].name, c.name);
        // An option before --case is the case's to set.
        const figures broken = quality({"--technique", "None", "--case", c.name});
        EXPECT_EQ(broken.technique, c.technique);
        std::vector<std::string> mend = {"--case", c.name};
        mend.insert(mend.end(), rows[i].remedy.begin(), rows[i].remedy.end());
        rows[i].check(broken, quality(mend));
    }
}

// Too little bias shadows the lit faces with their own depths (acne); the start's does not.
TEST(RendererCases, NoBiasShowsAcneOnTheLitFaces) {
    for (const char* technique : {"Fitted Shadow Maps", "Soft Shadow Maps (PCSS)"}) {
        SCOPED_TRACE(technique);
        const std::vector<std::string> scene = {"--technique", technique, "--light", "0.4,-0.3,0.85"};
        std::vector<std::string> none = scene;
        none.insert(none.end(), {"--bias", "0,0"});
        EXPECT_GT(quality(none).wronglyShadowed, 1.0);
        EXPECT_LT(quality(scene).wronglyShadowed, 0.1);
    }
}

TEST(RendererCases, ListsEveryCaseWithItsTechniqueAndSentence) {
    const demotest::RunResult r = demotest::runToEnd(LIGHTING_RENDER_PATH, {"--list-cases"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    std::string expected;
    for (const shadowCase& c : shadow_cases())
        expected += std::string(c.name) + "\t" + c.technique + "\t" + c.sentence + "\n";
    EXPECT_EQ(r.out, expected);
}
