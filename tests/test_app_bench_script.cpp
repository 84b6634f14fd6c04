// scripts/bench-techniques.sh as a user reads it: a progress line on standard error as each
// round ends, and rows named as the README's speed table names them, in its columns, each with
// the lowest and highest ratio of its rounds. What the figures are is the bench's business; only
// the form is checked here.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"

TEST(BenchScript, ReportsEachRoundAndNamesItsRowsAsTheReadmeDoes) {
    demotest::TempDir dir;
    const std::string cmd = "cd " + dir.path + " && RENDER='" LIGHTING_RENDER_PATH "' FRAMES=2 timeout 300 '" LIGHTING_SOURCE_DIR
                            "/scripts/bench-techniques.sh' 2 -- '--technique 5 --resolution Med' "
                            "'--technique 4 --details 010' '--technique 6 --resolution Low --type Torus' >out 2>err";
    const int raw = system(cmd.c_str());
    ASSERT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << gltest::fileContents(dir.file("err"));
    const std::vector<std::string> err = demotest::split(gltest::fileContents(dir.file("err")), '\n');
    ASSERT_EQ(err.size(), 2u) << "one line a round";
    for (int r = 0; r < 2; r++)
        EXPECT_TRUE(std::regex_match(err[r], std::regex("bench-techniques: round " + std::to_string(r + 1) +
                                                        " of 2 done, 4 cases, [0-9]+ s so far")))
            << err[r];

    const std::vector<std::string> out = demotest::split(gltest::fileContents(dir.file("out")), '\n');
    const std::vector<std::string> names = {"None", "Shadow Maps (Med)", "Shadow Volumes (details 010)",
                                            "Penumbra Limit Maps (Low, --type Torus)"};
    ASSERT_EQ(out.size(), names.size() + 1);
    // The header's columns end where the figures' do.
    const std::string& header = out[0];
    ASSERT_EQ(header.rfind("case ", 0), 0u) << header;
    const size_t msEnd = header.find("median ms/frame") + 15, ratioEnd = header.find("ratio to None") + 13,
                 lowestEnd = header.find("lowest") + 6, highestEnd = header.size();
    EXPECT_EQ(header.substr(highestEnd - 7), "highest");
    for (size_t i = 0; i < names.size(); i++) {
        const std::string& row = out[i + 1];
        SCOPED_TRACE(row);
        EXPECT_EQ(row.rfind(names[i] + "  ", 0), 0u);
        std::smatch m;
        const std::string figure = " +([0-9]+\\.[0-9]{2})";
        ASSERT_TRUE(std::regex_match(row, m, std::regex("(.*[^ ])" + figure + figure + figure + figure)));
        EXPECT_EQ(m[1].str(), names[i]);
        EXPECT_EQ(size_t(m.position(2) + m.length(2)), msEnd);
        EXPECT_EQ(size_t(m.position(3) + m.length(3)), ratioEnd);
        EXPECT_EQ(size_t(m.position(4) + m.length(4)), lowestEnd);
        EXPECT_EQ(row.size(), highestEnd);
        // The spread of the rounds holds their median.
        EXPECT_LE(std::stod(m[4]), std::stod(m[3]));
        EXPECT_LE(std::stod(m[3]), std::stod(m[5]));
        if (i == 0) {
            EXPECT_EQ(m[3].str() + m[4].str() + m[5].str(), "1.001.001.00") << "None against itself";
        }
    }
}
