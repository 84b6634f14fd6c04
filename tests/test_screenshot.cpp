// The tiled antialiased screenshot: tiling, box filter, file layout and failures.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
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

// Returns how often the second string occurs in the first. The search resumes one character after
// each hit, so overlapping hits count too: "aa" is found twice in "aaa".
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// A colour per pixel of the large (pre-antialiasing) image, with odd steps so that averages
// must truncate.
struct Pattern {
    // Red depends on the row alone, 255 on even rows and 0 on odd ones, so a block of two rows
    // mixes both extremes.
    static int r(int, int j) { return j % 2 ? 0 : 255; }
    // Green depends on the column alone and wraps at 256: column 6 gives 222, column 7 gives 259 -
    // 256 = 3. A tile shifted sideways therefore changes it.
    static int g(int i, int) { return (i * 37) % 256; }
    // Blue mixes both coordinates with different factors, so exchanging i and j usually shows: (1,
    // 0) gives 11 but (0, 1) gives 53.
    static int b(int i, int j) { return (i * 11 + j * 53) % 256; }
};

// Paints every pixel (i, j) of the large image in the pattern's colour: a quad spanning the
// pixel's cell on the camera's target plane, which each tile's camera sees at its own offset.
class PatternScene : public oglDrawable {
public:
    // Not owned. The view is read through this pointer at draw time, because the screenshot code
    // sets it only after the scene has been constructed.
    oglTrackballController* ctl;
    explicit PatternScene(oglTrackballController* c) : ctl(c) {}
    // The viewpoint passed in is ignored. The quads of the whole large image are issued on every
    // call, and the current projection decides which of them land in the tile being drawn.
    void draw(const Viewpoint&) override {
        const Viewpoint& big = ctl->view;  // the screenshot's W x H camera
        glBegin(GL_QUADS);
        for (int j = 0; j < big.ht; j++)
            for (int i = 0; i < big.wid; i++) {
                glColor3ub(GLubyte(Pattern::r(i, j)), GLubyte(Pattern::g(i, j)), GLubyte(Pattern::b(i, j)));
                // Corners run (0,0), (1,0), (1,1), (0,1) in pixel units: k = 1 and 2 add one step
                // along X, k = 2 and 3 one along Y. R is thus the outer corner of pixel (0, 0),
                // not its centre.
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
        // One normal serves the whole ground quad. It is set again on every draw because the
        // spheres leave another current normal behind.
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-2, -2, 0);
        glVertex3f(2, -2, 0);
        glVertex3f(2, 2, 0);
        glVertex3f(-2, 2, 0);
        glEnd();
        // Each row holds a centre x, y, z followed by a colour r, g, b. With the radius of 0.3
        // used below, the second sphere just touches the ground at z = 0 and the others float
        // above it.
        const float spheres[][6] = {{0, 0, 0.4f, 0.9f, 0.2f, 0.1f}, {0.7f, -0.3f, 0.3f, 0.1f, 0.8f, 0.3f},
                                    {-0.6f, 0.5f, 0.5f, 0.2f, 0.3f, 0.9f}};
        for (const auto& s : spheres) {
            // The matrix is saved and restored around each sphere, otherwise the translations
            // would add up from one to the next.
            glPushMatrix();
            glTranslatef(s[0], s[1], s[2]);
            glColor3f(s[3], s[4], s[5]);
            glutSolidSphere(0.3, 24, 12);
            glPopMatrix();
        }
    }
};

