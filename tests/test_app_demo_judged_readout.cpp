// The frame-time readout while the error view judges every frame: the technique's own drawing
// time and the judging's on one line, parts of a frame as long as the test's clock finds it, the rate below it, "(paced)" only at the paced rate, the
// "wrong:" line in the README's order, and the panel's columns where they were.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/demo_runner.h"

using namespace demotest;

namespace {

const int kControls = 16;            // the panel's controls, column breaks counted, from 1
const std::string kReadout = "17";   // numbered after them
const double kTimerRate = 60.0;      // under a virtual X server the timer paces the frames

// The readout's lines as last reported (the trace separates them with tabs).
std::vector<std::string> readoutText(Demo& demo) {
    std::string text;
    for (auto& l : demo.output())
        if (l.rfind("readout-text ", 0) == 0) text = l.substr(13);
    return split(text, '\t');
}

// Waits for a refresh of the readout whose lines satisfy pred.
bool waitText(Demo& demo, const std::function<bool(const std::vector<std::string>&)>& pred, double seconds = 60) {
    return demo.waitFor([&](const std::vector<std::string>& ls) {
        for (size_t i = ls.size(); i-- > 0;)
            if (ls[i].rfind("readout-text ", 0) == 0) return pred(split(ls[i].substr(13), '\t'));
        return false;
    }, seconds);
}

// Every control's place in the panel, by id.
std::map<std::string, std::array<int, 4>> controlPlaces(Demo& demo) {
    std::map<std::string, std::array<int, 4>> r;
    for (int id = 1; id <= kControls; id++) r[std::to_string(id)] = demo.placed(std::to_string(id));
    // The readout grows downwards as lines come; its left edge and width stay.
    const std::array<int, 4> readout = demo.placed(kReadout);
    r[kReadout] = {readout[0], readout[1], readout[2], 0};
    return r;
}

// Whether a rate shown as fps (rounded to a whole number) is called paced as it should be: at
// the paced rate (within a tenth), not below it. Next to the threshold either may be right.
void expectPacedWord(double fps, bool paced, const std::string& shown) {
    if (std::abs(fps - 0.9 * kTimerRate) > 1) {
        EXPECT_EQ(paced, fps > 0.9 * kTimerRate) << shown;
    }
}

// "N fps" or "N fps (paced)": the rate, and whether it is called paced; false if neither.
bool readRate(const std::string& s, double& fps, bool& paced) {
    int used = 0;
    if (sscanf(s.c_str(), "%lf fps%n", &fps, &used) != 1) return false;
    const std::string rest = s.substr(size_t(used));
    paced = rest == " (paced)";
    return rest.empty() || paced;
}

}  // namespace

TEST(DemoJudgedReadout, ShowsTheTechniquesTimeBesideTheJudgingsAndKeepsTheColumnsInPlace) {
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs({"--animate", "Fast", "--light", "0.4,-0.3,0.85"}));
    ASSERT_TRUE(demo.waitPlaced(kReadout));
    ASSERT_TRUE(waitText(demo, [](auto& t) { return t.size() == 2 && t[1].find(" fps") != std::string::npos; }))
        << "no figures with a rate while animated";
    demo.waitPanelIdle();
    const auto before = controlPlaces(demo);

    // Unjudged: "T ms  R fps", paced only at the timer's rate.
    {
        const std::vector<std::string> t = readoutText(demo);
        ASSERT_EQ(t.size(), 2u);
        EXPECT_EQ(t[0], "Shadow Volumes");
        double ms = 0;
        int used = 0;
        ASSERT_EQ(sscanf(t[1].c_str(), "%lf ms  %n", &ms, &used), 1) << t[1];
        double fps;
        bool paced;
        ASSERT_TRUE(readRate(t[1].substr(size_t(used)), fps, paced)) << t[1];
        expectPacedWord(fps, paced, t[1]);
    }

    demo.key("e");
    ASSERT_TRUE(waitText(demo, [](auto& t) { return t.size() == 4 && t[3].rfind("wrong: ", 0) == 0; }))
        << "the judged readout never came";
    // Two refreshes more, so that the figures average judged frames only.
    const int readouts = demo.count("readout-text ");
    ASSERT_TRUE(demo.waitCount("readout-text ", readouts + 2, 60));
    {
        const std::vector<std::string> t = readoutText(demo);
        ASSERT_EQ(t.size(), 4u);
        EXPECT_EQ(t[0], "Shadow Volumes");
        double own = -1, judging = -1;
        char end[8] = "";
        ASSERT_EQ(sscanf(t[1].c_str(), "%lf ms + judging %lf m%7s", &own, &judging, end), 3) << t[1];
        EXPECT_STREQ(end, "s");
        EXPECT_GT(own, 0);
        EXPECT_GT(judging, 0) << "the reference costs nothing?";
        EXPECT_GT(judging, own) << "the judging is most of a judged frame: " << t[1];
        double fps;
        bool paced;
        ASSERT_TRUE(readRate(t[2], fps, paced)) << t[2];
        expectPacedWord(fps, paced, t[2]);
        double dark = -1, bright = -1;
        char tail[8] = "";
        ASSERT_EQ(sscanf(t[3].c_str(), "wrong: %lf%% dark, %lf%% bri%7s", &dark, &bright, tail), 3) << t[3];
        EXPECT_STREQ(tail, "ght");
        EXPECT_GE(dark, 0);
        EXPECT_GE(bright, 0);
        EXPECT_LE(dark + bright, 100);
    }
    // The two times are parts of one frame: together no longer than a frame lasts by the test's
    // own clock over the frames of the last readouts. Judging time counted in the drawing time
    // too would come out near twice as long, the judging being most of a judged frame; the
    // margin is for the readout's average lagging the test's clock on a busy machine.
    {
        const int from = demo.count("frame ");
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(demo.waitCount("frame ", from + 40, 60));
        const double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double perFrame = wallMs / double(demo.count("frame ") - from);
        const std::vector<std::string> t = readoutText(demo);
        double own = -1, judging = -1;
        ASSERT_EQ(sscanf(t[1].c_str(), "%lf ms + judging %lf ms", &own, &judging), 2) << t[1];
        EXPECT_LE(own + judging, 1.5 * perFrame + 1.0) << t[1] << ", " << perFrame << " ms a frame by the test's clock";
    }
    demo.waitPanelIdle();
    EXPECT_EQ(controlPlaces(demo), before) << "the columns moved when the judged lines came";

    demo.key("e");
    ASSERT_TRUE(waitText(demo, [](auto& t) { return t.size() == 2; })) << "the judged lines stayed";
    demo.waitPanelIdle();
    EXPECT_EQ(controlPlaces(demo), before) << "the columns moved when the judged lines went";
}
