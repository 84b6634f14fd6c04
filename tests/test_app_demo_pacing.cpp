// When the demo draws: nothing at rest, paced frames while the objects move, and a frame at once
// after any input. Read off the trace's frame lines of the real program under the test's Xvfb.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"

namespace {

using namespace demotest;

// The trace's times (ms since the demo started) of the 3-D frames, in order.
std::vector<double> frameTimes(const std::vector<std::string>& lines) {
    std::vector<double> t;
    for (auto& l : lines) {
        int n;
        double ms;
        if (sscanf(l.c_str(), "frame %d %lf", &n, &ms) == 2) t.push_back(ms);
    }
    return t;
}

// The processor time a process has taken so far, all its threads, user and system.
double processorSeconds(pid_t pid) {
    std::string stat = gltest::fileContents("/proc/" + std::to_string(pid) + "/stat");
    // The fields after the command's name, which is in parentheses and may hold spaces.
    std::istringstream in(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> f;
    for (std::string x; in >> x;) f.push_back(x);
    EXPECT_GT(f.size(), 13u) << stat;
    if (f.size() <= 13) return 0;
    // utime and stime, the stat file's 14th and 15th fields, in clock ticks.
    return double(std::stoll(f[11]) + std::stoll(f[12])) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

TEST(DemoPacing, AtRestNoFramesAreDrawnAfterTheFirstHalfSecond) {
    Demo demo;
    demo.window();
    ASSERT_TRUE(demo.waitPlaced("15"));
    // The start (window mapped, first frames, the panel laid out) draws for half a second.
    ASSERT_TRUE(demo.waitRest(0.3, 5)) << "frames kept coming with nothing moving";
    auto start = frameTimes(demo.output());
    ASSERT_FALSE(start.empty());
    EXPECT_LT(start.back() - start.front(), 1500) << "drew for long after the start";

    // Over the next second and a half nothing is drawn, while the panel's readout goes on, and
    // the process takes next to no processor time: a loop that spins with nothing to draw takes
    // a core's worth (at least half of one on a loaded machine), waiting takes none.
    int frames = demo.count("frame "), readouts = demo.count("readout ");
    const double cpuBefore = processorSeconds(demo.processId());
    const auto wallBefore = Clock::now();
    ASSERT_TRUE(demo.waitCount("readout ", readouts + 3));
    const double cpu = processorSeconds(demo.processId()) - cpuBefore;
    const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
    EXPECT_EQ(demo.count("frame "), frames);
    EXPECT_LT(cpu, 0.1 * wall) << cpu << " s of processor time in " << wall << " s at rest";
    EXPECT_TRUE(demo.alive());
}

TEST(DemoPacing, AnimatedFramesComeAtTheRefreshRateAndNoFaster) {
    Demo demo;
    ASSERT_TRUE(demo.waitPlaced("9"));
    demo.waitPanelIdle();
    chooseItem(demo, "9", 1);  // "Animate:" "Fast"
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "1"; }));
    demo.at(850, 140);  // off the controls
    demo.waitPanelIdle();

    // Well past the half second after the input: only the animation keeps frames coming.
    ASSERT_TRUE(demo.waitFrames(60, 30));
    int from = demo.count("frame ");
    ASSERT_TRUE(demo.waitFrames(130, 30));
    auto t = frameTimes(demo.output());
    // Frames over the two seconds that start at the first counted one.
    size_t first = size_t(from), n = 0;
    for (size_t i = first; i < t.size() && t[i] < t[first] + 2000.0; i++) n++;
    EXPECT_LE(n, 130u) << "more than about 65 frames a second";
    EXPECT_GE(n, 30u) << "the animation stalled";

    // Animation off again: the window comes to rest.
    chooseItem(demo, "9", 0);
    ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["model_anim"] == "0"; }));
    demo.at(850, 140);
    EXPECT_TRUE(demo.waitRest(0.3, 5));
}

TEST(DemoPacing, InputWakesTheRestingWindowAtOnceAndForHalfASecond) {
    Demo demo;
    std::string win = demo.window();
    ASSERT_TRUE(demo.waitPlaced("15"));
    demo.waitPanelIdle();
    struct Case {
        const char* what;
        std::function<void()> input;
    };
    auto centre = [&](const std::string& id) {
        auto r = demo.placed(id);
        return std::make_pair(r[0] + r[2] / 2, r[1] + r[3] / 2);
    };
    const std::vector<Case> cases = {
        {"a key", [&] { demo.key("h"); }},
        {"the key again", [&] { demo.key("h"); }},
        {"a drag on the view ball", [&] {
             auto [x, y] = centre("11");
             demo.drag(x, y, {{x + 6, y}, {x + 12, y + 4}});
         }},
        {"a spinner drag", [&] {
             auto [x, y] = centre("13");
             demo.drag(x, y, {{x + 10, y}, {x + 20, y}});
         }},
        {"the wheel on a spinner", [&] {
             auto [x, y] = centre("12");
             demo.at(x, y, "click 4");
         }},
        {"a list choice", [&] { chooseItem(demo, "8", 2); }},
        {"a check box", [&] { demo.centreClick(demo.placed("2")); }},
        {"a window change", [&] { gltest::commandOutput("xdotool windowsize " + win + " 880 740"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(demo.waitRest(0.3, 5)) << "not at rest before the input";
        int frames = demo.count("frame ");
        c.input();
        ASSERT_TRUE(demo.waitCount("frame ", frames + 1, 5)) << "the input drew no frame";
        // Frames follow for about half a second after the last input, then stop.
        ASSERT_TRUE(demo.waitRest(0.3, 5));
        auto t = frameTimes(demo.output());
        ASSERT_GT(int(t.size()), frames);
        double span = t.back() - t[size_t(frames)];
        EXPECT_GE(t.size() - size_t(frames), 2u);
        EXPECT_LT(span, 2000.0) << "frames went on long after the input";
        demo.waitPanelIdle();
    }
    EXPECT_TRUE(demo.alive());
}
