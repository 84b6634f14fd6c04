// harness-example as a user meets it: started under the test's X display, driven with real X
// input, read back from the screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gl_fixture.h"
#include "tests/pictures.h"

namespace {

bool waitFor(const std::function<bool()>& cond, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

using demotest::Image;

Image grab(const std::string& window) {
    return demotest::parsePPM(gltest::commandOutput("import -window " + window + " -depth 8 ppm:- 2>/dev/null"));
}

// The most common colour of the picture (the ground, lit evenly by a directional light).
unsigned mostCommon(const Image& img, int rows) {
    std::map<unsigned, int> count;
    for (int y = 0; y < rows; y++)
        for (int x = 0; x < img.w; x++) {
            const auto p = img.at(x, y);
            count[(p[0] << 16) | (p[1] << 8) | p[2]]++;
        }
    unsigned best = 0;
    int n = -1;
    for (auto& kv : count)
        if (kv.second > n) best = kv.first, n = kv.second;
    return best;
}

// Mean x of the pixels that are clearly not ground, above the frame-time line.
double objectsCentreX(const Image& img, unsigned ground, int* count) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.h - 20; y++)
        for (int x = 0; x < img.w; x++) {
            const auto p = img.at(x, y);
            int d = 0;
            for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(p[c]) - int((ground >> (16 - 8 * c)) & 255)));
            if (d > 30) sum += x, n++;
        }
    *count = n;
    return n ? sum / n : 0;
}

// The smallest rectangle (x0, y0, x1, y1, inclusive) around the pixels that are clearly not
// ground, above the frame-time line.
std::array<int, 4> objectsBox(const Image& img, unsigned ground) {
    std::array<int, 4> box{img.w, img.h, -1, -1};
    for (int y = 0; y < img.h - 20; y++)
        for (int x = 0; x < img.w; x++) {
            const auto p = img.at(x, y);
            int d = 0;
            for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(p[c]) - int((ground >> (16 - 8 * c)) & 255)));
            if (d > 30) box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
        }
    return box;
}

// Pixels clearly unlike the given colour, above the frame-time line.
int countUnlike(const Image& img, unsigned colour) {
    int n = 0;
    for (int y = 0; y < img.h - 20; y++)
        for (int x = 0; x < img.w; x++) {
            const auto p = img.at(x, y);
            int d = 0;
            for (int c = 0; c < 3; c++) d = std::max(d, std::abs(int(p[c]) - int((colour >> (16 - 8 * c)) & 255)));
            n += d > 30;
        }
    return n;
}

// Pixels of the objects: clearly unlike both the ground and the background.
int countObjects(const Image& img, unsigned ground, unsigned background) {
    int n = 0;
    for (int y = 0; y < img.h - 20; y++)
        for (int x = 0; x < img.w; x++) {
            const auto p = img.at(x, y);
            int dg = 0, db = 0;
            for (int c = 0; c < 3; c++) {
                dg = std::max(dg, std::abs(int(p[c]) - int((ground >> (16 - 8 * c)) & 255)));
                db = std::max(db, std::abs(int(p[c]) - int((background >> (16 - 8 * c)) & 255)));
            }
            n += dg > 30 && db > 30;
        }
    return n;
}

class HarnessExample : public testing::Test {
protected:
    std::string dir;
    pid_t pid = 0;
    std::string window;