// Puts the harness's global settings, controller and scene into a known state before each test and
// gives it a scratch directory. myScene starts out null, so a test has to choose pattern or lit
// before it shoots.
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
        // mkdtemp replaces the X characters in place, so the template must be a writable array
        // rather than a string literal.
        char tmpl[] = "/tmp/harness-shot-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        // The globals point at members of this fixture, which is destroyed after the test, so they
        // are cleared here.
        myCtl = nullptr;
        myScene = nullptr;
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(system(cmd.c_str()), 0);
    }
    std::string path(const char* name) { return dir + "/" + name; }

    // Runs the screenshot and returns what it printed: oglScreenshot itself, or with tiles of
    // the given size in the given kind of buffer.
    std::string shoot(int w, int h, int aa, const std::string& file, int tileSize = 0, bool pbuffer = true) {
        testing::internal::CaptureStdout();
        // A tile size of 0 selects the public entry point with its own choice of tiles, and
        // pbuffer is then ignored.
        if (tileSize)
            oglScreenshotInTiles(w, h, aa, file.c_str(), tileSize, pbuffer);
        else
            oglScreenshot(w, h, aa, file.c_str());
        // Output still sitting in the C library's buffer has to reach the captured descriptor
        // before the capture is read back.
        fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

// The binary PPM header the tests expect. Its length varies with the digits of the size: 13 bytes
// for 16 x 12, 17 for 4096 x 4096.
std::string header(int w, int h) { return "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"; }

}  // namespace

