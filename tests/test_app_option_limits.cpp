// The scene options' limits, as the renderer takes them: the spinners' limits themselves,
// rotations typed to three decimals and translations at their bound. (What lies beyond is refused by both programs: the rows of
// tests/option_refusals.h.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/program_run.h"

TEST(OptionLimits, TheLimitsThemselvesAndRotationsTypedToThreeDecimalsAreTaken) {
    const std::vector<std::vector<std::string>> cases = {
        {"--distance", "0.1"},
        {"--distance", "10"},
        {"--zoom", "0.1"},
        {"--zoom=10"},
        {"--light-size", "0"},
        {"--light-size=10"},
        // A turn of 45 degrees about x with its entries cut to three decimals (off by 3e-4).
        {"--view-matrix", "1,0,0,0,0,0.707,0.707,0,0,-0.707,0.707,0,0,0,0,1"},
        // Rotations exact in decimals.
        {"--light-matrix", "0.36,0.48,-0.8,0,-0.8,0.6,0,0,0.48,0.64,0.6,0,0,0,0,1"},
        {"--model-matrix", "0,1,0,0,-1,0,0,0,0,0,1,0,0,0,0,1"},
        // A translation at the bound, either way.
        {"--view-matrix", "1,0,0,0,0,1,0,0,0,0,1,0,100,-100,0,1"},
        {"--model-matrix=1,0,0,0,0,1,0,0,0,0,1,0,0,0.5,-100,1"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--size", "64x48", "--bench", "--frames", "1"});
        demotest::RunResult r = demotest::runToEnd(LIGHTING_RENDER_PATH, all);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
    }
}
