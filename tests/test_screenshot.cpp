// The tiled antialiased screenshot: tiling, box filter, file layout and failures.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/internal.h"
#include "tests/gl_fixture.h"

using vorn::Vector3dT;
using vorn::Viewpoint;

namespace {

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// A colour per pixel of the large (pre-antialiasing) image, with odd steps so that averages
// must truncate.
struct Pattern {
    static int r(int, int j) { return j % 2 ? 0 : 255; }
    static int g(int i, int) { return (i * 37) % 256; }
    static int b(int i, int j) { return (i * 11 + j * 53) % 256; }
};

// Paints every pixel (i, j) of the large image in the pattern's colour: a quad spanning the
// pixel's cell on the camera's target plane, which each tile's camera sees at its own offset.
class PatternScene : public oglDrawable {
public:
    oglTrackballController* ctl;
    explicit PatternScene(oglTrackballController* c) : ctl(c) {}
    void draw(const Viewpoint&) override {
        const Viewpoint& big = ctl->view;  // the screenshot's W x H camera
        glBegin(GL_QUADS);
        for (int j = 0; j < big.ht; j++)
            for (int i = 0; i < big.wid; i++) {
                glColor3ub(GLubyte(Pattern::r(i, j)), GLubyte(Pattern::g(i, j)), GLubyte(Pattern::b(i, j)));
                for (int k = 0; k < 4; k++) {
                    Vector3dT<double> p = big.R + double(i + (k == 1 || k == 2)) * big.X +
                                          double(j + (k >= 2)) * big.Y;
                    glVertex3d(p.x, p.y, p.z);
                }
            }
        glEnd();
    }
};

// A lit, tilted scene with curved edges, for comparisons with a plain frame.
class LitScene : public oglDrawable {
public:
    void draw(const Viewpoint&) override {
        glColor3f(0.6f, 0.6f, 0.6f);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-2, -2, 0);
        glVertex3f(2, -2, 0);
        glVertex3f(2, 2, 0);
        glVertex3f(-2, 2, 0);
        glEnd();
        const float spheres[][6] = {{0, 0, 0.4f, 0.9f, 0.2f, 0.1f}, {0.7f, -0.3f, 0.3f, 0.1f, 0.8f, 0.3f},
                                    {-0.6f, 0.5f, 0.5f, 0.2f, 0.3f, 0.9f}};
        for (const auto& s : spheres) {
            glPushMatrix();
            glTranslatef(s[0], s[1], s[2]);
            glColor3f(s[3], s[4], s[5]);
            glutSolidSphere(0.3, 24, 12);
            glPopMatrix();
        }
    }
};

class Screenshot : public GLTest {
protected:
    oglTrackballController ball{3.0, 60.0, Vector3dT<double>(0, 0, 0)};
    PatternScene pattern{&ball};
    LitScene lit;
    std::string dir;

    void SetUp() override {
        myCfg = oglOptions();
        avgTime = 0;
        oglLastFrameTime = 0;
        memset(oglToggles, 0, sizeof oglToggles);
        joy_fd = -1;
        myCtl = &ball;
        myScene = nullptr;
        char tmpl[] = "/tmp/harness-shot-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        myCtl = nullptr;
        myScene = nullptr;
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const char* name) { return dir + "/" + name; }