TEST_F(Screenshot, TilesAreBoxFilteredAndPlacedTopRowFirst) {
    // A window smaller than any tile: the tiles are drawn off-screen, whatever its size.
    openWindow(16, 16);
    myScene = &pattern;
    // Without lighting the vertex colour arrives in the pixel as given, so the pattern can be
    // compared exactly.
    myCfg.lighting = false;
    myCfg.width = myCfg.height = 16;
    // The sections follow from how many whole aa x aa blocks fit in a tile. For tile 32 and aa 3
    // that is 10 output pixels a side, so 25 x 11 needs 3 columns and 2 rows, which makes 6.
    struct Case {
        int tile, w, h, aa, sections;
    } cases[] = {
        {64, 16, 12, 2, 1},   // one tile covers it all, cut by the image's edges
        {64, 20, 9, 1, 1},    // copied without division
        {16, 20, 12, 2, 6},   // last tile column and row partly outside
        {16, 40, 20, 1, 6},   // output tiles as large as the tiles
        {32, 25, 11, 3, 6},   // a factor that is no power of two, nor a divisor of the tile
        {48, 30, 14, 4, 6},   // a tile size between powers of two
        {16, 3, 2, 16, 6},    // the largest factor a tile allows
    };
    for (bool pbuffer : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " aa " + std::to_string(c.aa) + " in tiles of " +
                         std::to_string(c.tile) + (pbuffer ? " (pbuffer)" : " (framebuffer object)"));
            std::string file = path("pattern.ppm");
            std::string out = shoot(c.w, c.h, c.aa, file, c.tile, pbuffer);
            char first[200];
            snprintf(first, sizeof first, "Rendering %d x %d (pre-AA) snapshot in pieces of size %d x %d \n",
                     c.w * c.aa, c.h * c.aa, c.tile, c.tile);
            EXPECT_EQ(out.substr(0, strlen(first)), first);
            EXPECT_EQ(countOf(out, "Rendering output section starting at ("), c.sections);
            char last[200];
            snprintf(last, sizeof last, "Wrote %d x %d pixel %d-way antialiased image to '%s'\n", c.w, c.h,
                     c.aa, file.c_str());
            // Fatal on purpose: with shorter output the unsigned subtraction below would wrap and
            // substr would throw.
            ASSERT_GE(out.size(), strlen(last));
            EXPECT_EQ(out.substr(out.size() - strlen(last)), last);

            std::string ppm = gltest::fileContents(file);
            std::string head = header(c.w, c.h);
            // The exact size is asserted first because the loops below index the file's bytes
            // without further checks.
            ASSERT_EQ(ppm.size(), head.size() + size_t(c.w) * c.h * 3);
            ASSERT_EQ(ppm.substr(0, head.size()), head);
            int wrong = 0;
            for (int row = 0; row < c.h; row++) {
                int oy = c.h - 1 - row;  // the file starts with the top row
                for (int ox = 0; ox < c.w; ox++) {
                    int sum[3] = {0, 0, 0};
                    for (int sy = 0; sy < c.aa; sy++)
                        for (int sx = 0; sx < c.aa; sx++) {
                            // Output pixel (ox, oy) covers the aa x aa block starting at (ox * aa,
                            // oy * aa). With aa 2, ox = 3 averages columns 6 and 7.
                            int i = ox * c.aa + sx, j = oy * c.aa + sy;
                            sum[0] += Pattern::r(i, j);
                            sum[1] += Pattern::g(i, j);
                            sum[2] += Pattern::b(i, j);
                        }
                    const unsigned char* px = (const unsigned char*)&ppm[head.size() + (size_t(row) * c.w + ox) * 3];
                    // The counter is only touched on a mismatch, so it counts every wrong channel
                    // while just the first five are printed.
                    for (int ch = 0; ch < 3; ch++)
                        if (px[ch] != sum[ch] / (c.aa * c.aa) && wrong++ < 5)
                            ADD_FAILURE() << "pixel (" << ox << "," << oy << ") channel " << ch << ": "
                                          << int(px[ch]) << ", want " << sum[ch] / (c.aa * c.aa);
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// The red sum of a block is 510, and 510 / 4 = 127.5 must come out as 127. Rounding to nearest
// would give 128.
TEST_F(Screenshot, AveragesTruncate) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.lighting = false;
    myCfg.width = myCfg.height = 16;
    // Red alternates 255, 0 by row: every 2 x 2 block holds 255, 255, 0, 0.
    std::string out = shoot(4, 4, 2, path("red.ppm"));
    std::string ppm = gltest::fileContents(path("red.ppm"));
    ASSERT_EQ(ppm.size(), header(4, 4).size() + 48);
    // Stepping by 3 after the header visits the red byte of each of the 16 pixels.
    for (int p = 0; p < 16; p++) EXPECT_EQ((unsigned char)ppm[header(4, 4).size() + 3 * p], 127) << p;
}

// A 32 x 32 image at 2-way antialiasing is rendered at 64 x 64, exactly the window's size. The
// camera left by the screenshot can therefore be drawn as an ordinary frame and averaged here as a
// reference.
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
    // The screenshot must have left the controller's view at the large size, or the frame below
    // would show a different picture.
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
                // glReadPixels returns the bottom row first, so oy indexes it directly, while the
                // file position uses the flipped row.
                for (int sy = 0; sy < 2; sy++)
                    for (int sx = 0; sx < 2; sx++) sum += rgba[((oy * 2 + sy) * S + ox * 2 + sx) * 4 + ch];
                unsigned char got = ppm[head.size() + (row * (S / 2) + ox) * 3 + ch];
                if (got != sum / 4) wrong++;
                if (row == 0 && ox == 0) firstPx[ch] = got;
                // Counts channel values that differ from the first pixel's. Two blank pictures
                // would also agree with each other, so the test demands more than 300 of the 3072
                // values to differ.
                if (got != firstPx[ch]) distinct++;
            }
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(distinct, 300) << "the picture has content";
}