    void SetUp() override {
        // Between the program and the xdotool and import runs, the display always has a client.
        gltest::holdDisplay();
        launch();
    }
    // Starts the program in a fresh working folder and waits for its window.
    void launch() {
        char tmpl[] = "/tmp/harness-app-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            FILE* out = freopen("out.txt", "w", stdout);
            if (!out) _exit(127);
            execl(HARNESS_EXAMPLE_PATH, "harness-example", (char*)nullptr);
            _exit(127);
        }
        ASSERT_TRUE(waitFor(
            [&] {
                std::string ids = gltest::commandOutput("xdotool search --onlyvisible --name '^Harness Example$' 2>/dev/null");
                window = ids.substr(0, ids.find('\n'));
                return !window.empty();
            },
            20))
            << "no window appeared";
    }
    void TearDown() override { stop(); }
    void stop() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        pid = 0;
        EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    }
    std::string output() { return gltest::fileContents(dir + "/out.txt"); }
    void xdo(const std::string& args) { gltest::commandOutput("xdotool " + args); }
    // Waits for the first frame: the ground fills most of the window, the objects stand on it.
    bool firstFrame(unsigned background, Image& start, unsigned& ground) {
        return waitFor(
            [&] {
                start = grab(window);
                if (start.w < 900 || start.h < 600) return false;
                ground = mostCommon(start, start.h - 20);
                return countUnlike(start, background) > start.w * start.h / 2 &&
                       countObjects(start, ground, background) > 5000;
            },
            20);
    }
    // The window's picture once two grabs in a row agree: the program has drawn what it was
    // asked for and nothing moves.
    Image settled() {
        Image last = grab(window), now;
        waitFor(
            [&] {
                now = grab(window);
                bool same = now.w == last.w && now.h == last.h && now.rgb == last.rgb;
                last = now;
                return same && now.w > 0;
            },
            20);
        return now;
    }
};

}  // namespace

TEST_F(HarnessExample, DragTurnsTheCameraAndPWritesASnapshot) {
    // The first frame: the ground fills most of the window.
    Image before;
    unsigned ground = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            before = grab(window);
            if (before.w < 900 || before.h < 600) return false;
            ground = mostCommon(before, before.h - 20);
            return ground != 0;
        },
        20))
        << "nothing drawn";
    int nBefore;
    double xBefore = objectsCentreX(before, ground, &nBefore);
    ASSERT_GT(nBefore, 5000) << "the objects are in view";
    // The whole cloud is framed: no object touches the window's edges, and the cloud's middle
    // is the middle of the picture.
    auto box = objectsBox(before, ground);
    EXPECT_GT(box[0], 2);
    EXPECT_GT(box[1], 2) << "an object is cut off at the top";
    EXPECT_LT(box[2], before.w - 3);
    EXPECT_LT(box[3], before.h - 21);
    EXPECT_NEAR(0.5 * (box[0] + box[2]), 0.5 * before.w, 0.1 * before.w);
    EXPECT_NEAR(0.5 * (box[1] + box[3]), 0.5 * before.h, 0.1 * before.h);

    // A left drag of 100 pixels to the right from the window's centre tilts the camera about the
    // cloud's middle: the cloud turns in place and stays in the middle of the picture.
    gltest::commandOutput("xdotool mousemove --window " + window + " 500 350 mousedown 1 mousemove --window " + window +
        " 550 350 mousemove --window " + window + " 600 350 mouseup 1");
    Image after;
    int nAfter = 0;
    double xAfter = xBefore;
    EXPECT_TRUE(waitFor(
        [&] {
            after = grab(window);
            if (after.w != before.w || after.h != before.h) return false;
            xAfter = objectsCentreX(after, ground, &nAfter);
            int turned = 0;
            for (int y = 0; y < after.h - 20; y++)
                for (int x = 0; x < after.w; x++)
                    turned += after.at(x, y) != before.at(x, y);
            return turned > nBefore / 4;
        },
        20))
        << "the picture hardly changed";
    EXPECT_NEAR(xAfter, 0.5 * after.w, 0.1 * after.w) << "the cloud left the middle";
    EXPECT_NEAR(nAfter, nBefore, nBefore * 0.3) << "the same objects, turned";

    // 'P' renders the 4096 x 4096 snapshot into the working directory.
    gltest::commandOutput("xdotool windowfocus --sync " + window + " key P");
    ASSERT_TRUE(waitFor([&] { return output().find("Wrote ") != std::string::npos; }, 120)) << output();
    EXPECT_NE(output().find("Wrote 4096 x 4096 pixel 2-way antialiased image to 'snapshot.ppm'\n"),
              std::string::npos);
    Image snap = demotest::parsePPM(gltest::fileContents(dir + "/snapshot.ppm"));
    ASSERT_FALSE(snap.empty());
    EXPECT_EQ(snap.w, 4096);
    EXPECT_EQ(snap.h, 4096);
    EXPECT_EQ(gltest::fileContents(dir + "/snapshot.ppm").size(), 17 + size_t(4096) * 4096 * 3);
    // The same scene under the same lights: the ground has the window's colour.
    unsigned snapGround = mostCommon(snap, snap.h);
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(int((snapGround >> (16 - 8 * c)) & 255), int((ground >> (16 - 8 * c)) & 255), 2) << c;
    int nSnap;
    objectsCentreX(snap, snapGround, &nSnap);
    EXPECT_GT(nSnap, 100000) << "the objects are in the snapshot";

    // 'q' ends the program normally.
    gltest::commandOutput("xdotool windowfocus --sync " + window + " key q");
    int status = -1;
    EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    pid = 0;
}