    // Runs the screenshot and returns what it printed.
    std::string shoot(int w, int h, int aa, const std::string& file) {
        testing::internal::CaptureStdout();
        oglScreenshot(w, h, aa, file.c_str());
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

std::string header(int w, int h) { return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"; }

}  // namespace

TEST_F(Screenshot, TilesAreBoxFilteredAndPlacedTopRowFirst) {
    openWindow(64, 64);
    myScene = &pattern;
    myCfg.lighting = false;
    struct Case {
        int cfgW, cfgH, w, h, aa;
        int tw, th, sections;
    } cases[] = {
        {64, 64, 16, 12, 2, 64, 64, 1},   // one tile covers it all, cut by the image's edges
        {64, 64, 20, 9, 1, 64, 64, 1},    // copied without division
        {16, 16, 20, 12, 2, 16, 16, 6},   // last tile column and row partly outside
        {16, 8, 20, 10, 1, 16, 8, 4},     // tiles of different width and height
        {32, 16, 25, 11, 3, 32, 16, 9},   // a factor that is no power of two
        {48, 40, 10, 6, 4, 32, 32, 2},    // window sizes between powers of two
        {16, 16, 3, 2, 16, 16, 16, 6},    // the largest factor a tile allows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " aa " + std::to_string(c.aa) +
                     " in " + std::to_string(c.cfgW) + "x" + std::to_string(c.cfgH));
        myCfg.width = c.cfgW;
        myCfg.height = c.cfgH;
        std::string file = path("pattern.ppm");
        std::string out = shoot(c.w, c.h, c.aa, file);
        char first[200];
        snprintf(first, sizeof first, "Rendering %d x %d (pre-AA) snapshot in pieces of size %d x %d \n",
                 c.w * c.aa, c.h * c.aa, c.tw, c.th);
        EXPECT_EQ(out.substr(0, strlen(first)), first);
        EXPECT_EQ(countOf(out, "Rendering output section starting at ("), c.sections);
        char last[200];
        snprintf(last, sizeof last, "Wrote %d x %d pixel %d-way antialiased image to '%s'\n", c.w, c.h,
                 c.aa, file.c_str());
        ASSERT_GE(out.size(), strlen(last));
        EXPECT_EQ(out.substr(out.size() - strlen(last)), last);

        std::string ppm = gltest::fileContents(file);
        std::string head = header(c.w, c.h);
        ASSERT_EQ(ppm.size(), head.size() + size_t(c.w) * c.h * 3);
        ASSERT_EQ(ppm.substr(0, head.size()), head);
        int wrong = 0;
        for (int row = 0; row < c.h; row++) {
            int oy = c.h - 1 - row;  // the file starts with the top row
            for (int ox = 0; ox < c.w; ox++) {
                int sum[3] = {0, 0, 0};
                for (int sy = 0; sy < c.aa; sy++)
                    for (int sx = 0; sx < c.aa; sx++) {
                        int i = ox * c.aa + sx, j = oy * c.aa + sy;
                        sum[0] += Pattern::r(i, j);
                        sum[1] += Pattern::g(i, j);
                        sum[2] += Pattern::b(i, j);
                    }
                const unsigned char* px = (const unsigned char*)&ppm[head.size() + (size_t(row) * c.w + ox) * 3];
                for (int ch = 0; ch < 3; ch++)
                    if (px[ch] != sum[ch] / (c.aa * c.aa) && wrong++ < 5)
                        ADD_FAILURE() << "pixel (" << ox << "," << oy << ") channel " << ch << ": "
                                      << int(px[ch]) << ", want " << sum[ch] / (c.aa * c.aa);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Screenshot, AveragesTruncate) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.lighting = false;
    myCfg.width = myCfg.height = 16;
    // Red alternates 255, 0 by row: every 2 x 2 block holds 255, 255, 0, 0.
    std::string out = shoot(4, 4, 2, path("red.ppm"));
    std::string ppm = gltest::fileContents(path("red.ppm"));
    ASSERT_EQ(ppm.size(), header(4, 4).size() + 48);
    for (int p = 0; p < 16; p++) EXPECT_EQ((unsigned char)ppm[header(4, 4).size() + 3 * p], 127) << p;
}

TEST_F(Screenshot, MatchesTheWindowsOwnFrameBoxFilteredOnTheCpu) {
    const int S = 64;
    openWindow(S, S);
    myScene = &lit;
    myCfg.width = myCfg.height = S;
    myCfg.background = Vector3dT<double>(0.1, 0.2, 0.3);
    // Look from the side and above, so the spheres overlap the ground at curved edges.
    ball.axes = vorn::Axes3d(Vector3dT<double>(1, 0, 0), Vector3dT<double>(0, 0.6, 0.8),
                             Vector3dT<double>(0, -0.8, 0.6));
    std::string out = shoot(S / 2, S / 2, 2, path("lit.ppm"));
    ASSERT_NE(out.find("Wrote 32 x 32 pixel 2-way"), std::string::npos) << out;
    std::string ppm = gltest::fileContents(path("lit.ppm"));

    // The same camera as one plain frame of the window.
    Viewpoint frame = ball.view;
    ASSERT_EQ(frame.wid, S);
    oglStartFrame(frame);
    lit.draw(frame);
    std::vector<unsigned char> rgba(S * S * 4);
    glReadPixels(0, 0, S, S, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

    std::string head = header(S / 2, S / 2);
    ASSERT_EQ(ppm.size(), head.size() + (S / 2) * (S / 2) * 3);
    int wrong = 0, distinct = 0;
    unsigned char firstPx[3] = {0, 0, 0};
    for (int row = 0; row < S / 2; row++)
        for (int ox = 0; ox < S / 2; ox++) {
            int oy = S / 2 - 1 - row;
            for (int ch = 0; ch < 3; ch++) {
                int sum = 0;
                for (int sy = 0; sy < 2; sy++)
                    for (int sx = 0; sx < 2; sx++) sum += rgba[((oy * 2 + sy) * S + ox * 2 + sx) * 4 + ch];
                unsigned char got = ppm[head.size() + (row * (S / 2) + ox) * 3 + ch];
                if (got != sum / 4) wrong++;
                if (row == 0 && ox == 0) firstPx[ch] = got;
                if (got != firstPx[ch]) distinct++;
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(distinct, 300) << "the picture has content";
}

TEST_F(Screenshot, PKeyInA1000By700WindowRenders256TilesOf512) {
    openWindow(1000, 700);
    myScene = &lit;
    myCfg.width = 1000;
    myCfg.height = 700;
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    testing::internal::CaptureStdout();
    ball.handleEvent('P');
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(old), 0);

    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "Rendering 8192 x 8192 (pre-AA) snapshot in pieces of size 512 x 512 \n");
    EXPECT_EQ(countOf(out, "Rendering output section"), 256);
    EXPECT_NE(out.find("starting at (256,0) \n"), std::string::npos);
    EXPECT_NE(out.find("starting at (0,256) \n"), std::string::npos);
    EXPECT_LT(out.find("starting at (3840,0) \n"), out.find("starting at (0,256) \n")) << "rows outer";
    EXPECT_NE(out.find("starting at (3840,3840) \n"), std::string::npos);
    EXPECT_EQ(countOf(out, ",3840) \n"), 16);
    EXPECT_EQ(out.substr(out.rfind("Wrote")),
              "Wrote 4096 x 4096 pixel 2-way antialiased image to 'snapshot.ppm'\n");
    std::string ppm = gltest::fileContents(path("snapshot.ppm"));
    ASSERT_EQ(ppm.size(), 17 + size_t(4096) * 4096 * 3);
    EXPECT_EQ(ppm.substr(0, 17), "P6\n4096 4096\n255\n");
}

TEST_F(Screenshot, UnwritablePathIsReportedAndNothingIsWritten) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.width = myCfg.height = 16;
    std::string file = path("no-such-dir/shot.ppm");
    std::string out = shoot(8, 8, 1, file);
    EXPECT_EQ(out.substr(out.find("Can't")), "Can't create file '" + file + "'!\n");
    EXPECT_EQ(out.find("Wrote"), std::string::npos);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(Screenshot, ImpossibleRequestsAreRefusedInOneLine) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.width = myCfg.height = 16;
    ball.getViewpoint(16, 16);
    struct Case {
        int w, h, aa;
    } cases[] = {{0, 5, 1}, {5, 0, 1}, {-3, 5, 1}, {5, 5, 0}, {5, 5, -2}, {5, 5, 17}, {1 << 30, 5, 4}};
    std::string file = path("refused.ppm");
    for (const Case& c : cases) {
        std::string out = shoot(c.w, c.h, c.aa, file);
        SCOPED_TRACE(out);
        EXPECT_EQ(countOf(out, "\n"), 1);
        EXPECT_EQ(out.rfind("Can't take a ", 0), 0u);
        EXPECT_NE(access(file.c_str(), F_OK), 0);
        EXPECT_EQ(ball.view.wid, 16) << "the camera was not asked for the large image";
    }
    myCtl = nullptr;
    std::string out = shoot(8, 8, 1, file);
    EXPECT_EQ(countOf(out, "\n"), 1);
    EXPECT_EQ(out.rfind("Can't take a snapshot", 0), 0u) << out;
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(Screenshot, WriteErrorIsReportedNotWrote) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.width = myCfg.height = 16;
    std::string out = shoot(64, 64, 1, "/dev/full");
    EXPECT_EQ(out.find("Wrote"), std::string::npos) << out;
    EXPECT_NE(out.find("Can't write file '/dev/full'"), std::string::npos) << out;
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "a device is never removed";
}

TEST_F(Screenshot, FullDiskLeavesNoPartialFile) {
    std::string file = path("cut.ppm");
    EXPECT_EXIT(
        {
            openWindow(16, 16);
            myScene = &pattern;
            myCfg.width = myCfg.height = 16;
            // Files of this process may not grow past 1000 bytes: the image needs 12303.
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit lim;
            lim.rlim_cur = lim.rlim_max = 1000;
            setrlimit(RLIMIT_FSIZE, &lim);
            std::string out = shoot(64, 64, 1, file);
            fprintf(stderr, "exists %d wrote %d cant %d\n", access(file.c_str(), F_OK) == 0,
                    out.find("Wrote") != std::string::npos, out.find("Can't write file") != std::string::npos);
            rmdir(dir.c_str());
            exit(0);
        },
        testing::ExitedWithCode(0), "exists 0 wrote 0 cant 1");
}