TEST_F(Screenshot, PKeyRenders64TilesOf1024AndTheSamePictureWhateverTheWindowSize) {
    myScene = &lit;
    ball.axes = vorn::Axes3d(Vector3dT<double>(1, 0, 0), Vector3dT<double>(0, 0.6, 0.8),
                             Vector3dT<double>(0, -0.8, 0.6));
    // The key writes snapshot.ppm into the current directory, so the test moves into its scratch
    // directory and goes back at the end.
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    std::string first;
    for (auto size : {std::array<int, 2>{1024, 1024}, {1000, 700}, {16, 16}}) {
        SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]));
        openWindow(size[0], size[1]);
        myCfg.width = size[0];
        myCfg.height = size[1];
        testing::internal::CaptureStdout();
        ball.handleEvent('P');
        std::string out = testing::internal::GetCapturedStdout();

        EXPECT_EQ(out.substr(0, out.find('\n') + 1),
                  "Rendering 8192 x 8192 (pre-AA) snapshot in pieces of size 1024 x 1024 \n");
        EXPECT_EQ(countOf(out, "Rendering output section"), 64);
        // Offsets are in output pixels: a 1024 tile at 2-way antialiasing yields 512, so the
        // starts run from 0 to 3584 in 8 steps each way.
        EXPECT_NE(out.find("starting at (512,0) \n"), std::string::npos);
        EXPECT_NE(out.find("starting at (0,512) \n"), std::string::npos);
        EXPECT_LT(out.find("starting at (3584,0) \n"), out.find("starting at (0,512) \n")) << "rows outer";
        EXPECT_NE(out.find("starting at (3584,3584) \n"), std::string::npos);
        // Matches only the second coordinate, so it counts the 8 tiles of the last row.
        EXPECT_EQ(countOf(out, ",3584) \n"), 8);
        EXPECT_EQ(out.substr(out.rfind("Wrote")),
                  "Wrote 4096 x 4096 pixel 2-way antialiased image to 'snapshot.ppm'\n");
        std::string ppm = gltest::fileContents(path("snapshot.ppm"));
        ASSERT_EQ(ppm.size(), 17 + size_t(4096) * 4096 * 3);
        EXPECT_EQ(ppm.substr(0, 17), "P6\n4096 4096\n255\n");
        if (first.empty()) {
            first = ppm;
        } else {
            // Comparing inside EXPECT_TRUE keeps a mismatch from printing two strings of about 50
            // MB each.
            EXPECT_TRUE(ppm == first) << "the picture depends on the window's size";
        }
    }
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(Screenshot, FromASmallWindowIsWhatA1024By1024WindowShows) {
    // One tile of the snapshot, box-filtered, against the same camera drawn as a frame of a
    // 1024 x 1024 window: the snapshot's tiles are drawn as such a window draws. Framebuffer
    // objects (the fallback without pbuffers) may be rasterised slightly differently: a few
    // edge pixels in a hundred are allowed there.
    myScene = &lit;
    myCfg.background = Vector3dT<double>(0.1, 0.2, 0.3);
    ball.axes = vorn::Axes3d(Vector3dT<double>(1, 0, 0), Vector3dT<double>(0, 0.6, 0.8),
                             Vector3dT<double>(0, -0.8, 0.6));
    const int S = 1024, O = S / 2;
    for (bool pbuffer : {true, false}) {
        SCOPED_TRACE(pbuffer ? "pbuffer" : "framebuffer object");
        // Opened anew on each pass, since the previous one ended with the 1024 x 1024 window.
        openWindow(16, 16);
        myCfg.width = myCfg.height = 16;
        std::string out = shoot(O, O, 2, path("lit.ppm"), S, pbuffer);
        ASSERT_NE(out.find("Wrote 512 x 512 pixel 2-way"), std::string::npos) << out;
        std::string ppm = gltest::fileContents(path("lit.ppm"));

        // Copied before the window is replaced, so the reference frame uses the very camera the
        // screenshot used.
        Viewpoint frame = ball.view;
        ASSERT_EQ(frame.wid, S);
        openWindow(S, S);
        myCfg.width = myCfg.height = S;
        oglStartFrame(frame);
        lit.draw(frame);
        std::vector<unsigned char> rgba(size_t(S) * S * 4);
        glReadPixels(0, 0, S, S, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

        std::string head = header(O, O);
        ASSERT_EQ(ppm.size(), head.size() + size_t(O) * O * 3);
        int wrong = 0, edge = 0;
        for (int row = 0; row < O; row++)
            for (int ox = 0; ox < O; ox++) {
                int oy = O - 1 - row;
                bool differs = false;
                for (int ch = 0; ch < 3; ch++) {
                    int sum = 0;
                    for (int sy = 0; sy < 2; sy++)
                        for (int sx = 0; sx < 2; sx++) sum += rgba[((size_t(oy) * 2 + sy) * S + ox * 2 + sx) * 4 + ch];
                    // Gathers the three channels into one flag, so wrong counts pixels, not
                    // channel values.
                    differs |= (unsigned char)ppm[head.size() + (size_t(row) * O + ox) * 3 + ch] != sum / 4;
                }
                wrong += differs;
                // Pixels whose samples are not all alike lie on an edge.
                const unsigned char* s0 = &rgba[(size_t(oy) * 2 * S + ox * 2) * 4];
                // Compares the red, green and blue of the block's first sample with its right and
                // upper neighbours. The diagonal sample is not looked at.
                edge += std::memcmp(s0, s0 + 4, 3) != 0 || std::memcmp(s0, s0 + S * 4, 3) != 0;
            }
        EXPECT_GT(edge, 1000) << "the picture has edges";
        if (pbuffer) {
            EXPECT_EQ(wrong, 0);
        } else {
            // One percent of the 512 x 512 pixels, that is fewer than 2621 differing ones.
            EXPECT_LT(wrong, O * O / 100);
        }
    }
}

TEST_F(Screenshot, UnwritablePathIsReportedAndNothingIsWritten) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.width = myCfg.height = 16;
    std::string file = path("no-such-dir/shot.ppm");
    std::string out = shoot(8, 8, 1, file);
    // The message must also be the last thing printed, as the comparison runs to the end of the
    // output.
    EXPECT_EQ(out.substr(out.find("Can't")), "Can't create file '" + file + "'!\n");
    EXPECT_EQ(out.find("Wrote"), std::string::npos);
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

TEST_F(Screenshot, ImpossibleRequestsAreRefusedInOneLine) {
    openWindow(16, 16);
    myScene = &pattern;
    myCfg.width = myCfg.height = 16;
    // Gives the view a known width of 16, which the loop uses to detect whether a refused request
    // still changed the camera.
    ball.getViewpoint(16, 16);
    // Besides zero and negative values, 1025 samples exceed a 1024 tile, and (1 << 30) * 4 = 2^32
    // does not fit a 32-bit int.
    struct Case {
        int w, h, aa;
    } cases[] = {{0, 5, 1}, {5, 0, 1}, {-3, 5, 1}, {5, 5, 0}, {5, 5, -2}, {5, 5, 1025}, {1 << 30, 5, 4}};
    std::string file = path("refused.ppm");
    for (const Case& c : cases) {
        std::string out = shoot(c.w, c.h, c.aa, file);
        SCOPED_TRACE(out);
        EXPECT_EQ(countOf(out, "\n"), 1);
        // rfind with position 0 can only match at the start, so this is a prefix test.
        EXPECT_EQ(out.rfind("Can't take a ", 0), 0u);
        EXPECT_NE(access(file.c_str(), F_OK), 0);
        EXPECT_EQ(ball.view.wid, 16) << "the camera was not asked for the large image";
    }
    // With no controller there is no camera to ask, and even a valid size must be refused.
    myCtl = nullptr;
    std::string out = shoot(8, 8, 1, file);
    EXPECT_EQ(countOf(out, "\n"), 1);
    EXPECT_EQ(out.rfind("Can't take a snapshot", 0), 0u) << out;
    EXPECT_NE(access(file.c_str(), F_OK), 0);
}

// On Linux /dev/full opens normally but fails writes for lack of space, so the error appears only
// after the file was opened.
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
    // Runs in a child process, because the file size limit and the ignored signal would otherwise
    // stay in force for later tests. With SIGXFSZ ignored, an oversized write returns an error
    // instead of killing the process. The child reports through stderr, which is matched against
    // the pattern at the end.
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
