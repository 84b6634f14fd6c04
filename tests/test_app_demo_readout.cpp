// The frame-time readout as the user reads it: its lines exactly as drawn (the trace's
// "readout-text" line, one tab between lines), their figures against the frames the trace
// reports, and their words: the rate "(paced)" only while frames come at the paced rate, and
// "at rest" once they stop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/demo_runner.h"

namespace {

using namespace demotest;

// The paced rate under the test's virtual X server, whose driver ignores the swap interval: the
// demo's 60 Hz timer.
constexpr double kPacedFps = 60.0;

// One refresh of the readout: when (ms since the demo started, from the "readout" line the
// refresh writes first) and the lines it shows.
struct Shown {
    double t = 0;
    std::vector<std::string> lines;
};

std::vector<Shown> shownReadouts(const std::vector<std::string>& out) {
    std::vector<Shown> all;
    double t = -1;
    for (const std::string& l : out) {
        double at, ms, fps;
        if (sscanf(l.c_str(), "readout %lf %lf %lf", &at, &ms, &fps) == 3) t = at;
        if (l.rfind("readout-text ", 0) == 0 && t >= 0) all.push_back({t, split(l.substr(13), '\t')});
    }
    return all;
}

struct Frame {
    double end, ms, judging;  // judging -1: not judged
};

std::vector<Frame> frames(const std::vector<std::string>& out) {
    std::vector<Frame> fs;
    for (const std::string& l : out) {
        int n;
        Frame f{0, 0, -1};
        if (sscanf(l.c_str(), "frame %d %lf %lf judging %lf", &n, &f.end, &f.ms, &f.judging) >= 3) fs.push_back(f);
    }
    return fs;
}

// What a readout at time t must say, from the frames: the mean of their own drawing times (and
// of their judging) over the half second before it, and their rate (intervals over the time they
// span, the first from the frame before the half second); no rate at rest, and then the last
// frame's times.
struct Figures {
    double ms = -1, judging = -1, fps = -1;
};
Figures expectedAt(const std::vector<Frame>& all, double t) {
    std::vector<Frame> fs;
    for (const Frame& f : all)
        if (f.end <= t + 0.05) fs.push_back(f);
    Figures want;
    if (fs.empty()) return want;
    size_t i = 0;
    while (i < fs.size() && fs[i].end < t - 500) i++;
    if (i == fs.size()) return {fs.back().ms, fs.back().judging, -1};
    double sum = 0, judging = 0;
    int judged = 0;
    for (size_t k = i; k < fs.size(); k++) {
        sum += fs[k].ms;
        if (fs[k].judging >= 0) judging += fs[k].judging, judged++;
    }
    want.ms = sum / double(fs.size() - i);
    if (judged) want.judging = judging / judged;
    const size_t from = i > 0 ? i - 1 : 0;
    if (fs.size() - from >= 2) want.fps = 1000.0 * double(fs.size() - 1 - from) / (fs.back().end - fs[from].end);
    return want;
}

// Parses "<ms> ms  <rate>" or "<ms> ms + judging <ms> ms" followed by a line with the rate.
struct Read {
    bool ok = false;
    double ms = -1, judging = -1, fps = -1;
    bool paced = false, atRest = false;
};
Read readFigures(const std::vector<std::string>& lines) {
    Read r;
    static const std::regex plain("([0-9]+\\.[0-9]{2}) ms  (.*)"), judged("([0-9]+\\.[0-9]{2}) ms \\+ judging ([0-9]+\\.[0-9]{2}) ms"),
        rate("([0-9]+) fps( \\(paced\\))?");
    std::smatch m;
    std::string rateText;
    if (lines.size() >= 3 && std::regex_match(lines[1], m, judged)) {
        r.ms = std::stod(m[1]);
        r.judging = std::stod(m[2]);
        rateText = lines[2];
    } else if (lines.size() >= 2 && std::regex_match(lines[1], m, plain)) {
        r.ms = std::stod(m[1]);
        rateText = m[2];
    } else {
        return r;
    }
    if (rateText == "at rest") {
        r.atRest = r.ok = true;
    } else if (std::regex_match(rateText, m, rate)) {
        r.fps = std::stod(m[1]);
        r.paced = m[2].matched;
        r.ok = true;
    }
    return r;
}

}  // namespace