TEST_F(HarnessExample, SnapshotIsTheSameFromATinyWindowAndQRightAfterPEndsTheProgram) {
    // 16 x 16 once took 262,144 tiles of the window's size (minutes); the tiles are now drawn
    // off-screen at 1024 x 1024 whatever the window, so a tiny window gives a large one's
    // picture, in about its time. (That every size gives the same picture, 1024 x 1024 among
    // them, the harness's own screenshot test shows in one process.) 'q' typed right after 'P'
    // waits for the file, then quits.
    std::string first;
    for (auto size : {std::array<int, 2>{16, 16}, {900, 750}}) {
        std::string name = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        SCOPED_TRACE(name);
        if (!first.empty()) {
            stop();
            launch();
        }
        xdo("windowsize --sync " + window + " " + std::to_string(size[0]) + " " + std::to_string(size[1]));
        const std::string geometry = "Geometry: " + name + "\n";
        ASSERT_TRUE(waitFor(
            [&] { return gltest::commandOutput("xdotool getwindowgeometry " + window).find(geometry) != std::string::npos; },
            20));
        auto t0 = std::chrono::steady_clock::now();
        xdo("windowfocus --sync " + window + " key P q");
        int status = -1;
        ASSERT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120)) << "still running: " << output();
        pid = 0;
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        printf("snapshot and quit from a %s window: %.1f s\n", name.c_str(), seconds);
        fflush(stdout);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        std::string out = output();
        EXPECT_NE(out.find("Rendering 8192 x 8192 (pre-AA) snapshot in pieces of size 1024 x 1024 \n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("Wrote 4096 x 4096 pixel 2-way antialiased image to 'snapshot.ppm'\n"), std::string::npos);
        std::string ppm = gltest::fileContents(dir + "/snapshot.ppm");
        ASSERT_EQ(ppm.size(), 17 + size_t(4096) * 4096 * 3);
        if (first.empty()) {
            first = ppm;
        } else {
            EXPECT_TRUE(ppm == first) << "the snapshot differs from the 1024 x 1024 window's";
        }
    }
}

TEST_F(HarnessExample, LongZoomDragsKeepTheSceneInViewBothWaysAndBack) {
    const unsigned background = (25 << 16) | (31 << 8) | 51;  // the example's clear colour
    Image start;
    unsigned ground = 0;
    ASSERT_TRUE(firstFrame(background, start, ground));
    const int startObjects = countObjects(start, ground, background);
    // One long right drag is one motion event: dragging down 500 pixels once made the factor
    // (1 + 0.002 dy) zero, the eye sat in the centre, and no later drag brought the scene back.
    auto drag = [&](int fromY, int toY, int times) {
        for (int i = 0; i < times; i++)
            xdo("mousemove --window " + window + " 320 " + std::to_string(fromY) + " mousedown 3 mousemove --window " +
                window + " 320 " + std::to_string(toY) + " mouseup 3");
        return settled();
    };
    struct Step {
        const char* what;
        int fromY, toY, times;
        double minShare, maxShare;  // of the picture unlike the background
    } steps[] = {
        {"all the way in", 100, 600, 1, 0.9, 1.0},       // at the near bound: the scene fills it
        {"further in", 100, 600, 3, 0.9, 1.0},
        {"the way back", 600, 100, 7, 0.9, 1.0},         // 2^7 of the 100 in: about the start
        {"all the way out", 600, 100, 12, 0.005, 0.05},  // at the far bound: small, never gone
    };
    const double pixels = double(start.w) * (start.h - 20);
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        Image now = drag(st.fromY, st.toY, st.times);
        int scene = countUnlike(now, background);
        EXPECT_GE(scene / pixels, st.minShare) << scene << " pixels of scene";
        EXPECT_LE(scene / pixels, st.maxShare) << scene << " pixels of scene";
        if (std::string(st.what) == "all the way out") {
            // What is left is the cloud's middle, in the middle of the picture.
            auto box = objectsBox(now, background);
            EXPECT_NEAR(0.5 * (box[0] + box[2]), 0.5 * now.w, 0.05 * now.w);
            EXPECT_NEAR(0.5 * (box[1] + box[3]), 0.5 * now.h, 0.05 * now.h);
        }
        if (std::string(st.what) == "the way back") {
            int objects = countObjects(now, ground, background);
            EXPECT_NEAR(objects, startObjects, 0.5 * startObjects) << "about the start's framing";
        }
    }
}