TEST(DemoReadout, ShowsTheFramesOwnTimeTheirRateAndWhetherTheyArePacedOrAtRest) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* key;  // "" or the key that turns the error view on
        const char* name;
        bool moving;
    } cases[] = {
        {"None, animated", {"--technique", "None", "--animate", "Fast", "--size", "400x300"}, "", "None", true},
        {"Shadow Volumes, at rest", {}, "", "Shadow Volumes", false},
        {"the error map of Decal, animated", {"--technique", "Decal", "--animate", "Fast"}, "e", "Decal", true},
        {"the error map of Decal, at rest", {"--technique", "Decal"}, "e", "Decal", false},
    };
    static const std::regex wrongLine("wrong: [0-9]+\\.[0-9]{2}% dark, [0-9]+\\.[0-9]{2}% bright");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, "", withArgs(c.args));
        demo.window();
        ASSERT_TRUE(demo.waitPlaced("9"));
        const bool judged = *c.key != 0;
        if (judged) {
            demo.key(c.key);
            ASSERT_TRUE(demo.waitFor([](auto& ls) {
                for (auto& l : ls)
                    if (l.rfind("frame ", 0) == 0 && l.find(" judging ") != std::string::npos) return true;
                return false;
            })) << "no judged frame";
        }
        std::vector<Shown> readings;
        if (c.moving) {
            // Past the start's first readouts, whose half second holds the programs being built.
            const int from = demo.count("readout-text ") + 2;
            ASSERT_TRUE(demo.waitCount("readout-text ", from + 4, 30));
            auto all = shownReadouts(demo.output());
            readings.assign(all.begin() + from, all.end());
        } else {
            ASSERT_TRUE(demo.waitRest());
            // A refresh whose half second holds no frame.
            const int from = demo.count("readout-text ") + 2;
            ASSERT_TRUE(demo.waitCount("readout-text ", from + 1));
            readings = {shownReadouts(demo.output()).back()};
        }
        const auto drawn = frames(demo.output());
        int pacedDue = 0;
        for (const Shown& s : readings) {
            std::string text;
            for (auto& l : s.lines) text += (text.empty() ? "" : " | ") + l;
            SCOPED_TRACE("the readout at " + std::to_string(s.t) + ": " + text);
            ASSERT_FALSE(s.lines.empty());
            EXPECT_EQ(s.lines[0], c.name);
            const Read r = readFigures(s.lines);
            ASSERT_TRUE(r.ok) << "not the readout's form";
            const Figures want = expectedAt(drawn, s.t);
            ASSERT_GT(want.ms, 0);
            EXPECT_EQ(r.judging >= 0, judged) << "the judging's time shown, or missing";
            EXPECT_EQ(std::regex_match(s.lines.back(), wrongLine), judged) << "the error view's line";
            if (!c.moving) {
                // The last frame's own times, to the hundredth shown.
                EXPECT_TRUE(r.atRest);
                EXPECT_NEAR(r.ms, want.ms, 0.0051);
                if (judged) {
                    EXPECT_NEAR(r.judging, want.judging, 0.0051);
                }
                continue;
            }
            EXPECT_FALSE(r.atRest);
            EXPECT_NEAR(r.ms, want.ms, 0.05 + 0.1 * want.ms);
            if (judged) {
                EXPECT_NEAR(r.judging, want.judging, 0.05 + 0.1 * want.judging);
            }
            EXPECT_NEAR(r.fps, want.fps, 1.0 + 0.1 * want.fps);
            // "(paced)" where the frames came at the paced rate, not where they came slower; too
            // near the line between the two to tell, neither is asked.
            if (want.fps >= 0.95 * kPacedFps) {
                EXPECT_TRUE(r.paced);
                pacedDue++;
            }
            if (want.fps <= 0.85 * kPacedFps) {
                EXPECT_FALSE(r.paced);
            }
        }
        if (std::string(c.what) == "None, animated") {
            EXPECT_GT(pacedDue, 0) << "the cheapest frames never came at the paced rate: nothing to tell by";
        }
    }
}