TEST_F(HarnessExample, ToggledZoomAdvancesWithNoFurtherInput) {
    const unsigned background = (25 << 16) | (31 << 8) | 51;  // the example's clear colour
    Image start;
    unsigned ground = 0;
    ASSERT_TRUE(firstFrame(background, start, ground));
    // '-' toggles a continuous zoom out on: the objects shrink frame after frame by itself.
    xdo("windowfocus --sync " + window + " key minus");
    std::vector<int> sizes;
    Image last = start;
    for (int i = 0; i < 4; i++) {
        Image now;
        bool changed = waitFor(
            [&] {
                now = grab(window);
                return now.w == last.w && now.rgb != last.rgb;
            },
            10);
        ASSERT_TRUE(changed) << "the zoom stopped after " << i << " changes without input";
        sizes.push_back(countObjects(now, ground, background));
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (size_t i = 1; i < sizes.size(); i++) EXPECT_LT(sizes[i], sizes[i - 1]) << "grab " << i;
    // Toggled off, it stays where it is. Every key draws a frame, one the example takes for
    // nothing ('x') as well: once the frame-time line in the bottom rows shows such a frame came,
    // the rows above it must not have moved.
    xdo("windowfocus --sync " + window + " key minus");
    Image stopped = settled(), later;
    const size_t sceneBytes = size_t(stopped.w) * (stopped.h - 20) * 3;
    ASSERT_TRUE(waitFor(
        [&] {
            xdo("windowfocus --sync " + window + " key x");
            later = grab(window);
            return later.w == stopped.w && later.h == stopped.h && later.rgb != stopped.rgb;
        },
        20))
        << "no frame came for a key";
    EXPECT_TRUE(std::equal(later.rgb.begin(), later.rgb.begin() + std::ptrdiff_t(sceneBytes), stopped.rgb.begin()))
        << "still moving after the toggle went off";
    EXPECT_LT(countObjects(stopped, ground, background), countObjects(start, ground, background));
}

TEST(HarnessClientWithoutDisplay, SaysInItsOwnNameThatItNeedsOne) {
    struct Case {
        const char* argv0;   // as the client was started
        const char* display;
        const char* line;
    } cases[] = {
        {HARNESS_EXAMPLE_PATH, ":97",
         "harness-example: cannot open X display \":97\"; it needs an X11 display (set DISPLAY).\n"},
        {"/opt/games/orbit-viewer", "",
         "orbit-viewer: cannot open X display \"\"; it needs an X11 display (set DISPLAY).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv0);
        // Standard error only, then the exit status; the client's stdout is dropped.
        std::string got = gltest::commandOutput(std::string("DISPLAY='") + c.display + "' timeout 60 bash -c 'exec -a \"$0\" " +
                                                HARNESS_EXAMPLE_PATH + "' '" + c.argv0 +
                                                "' 2>&1 >/dev/null; echo \"status $?\"");
        EXPECT_EQ(got, std::string(c.line) + "status 1\n");
    }
}
