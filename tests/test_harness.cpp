// The harness's set-up, input callbacks, trackball and frame set-up.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/internal.h"
#include "tests/gl_fixture.h"

using vorn::Vector3dT;
using vorn::Viewpoint;

namespace {

// Every harness global back to its start value; no joystick is consulted.
void resetHarness() {
    myCfg = oglOptions();
    myCtl = nullptr;
    myScene = nullptr;
    avgTime = 0;
    oglLastFrameTime = 0;
    oglMouseX = oglMouseY = oglMouseButtons = 0;
    memset(oglToggles, 0, sizeof oglToggles);
    oglAsyncRepaintRequest = 0;
    joy_fd = -1;
}

// Records every event as one line.
class Recorder : public oglController {
public:
    std::vector<std::string> calls;
    Viewpoint vp;

    void log(const char* fmt, int a, int b, int c = 0) {
        char line[80];
        snprintf(line, sizeof line, fmt, a, b, c);
        calls.push_back(line);
    }
    void reshape(int w, int h) override { log("reshape %d %d", w, h); }
    void mouseHover(int x, int y) override { log("hover %d %d", x, y); }
    void mouseDown(int b, int x, int y) override { log("down %d %d %d", b, x, y); }
    void mouseDrag(int m, int x, int y) override { log("drag %d %d %d", m, x, y); }
    void mouseUp(int b, int x, int y) override { log("up %d %d %d", b, x, y); }
    void handleEvent(int key) override { log("key %d", key, 0); }
    Viewpoint& getViewpoint(int w, int h) override {
        vp = Viewpoint(Vector3dT<double>(0, 0, 3), Vector3dT<double>(0, 0, 0), Vector3dT<double>(0, 1, 0));
        vp.discretize(w, h, 60);
        return vp;
    }
};

class HarnessTest : public GLTest {
protected:
    void SetUp() override { resetHarness(); }
    void TearDown() override { resetHarness(); }
};

// Pixel position of a world point for a viewpoint.
Vector3dT<double> toPixel(const Viewpoint& vp, const Vector3dT<double>& p) {
    vorn::Vector4dT<double> h = vp.M * vorn::Vector4dT<double>(p, 1.0);
    return Vector3dT<double>(h.x / h.w, h.y / h.w, h.w);
}

double angleBetween(const Vector3dT<double>& a, const Vector3dT<double>& b) {
    return std::acos(std::min(1.0, dot(a, b) / (a.mag() * b.mag())));
}

}  // namespace

// ---------------------------------------------------------------- set-up (own processes)

// Opens the window in this (child) process and reports what it got on stderr.
[[noreturn]] static void setupAndReport(const oglOptions& options) {
    gltest::holdDisplay();
    oglSetup(options, nullptr, nullptr);
    glutDisplayFunc([] {});
    for (int i = 0; i < 100; i++) glutMainLoopEvent();
    GLint depth = 0, stencil = 0, samples = 0;
    GLboolean dbl = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    glGetIntegerv(GL_STENCIL_BITS, &stencil);
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    glGetBooleanv(GL_DOUBLEBUFFER, &dbl);
    // The title is read from this window itself: other test processes open and close windows
    // on the same display all the time, some with the same title.
    fprintf(stderr, "size %dx%d depth %d stencil %d double %d samples %d titled %d game %dx%d:%d\n",
            glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT), depth > 0, stencil > 0, dbl,
            samples, gltest::windowTitle() == options.title, glutGameModeGet(GLUT_GAME_MODE_WIDTH),
            glutGameModeGet(GLUT_GAME_MODE_HEIGHT), glutGameModeGet(GLUT_GAME_MODE_PIXEL_DEPTH));
    fprintf(stderr, "config %dx%d window %d\n", myCfg.width, myCfg.height, oglGetMainWindow());
    exit(0);
}

TEST(HarnessSetup, DefaultOptionsOpenADoubleBufferedMultisampledWindowWithDepth) {
    unsetenv("GLUT_GAME_MODE");
    EXPECT_EXIT(setupAndReport(oglOptions()), testing::ExitedWithCode(0),
                "size 1000x700 depth 1 stencil 0 double 1 samples 1 titled 1 .*\n"
                "config 1000x700 window [1-9]");
}

TEST(HarnessSetup, StencilOptionAddsAStencilBufferAndTitleIsKept) {
    unsetenv("GLUT_GAME_MODE");
    oglOptions o;
    o.title = "Stencil Window";
    o.stencilBuffer = true;
    o.depthBuffer = false;
    o.width = 320;
    o.height = 240;
    EXPECT_EXIT(setupAndReport(o), testing::ExitedWithCode(0),
                "size 320x240 depth [01] stencil 1 double 1 samples 1 titled 1 ");
}

TEST(HarnessSetup, GameModeIsRequestedWithTheEnvironmentsText) {
    setenv("GLUT_GAME_MODE", "640x480:16", 1);
    EXPECT_EXIT(setupAndReport(oglOptions()), testing::ExitedWithCode(0), "game 640x480:16\n");
}

TEST(HarnessSetup, GameModeStringComesFromTheVariableElseFromTheOptions) {
    oglOptions o;
    char buf[64];
    EXPECT_STREQ(oglGameModeString(o, nullptr, buf, sizeof buf), "1000x700:32");
    o.width = 1280;
    o.height = 1024;
    EXPECT_STREQ(oglGameModeString(o, nullptr, buf, sizeof buf), "1280x1024:32");
    EXPECT_STREQ(oglGameModeString(o, "640x480:16", buf, sizeof buf), "640x480:16");
}

TEST(HarnessSetup, MainWindowQueryWarnsBeforeTheWindowExists) {
    main_window = 0;
    testing::internal::CaptureStdout();
    int id = oglGetMainWindow();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(id, 0);
    EXPECT_EQ(out, "WARNING: Calling oglGetMainWindow before main window created!\n");
    main_window = 7;
    testing::internal::CaptureStdout();
    EXPECT_EQ(oglGetMainWindow(), 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    main_window = 0;
}

// ---------------------------------------------------------------- input callbacks

TEST_F(HarnessTest, MouseYIsFlippedToABottomUpOrigin) {
    Recorder rec;
    myCtl = &rec;
    myCfg.height = 700;
    ogl_main_mouseFn(0, GLUT_DOWN, 10, 0);     // top pixel row
    ogl_main_mouseFn(0, GLUT_UP, 20, 699);     // bottom pixel row
    ogl_main_motionFn(30, 350);
    std::vector<std::string> want = {"down 0 10 700", "drag 1 20 1", "up 0 20 1", "hover 30 350"};
    EXPECT_EQ(rec.calls, want);
    EXPECT_EQ(oglMouseX, 30);
    EXPECT_EQ(oglMouseY, 350);
}

TEST_F(HarnessTest, ReleaseCompletesTheDragWithTheButtonStillInTheMask) {
    Recorder rec;
    myCtl = &rec;
    myCfg.height = 100;
    ogl_main_mouseFn(0, GLUT_DOWN, 5, 95);
    ogl_main_motionFn(6, 94);
    ogl_main_mouseFn(2, GLUT_DOWN, 7, 93);
    ogl_main_motionFn(8, 92);
    ogl_main_mouseFn(0, GLUT_UP, 9, 91);
    EXPECT_EQ(oglMouseButtons, 4);
    ogl_main_mouseFn(2, GLUT_UP, 10, 90);
    std::vector<std::string> want = {"down 0 5 5", "drag 1 6 6",  "down 2 7 7",  "drag 5 8 8",
                                     "drag 5 9 9", "up 0 9 9",    "drag 4 10 10", "up 2 10 10"};
    EXPECT_EQ(rec.calls, want);
    EXPECT_EQ(oglMouseButtons, 0);
}

TEST_F(HarnessTest, EveryKeyPressTogglesItsFlagAndReachesTheController) {
    Recorder rec;
    myCtl = &rec;
    struct Case {
        unsigned char key;
        int presses;
        bool on;
    } cases[] = {{'a', 1, true}, {'b', 2, false}, {'D', 3, true}, {200, 1, true}};
    for (const Case& c : cases)
        for (int i = 0; i < c.presses; i++) ogl_main_keyboard(c.key, 0, 0);
    for (const Case& c : cases) EXPECT_EQ(oglKey(char(c.key), ""), c.on) << "key " << int(c.key);
    EXPECT_FALSE(oglKey('d', "")) << "flags are per character code";
    EXPECT_EQ(rec.calls.size(), 7u);
    EXPECT_EQ(rec.calls.back(), "key 200");
}

TEST_F(HarnessTest, ReshapeFollowsTheWindowSizeAndTellsTheController) {
    Recorder rec;
    myCtl = &rec;
    ogl_main_reshape(640, 480);
    EXPECT_EQ(myCfg.width, 640);
    EXPECT_EQ(myCfg.height, 480);
    ASSERT_EQ(rec.calls.size(), 1u);
    EXPECT_EQ(rec.calls[0], "reshape 640 480");
}

static int displays = 0;

TEST_F(HarnessTest, IdlePostsRedisplaysOnlyAsTheRepaintRequestAsks) {
    openWindow(64, 64);  // shown, drawn once, and redrawn only when asked from now on
    glutDisplayFunc([] { displays++; });
    struct Case {
        int request, displays, after;
    } cases[] = {{0, 0, 0}, {1, 1, 0}, {-1, 5, -1}, {2, 5, 2}};
    for (const Case& c : cases) {
        oglAsyncRepaintRequest = c.request;
        displays = 0;
        for (int i = 0; i < 5; i++) {
            ogl_main_idleFn();
            glutMainLoopEvent();
        }
        EXPECT_EQ(displays, c.displays) << "request " << c.request;
        EXPECT_EQ(oglAsyncRepaintRequest.load(), c.after) << "request " << c.request;
    }
}

// A scene that announces its deletion.
class ByeScene : public oglDrawable {
public:
    ~ByeScene() override { fprintf(stderr, "scene deleted\n"); }
    void draw(const Viewpoint&) override {}
};

TEST_F(HarnessTest, QuitKeysDeleteTheSceneAndExitCleanly) {
    for (int key : {int('q'), int('Q'), 27}) {
        EXPECT_EXIT(
            {
                openWindow(64, 64);
                static oglTrackballController ctl(3, 60, Vector3dT<double>(0, 0, 0));
                myCtl = &ctl;
                myScene = new ByeScene;
                ogl_main_keyboard((unsigned char)key, 0, 0);
                fprintf(stderr, "still running\n");
            },
            testing::ExitedWithCode(0), "^scene deleted\n$")
            << "key " << key;
    }
}

// ---------------------------------------------------------------- trackball

class TrackballTest : public HarnessTest {
protected:
    oglTrackballController ball{3.0, 60.0, Vector3dT<double>(0, 0, 0)};
    void SetUp() override {
        HarnessTest::SetUp();
        openWindow(64, 64);  // drags ask GLUT for a redisplay
        myCtl = &ball;
    }
    void drag(int button, int x0, int y0, int x1, int y1) {
        ball.mouseDown(button, x0, y0);
        ball.mouseDrag(1 << button, x1, y1);
        ball.mouseUp(button, x1, y1);
    }
};

TEST_F(TrackballTest, NewTrackballLooksDownAtItsCentre) {
    Viewpoint& vp = ball.getViewpoint(400, 300);
    EXPECT_NEAR(vp.E.x, 0, 1e-12);
    EXPECT_NEAR(vp.E.y, 0, 1e-12);
    EXPECT_NEAR(vp.E.z, 3, 1e-12);
    Vector3dT<double> c = toPixel(vp, ball.center);
    EXPECT_NEAR(c.x, 200, 1e-9);
    EXPECT_NEAR(c.y, 150, 1e-9);
    // Screen right is world +x, screen up world +y.
    EXPECT_GT(toPixel(vp, Vector3dT<double>(1, 0, 0)).x, 200);
    EXPECT_GT(toPixel(vp, Vector3dT<double>(0, 1, 0)).y, 150);
    EXPECT_EQ(ball.dragMode, 0);
}

TEST_F(TrackballTest, PressPositionChoosesTiltTwistOrZoom) {
    struct Case {
        int w, h, button, x, y, mode;
    } cases[] = {
        {400, 300, 0, 200, 150, 1},  // centre: tilt
        {400, 300, 0, 375, 150, 1},  // exactly on the circle (radius 175): still tilt
        {400, 300, 0, 376, 150, 3},  // just outside: twist
        {400, 300, 0, 395, 295, 3},  // corner: twist
        {400, 300, 2, 200, 150, 2},  // right button: zoom
        {400, 300, 1, 395, 295, 2},  // middle button: zoom
        {-1, -1, 0, 0, 0, 3},        // before the first frame every left press twists
        {-1, -1, 0, -1, -1, 3},
    };
    for (const Case& c : cases) {
        if (c.w > 0)
            ball.getViewpoint(c.w, c.h);
        else
            ball.view = Viewpoint();
        ball.mouseDown(c.button, c.x, c.y);
        EXPECT_EQ(ball.dragMode, c.mode) << c.button << " at " << c.x << "," << c.y;
        EXPECT_EQ(ball.lastX, c.x);
        EXPECT_EQ(ball.lastY, c.y);
    }
}

TEST_F(TrackballTest, TiltDragTurnsTheSceneWithTheMouse) {
    for (bool slow : {false, true}) {
        ball.axes = vorn::Axes3d();
        oglToggles['`'] = slow;
        ball.getViewpoint(400, 300);
        drag(0, 200, 150, 300, 150);  // 100 pixels to the right
        double gain = slow ? 0.02 : 0.2;
        Vector3dT<double> wantX = Vector3dT<double>(1, 0, gain).dir();
        EXPECT_NEAR(ball.axes.x.x, wantX.x, 1e-12) << "slow " << slow;
        EXPECT_NEAR(ball.axes.x.z, wantX.z, 1e-12) << "slow " << slow;
        EXPECT_NEAR(angleBetween(ball.axes.x, Vector3dT<double>(1, 0, 0)), std::atan(gain), 1e-12);
        // The frame stays orthonormal and right-handed.
        EXPECT_NEAR(ball.axes.y.mag(), 1, 1e-12);
        EXPECT_NEAR(dot(ball.axes.x, ball.axes.y), 0, 1e-12);
        EXPECT_NEAR(dot(cross(ball.axes.x, ball.axes.y), ball.axes.z), 1, 1e-12);
        // The eye went to the left, so a point left of the centre moves toward the image's
        // right edge: the scene turns with the mouse.
        Viewpoint& vp = ball.getViewpoint(400, 300);
        EXPECT_NEAR(vp.E.x, -3 * std::sin(std::atan(gain)), 1e-12);
        EXPECT_NEAR(toPixel(vp, ball.center).x, 200, 1e-9);

        // 100 pixels down (y grows upward): the y-axis dips away from the z-axis by the same
        // angle, and the eye rises above the centre, so the scene again turns with the mouse.
        ball.axes = vorn::Axes3d();
        ball.getViewpoint(400, 300);
        drag(0, 200, 150, 200, 50);
        Vector3dT<double> wantY = Vector3dT<double>(0, 1, -gain).dir();
        EXPECT_NEAR(ball.axes.y.y, wantY.y, 1e-12) << "slow " << slow;
        EXPECT_NEAR(ball.axes.y.z, wantY.z, 1e-12) << "slow " << slow;
        EXPECT_NEAR(angleBetween(ball.axes.y, Vector3dT<double>(0, 1, 0)), std::atan(gain), 1e-12);
        EXPECT_NEAR(ball.axes.x.x, 1, 1e-12) << "a vertical drag leaves the x-axis";
        EXPECT_NEAR(dot(ball.axes.x, ball.axes.y), 0, 1e-12);
        EXPECT_NEAR(dot(cross(ball.axes.x, ball.axes.y), ball.axes.z), 1, 1e-12);
        Viewpoint& up = ball.getViewpoint(400, 300);
        EXPECT_NEAR(up.E.y, 3 * std::sin(std::atan(gain)), 1e-12);
        EXPECT_NEAR(up.E.x, 0, 1e-12);
        EXPECT_NEAR(toPixel(up, ball.center).y, 150, 1e-9);
    }
}

TEST_F(TrackballTest, TwistNearACornerTurnsThePictureWithTheMouse) {
    for (bool slow : {false, true}) {
        ball.axes = vorn::Axes3d();
        oglToggles['`'] = slow;
        ball.getViewpoint(400, 300);
        // From the right edge's middle, 2 pixels up: anticlockwise about the window centre.
        drag(0, 390, 150, 390, 152);
        ASSERT_EQ(ball.dragMode, 3);
        double swept = std::atan2(2.0, 190.0);
        double turn = std::atan2(ball.axes.x.y, ball.axes.x.x);
        EXPECT_NEAR(turn, -swept, 1e-4) << "the frame turns clockwise; slow " << slow;
        EXPECT_NEAR(ball.axes.z.z, 1, 1e-12) << "about the view axis";
        // A world point right of the centre is carried anticlockwise on screen, like the mouse.
        Viewpoint& vp = ball.getViewpoint(400, 300);
        Vector3dT<double> p = toPixel(vp, Vector3dT<double>(1, 0, 0));
        EXPECT_NEAR(std::atan2(p.y - 150, p.x - 200), swept, 1e-4);
    }
}

TEST_F(TrackballTest, TwistThroughTheExactCentreLeavesTheFrameFinite) {
    ball.getViewpoint(400, 300);
    ball.mouseDown(0, 395, 295);
    ball.mouseDrag(1, 200, 150);
    ball.mouseDrag(1, 201, 150);
    for (double v : {ball.axes.x.x, ball.axes.x.y, ball.axes.y.x, ball.axes.y.y, ball.axes.z.z})
        EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(dot(ball.axes.x, ball.axes.y), 0, 1e-12);
}

TEST_F(TrackballTest, ZoomDragScalesTheDistance) {
    struct Case {
        int button;
        bool slow;
        int dy;
        double factor;
    } cases[] = {{2, false, 50, 1.1}, {1, false, 50, 1.1}, {2, false, -50, 0.9}, {2, true, 50, 1.01}};
    for (const Case& c : cases) {
        ball.dist = 3;
        oglToggles['`'] = c.slow;
        ball.getViewpoint(400, 300);
        drag(c.button, 100, 100, 100, 100 + c.dy);
        EXPECT_NEAR(ball.dist, 3 * c.factor, 1e-12) << "button " << c.button << " dy " << c.dy;
        Viewpoint& vp = ball.getViewpoint(400, 300);
        EXPECT_NEAR(vp.E.z, 3 * c.factor, 1e-12);
    }
}

TEST_F(TrackballTest, ToggledZoomKeysChangeTheDistancePerSecondOfFrameTime) {
    struct Case {
        std::vector<char> keys;
        double factor;
    } cases[] = {
        {{}, 1.0},
        {{'+'}, std::pow(2.0, -0.5)},   // k = -1 per second, 0.5 s of frame time
        {{'='}, std::pow(2.0, -0.5)},
        {{'-'}, std::pow(2.0, 0.5)},
        {{'_'}, std::pow(2.0, 0.5)},
        {{'+', '-'}, std::pow(2.0, 0.5)},  // zoom out wins
    };
    for (const Case& c : cases) {
        memset(oglToggles, 0, sizeof oglToggles);
        for (char k : c.keys) oglToggles[(unsigned char)k] = 1;
        ball.dist = 3;
        oglLastFrameTime = 0.5;
        ball.getViewpoint(400, 300);
        EXPECT_NEAR(ball.dist, 3 * c.factor, 1e-12) << c.keys.size() << " keys";
    }
}

TEST_F(TrackballTest, ZoomDragsKeepTheDistanceWithinItsBoundsAndTheCentreInView) {
    // Bounds for a start at 3: 0.03 and 300. Each step is one drag of one motion event, as a
    // fast pointer gives it; the steps run in order, from where the last one left the camera.
    struct Step {
        int dy, times;
        double dist;
    } steps[] = {
        {-500, 1, 0.03},       // factor 0: to the near bound, not to the centre itself
        {-2000, 1, 0.03},      // factor below zero: the eye stays on its side of the centre
        {500, 1, 0.06},        // and the way back works from there
        {500, 3, 0.48},
        {500, 20, 300},        // out to the far bound
        {-250, 1, 150},        // and back in
    };
    ball.getViewpoint(400, 300);
    for (const Step& st : steps) {
        for (int i = 0; i < st.times; i++) drag(2, 100, 500, 100, 500 + st.dy);
        SCOPED_TRACE("dy " + std::to_string(st.dy) + " x" + std::to_string(st.times));
        EXPECT_NEAR(ball.dist, st.dist, 1e-9 * st.dist);
        // The centre is still straight ahead, in front of the eye and inside the depth range.
        Viewpoint& vp = ball.getViewpoint(400, 300);
        Vector3dT<double> c = toPixel(vp, ball.center);
        EXPECT_NEAR(c.x, 200, 1e-6);
        EXPECT_NEAR(c.y, 150, 1e-6);
        double n, f;
        ball.getZRange(n, f);
        EXPECT_GT(c.z, n);
        EXPECT_LT(c.z, f);
    }
    // Values from anywhere end within the bounds.
    struct Case {
        double d, want;
    } cases[] = {{0, 0.03}, {-1, 0.03}, {NAN, 0.03}, {1e300, 300}, {INFINITY, 300}, {2.5, 2.5}};
    for (const Case& c : cases) EXPECT_EQ(ball.boundedDist(c.d), c.want) << c.d;
}

static oglTrackballController* framed;  // the camera the display callback below asks

TEST_F(TrackballTest, ToggledZoomGoesOnFrameAfterFrameUntilToggledOffOrAtItsBound) {
    framed = &ball;
    glutDisplayFunc([] {
        displays++;
        framed->getViewpoint(64, 64);
    });
    struct Case {
        char key;
        double bound;
    } cases[] = {{'+', 0.03}, {'-', 300}, {'=', 0.03}, {'_', 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        memset(oglToggles, 0, sizeof oglToggles);
        ball.dist = 3;
        oglLastFrameTime = 0.1;
        ogl_main_keyboard(c.key, 0, 0);  // on; the key's own redisplay starts it
        // No further input: every frame asks for the next, and each moves the camera.
        displays = 0;
        int moved = 0;
        for (int i = 0; i < 10; i++) {
            double before = ball.dist;
            glutMainLoopEvent();
            moved += ball.dist != before;
        }
        EXPECT_EQ(displays, 10);
        EXPECT_EQ(moved, 10);
        // Toggled off, the key's own frame is the last.
        ogl_main_keyboard(c.key, 0, 0);
        double stopped = ball.dist;
        displays = 0;
        for (int i = 0; i < 5; i++) glutMainLoopEvent();
        EXPECT_EQ(displays, 1);
        EXPECT_EQ(ball.dist, stopped);
        // On again from 3, it runs to its bound, a factor 100 away, in frames of 0.1 s that each
        // change the distance by 2^0.1: the 67th reaches it, and asks for no more.
        ball.dist = 3;
        ogl_main_keyboard(c.key, 0, 0);
        displays = 0;
        for (int i = 0; i < 200; i++) glutMainLoopEvent();
        EXPECT_DOUBLE_EQ(ball.dist, c.bound);
        EXPECT_EQ(displays, 67);
        ogl_main_keyboard(c.key, 0, 0);
        glutMainLoopEvent();
    }
    glutDisplayFunc([] {});
}

TEST_F(TrackballTest, DepthRangeFollowsTheDistanceAndTheOptionsRatio) {
    double n, f;
    ball.getZRange(n, f);
    EXPECT_DOUBLE_EQ(n, 0.03);
    EXPECT_DOUBLE_EQ(f, 300);
    Recorder plain;
    plain.oglController::getZRange(n, f);
    EXPECT_DOUBLE_EQ(n, 0.01);
    EXPECT_DOUBLE_EQ(f, 100);
    myCfg.depthRatio = 10;
    ball.dist = 6;
    ball.getZRange(n, f);
    EXPECT_DOUBLE_EQ(n, 0.6);
    EXPECT_DOUBLE_EQ(f, 60);
}

TEST_F(TrackballTest, LowerCasePTakesNoScreenshot) {
    char dir[] = "/tmp/harness-p-XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    char old[4096];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir), 0);
    testing::internal::CaptureStdout();
    ball.handleEvent('p');
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(access("snapshot.ppm", F_OK), 0);
    EXPECT_EQ(out, "");
    ASSERT_EQ(chdir(old), 0);
    rmdir(dir);
}

// ---------------------------------------------------------------- frame set-up and display

namespace {

// A patch of window pixels [x0, x1) x [y0, y1) at pixel-space depth z, one normal, a colour at its
// left and one at its right edge.
void patch(int x0, int y0, int x1, int y1, double z, const Vector3dT<double>& n, const std::array<float, 4>& left,
           const std::array<float, 4>& right) {
    glNormal3d(n.x, n.y, n.z);
    glBegin(GL_QUADS);
    glColor4fv(left.data()), glTexCoord2f(0, 0), glVertex3d(x0, y0, z);
    glColor4fv(right.data()), glTexCoord2f(1, 0), glVertex3d(x1, y0, z);
    glColor4fv(right.data()), glTexCoord2f(1, 1), glVertex3d(x1, y1, z);
    glColor4fv(left.data()), glTexCoord2f(0, 1), glVertex3d(x0, y1, z);
    glEnd();
}
void patch(int x0, int y0, int x1, int y1, double z, const Vector3dT<double>& n, const std::array<float, 4>& c) {
    patch(x0, y0, x1, y1, z, n, c, c);
}

}  // namespace

TEST_F(HarnessTest, FrameStateLightsFromAboveAndBelowAndSetsTheTestsFromTheOptions) {
    openWindow(64, 64);
    // What the two lights make of colour c on a surface facing up (toward the key light, +z, the
    // viewer's side here) or down (toward the fill light): OpenGL's scene ambient 0.2, each light's
    // ambient share of its colour, and the diffuse share of the light it faces; no highlight.
    auto lit = [](const std::array<float, 4>& c, bool up, int ch) {
        const double key[3] = {1, 1, 0.7}, fill[3] = {0.05, 0.1, 0.2};
        double light = 0.2 + 0.1 * key[ch] + 0.4 * fill[ch] + (up ? 0.8 * key[ch] : 0.3 * fill[ch]);
        return 255 * std::min(1.0, c[ch] * light);
    };
    const std::array<float, 4> warm = {0.5f, 0.4f, 0.6f, 1}, red = {1, 0, 0, 1}, green = {0, 1, 0, 1},
                               blue = {0, 0, 1, 1}, black = {0, 0, 0, 1}, white = {1, 1, 1, 1},
                               halfWhite = {1, 1, 1, 0.5f}, faintWhite = {1, 1, 1, 0.009f}, orange = {1, 0.5f, 0.25f, 1};
    const Vector3dT<double> up(0, 0, 3), down(0, 0, -1);  // up is not unit length
    GLuint grey = 0;
    glGenTextures(1, &grey);
    glBindTexture(GL_TEXTURE_2D, grey);
    const unsigned char greyTexel[3] = {128, 128, 128};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, greyTexel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    struct Case {
        bool lighting, depth, blending;
    } cases[] = {{true, true, true}, {false, false, false}, {true, false, true}, {false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lighting " << c.lighting << " depth " << c.depth << " blending " << c.blending);
        // Start from the opposite of what the set-up sets, to see what is set and what is left.
        glEnable(GL_LIGHTING);
        glDisable(GL_NORMALIZE);
        glDisable(GL_LIGHT0);
        glDisable(GL_COLOR_MATERIAL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_ALPHA_TEST);
        glDepthFunc(GL_LESS);
        glShadeModel(GL_FLAT);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        myCfg.lighting = c.lighting;
        myCfg.depthBuffer = c.depth;
        myCfg.blending = c.blending;
        gltest::pixelSpace(64, 64);
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        oglSetFrameState();
        auto shade = [&](const std::array<float, 4>& col, bool facesUp, int ch) {
            return c.lighting ? lit(col, facesUp, ch) : 255.0 * col[ch];
        };
        auto expectPatch = [&](int x, int y, std::array<double, 3> want, const char* what) {
            SCOPED_TRACE(what);
            EXPECT_RGB_NEAR(gltest::pixel(x, y), want[0], want[1], want[2], 2);
        };

        patch(0, 0, 8, 8, 0, up, warm);        // lit from above, the normal made unit length
        patch(8, 0, 16, 8, 0, down, warm);     // lit from below
        patch(16, 0, 24, 8, 0, up, red);       // depth: the same depth again is drawn (LEQUAL),
        patch(16, 0, 24, 8, 0, up, green);
        patch(16, 0, 24, 8, -0.5, up, blue);   // a farther one only without the test
        patch(24, 0, 32, 8, 0, up, halfWhite);    // blended half over the black
        glDisable(GL_BLEND);
        patch(32, 0, 40, 8, 0, up, faintWhite);   // almost transparent: dropped by the alpha test
        glEnable(GL_BLEND);
        patch(0, 16, 16, 24, 0, up, black, white);  // colours blended across
        glEnable(GL_TEXTURE_2D);
        patch(40, 0, 48, 8, 0, up, orange);    // the texture's grey times the colour
        glDisable(GL_TEXTURE_2D);

        expectPatch(4, 4, {shade(warm, true, 0), shade(warm, true, 1), shade(warm, true, 2)}, "lit from above");
        expectPatch(12, 4, {shade(warm, false, 0), shade(warm, false, 1), shade(warm, false, 2)}, "lit from below");
        if (c.depth)
            expectPatch(20, 4, {0, shade(green, true, 1), 0}, "depth test, less or equal");
        else
            expectPatch(20, 4, {0, 0, shade(blue, true, 2)}, "no depth test");
        expectPatch(28, 4, {shade(white, true, 0) / 2, shade(white, true, 1) / 2, shade(white, true, 2) / 2},
                    "blended by its alpha (the blending stays on either way)");
        if (c.blending)
            expectPatch(36, 4, {0, 0, 0}, "alpha test");
        else
            expectPatch(36, 4, {shade(white, true, 0), shade(white, true, 1), shade(white, true, 2)}, "no alpha test");
        // Pixel 8's centre is 8.5 / 16 of the way from black to white.
        expectPatch(8, 20, {shade(white, true, 0) * 8.5 / 16, shade(white, true, 1) * 8.5 / 16, shade(white, true, 2) * 8.5 / 16},
                    "smooth shading");
        expectPatch(44, 4, {shade(orange, true, 0) * 128 / 255, shade(orange, true, 1) * 128 / 255,
                            shade(orange, true, 2) * 128 / 255}, "texture modulates");
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
    }
    glDeleteTextures(1, &grey);
}

TEST_F(HarnessTest, StartFrameClearsOnlyTheBuffersTheOptionsName) {
    openWindow(32, 32);
    Recorder rec;
    Viewpoint& vp = rec.getViewpoint(32, 32);
    struct Case {
        bool clear, depth, stencil;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false},
                 {false, false, true},  {true, true, true}};
    for (const Case& c : cases) {
        glClearColor(0, 1, 0, 1);
        glClearDepth(0.25);
        glClearStencil(7);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glClearDepth(1.0);
        glClearStencil(0);
        myCfg.clear = c.clear;
        myCfg.depthBuffer = c.depth;
        myCfg.stencilBuffer = c.stencil;
        myCfg.background = Vector3dT<double>(1, 0, 0.4);
        oglStartFrame(vp);
        GLfloat depth;
        GLubyte stencil;
        glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
        if (c.clear)
            EXPECT_RGB_NEAR(gltest::pixel(5, 5), 255, 0, 102, 1);
        else
            EXPECT_RGB_NEAR(gltest::pixel(5, 5), 0, 255, 0, 0);
        EXPECT_NEAR(depth, c.depth ? 1.0 : 0.25, 1e-3);
        EXPECT_EQ(stencil, c.stencil ? 0 : 7);
    }
}

// Depth in [-1, 1] of a point d in front of the eye under the current projection matrix.
static double ndcDepthAt(const Viewpoint& vp, double d) {
    GLdouble m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    Vector3dT<double> p = vp.E - d * vp.Z;
    double z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    double w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
    return z / w;
}

TEST_F(HarnessTest, DepthRangeIsTheControllersOrTheDefaultWithoutOne) {
    openWindow(32, 32);
    oglTrackballController ball(3.0, 60.0, Vector3dT<double>(0, 0, 0));
    Viewpoint vp = ball.getViewpoint(32, 32);
    struct Case {
        oglController* ctl;
        double n, f;
    } cases[] = {{nullptr, 0.001, 100000.0}, {&ball, 0.03, 300.0}};
    for (const Case& c : cases) {
        myCtl = c.ctl;
        oglSetViewpoint(vp);
        // GL keeps the matrix in single precision.
        EXPECT_NEAR(ndcDepthAt(vp, c.n), -1, 1e-3);
        EXPECT_NEAR(ndcDepthAt(vp, 2 * c.n), 0, 1e-3);
        EXPECT_NEAR(ndcDepthAt(vp, c.f), 1, 1e-3);
        GLint mode, view[4];
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        glGetIntegerv(GL_VIEWPORT, view);
        EXPECT_EQ(mode, GL_MODELVIEW);
        EXPECT_EQ(view[2], 32);
        EXPECT_EQ(view[3], 32);
    }
}

TEST(HarnessFrameTime, SmoothingFollowsSlowFramesAndAveragesFastOnes) {
    struct Case {
        double avg, dt, wantAvg, wantLast;
    } cases[] = {
        {0, 0.25, 0.98 * 0.25, 0.1},                 // capped last frame; first from dt alone
        {0.01, 0.01, 0.01, 0.01},                    // 10 ms: weight 0.5
        {0.02, 0.01, 0.25 * 0.02 + 0.75 * 0.01, 0.01},  // m = 20 ms: weight 0.25
        {0.001, 0.001, 0.001, 0.001},                // weight capped at 0.99
        {0, 0, 0, 0},                                // m = 0: weight 0.99
        {0.1, 0.1, 0.1, 0.1},                        // weight 0.05
        {0.0005, 0.0001, 0.99 * 0.0005 + 0.01 * 0.0001, 0.0001},
    };
    for (const Case& c : cases) {
        avgTime = c.avg;
        oglFrameTime(c.dt);
        EXPECT_NEAR(avgTime, c.wantAvg, 1e-15) << c.avg << " then " << c.dt;
        EXPECT_DOUBLE_EQ(oglLastFrameTime, c.wantLast);
    }
    avgTime = 0;
    for (int i = 0; i < 1000; i++) oglFrameTime(0.02);
    EXPECT_NEAR(avgTime, 0.02, 1e-12);
    char line[100];
    oglFrameTimeText(line, sizeof line);
    EXPECT_STREQ(line, "20.00 ms/frame; 50.00 fps");
}

// A grey square of side 1 about the origin, facing +z, writing 255 into the stencil buffer.
// With holdMs, drawing it takes at least that many milliseconds of GLUT's clock.
class SquareScene : public oglDrawable {
public:
    int holdMs = 0;
    void draw(const Viewpoint&) override {
        const int start = glutGet(GLUT_ELAPSED_TIME);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 255, 0xff);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glColor3f(0.5f, 0.5f, 0.5f);
        glNormal3f(0, 0, 1);
        glBegin(GL_QUADS);
        glVertex3f(-0.5f, -0.5f, 0);
        glVertex3f(0.5f, -0.5f, 0);
        glVertex3f(0.5f, 0.5f, 0);
        glVertex3f(-0.5f, 0.5f, 0);
        glEnd();
        glDisable(GL_STENCIL_TEST);
        glFinish();
        while (glutGet(GLUT_ELAPSED_TIME) < start + holdMs) usleep(200);
    }
};

// The display callback ends with a swap. Mesa's software drivers present by copying the back
// buffer to the window and keep it, so the frame just shown is read from the back buffer; the
// first swap after the window's creation gives it fresh buffers, hence one warm-up frame.
static std::array<int, 4> shownPixel(int x, int y) { return gltest::pixel(x, y); }

TEST_F(HarnessTest, DisplayShowsTheLitSceneOrTheDepthOrStencilView) {
    const int W = 200, H = 150;
    openWindow(W, H);
    oglTrackballController ball(3.0, 60.0, Vector3dT<double>(0, 0, 0));
    SquareScene scene;
    // GLUT's clock counts whole milliseconds, so a frame this small could measure 0.
    scene.holdMs = 3;
    myCtl = &ball;
    myScene = &scene;
    myCfg.width = W;
    myCfg.height = H;
    myCfg.background = Vector3dT<double>(0.2, 0.4, 0.6);
    myCfg.depthRatio = 2;  // depth 1.5 to 6: the square, 3 away, lies at window depth 2/3

    // Lit grey 0.5: global ambient 0.2, key light 0.1 + 0.8 (blue scaled by 0.7), fill ambient
    // (0.02, 0.04, 0.08); the fill light shines on the back only.
    const int lit[3] = {int(0.5 * 1.12 * 255 + 0.5), int(0.5 * 1.14 * 255 + 0.5),
                        int(0.5 * (0.2 + 0.63 + 0.08) * 255 + 0.5)};
    struct Case {
        bool depthBuffer, stencilBuffer, dKey, sKey;
        int centre[3], corner[3];
    };
    ogl_main_display();
    Case cases[] = {
        {true, false, false, false, {lit[0], lit[1], lit[2]}, {51, 102, 153}},
        {true, true, true, false, {170, 170, 170}, {255, 255, 255}},
        {true, true, false, true, {255, 255, 255}, {0, 0, 0}},
        {true, true, true, true, {255, 255, 255}, {0, 0, 0}},    // stencil drawn last
        {false, true, true, false, {lit[0], lit[1], lit[2]}, {51, 102, 153}},  // no depth view
        {true, false, false, true, {lit[0], lit[1], lit[2]}, {51, 102, 153}},  // no stencil view
    };
    double wholeCall = 0;  // the last frame's call, timed from outside
    for (const Case& c : cases) {
        myCfg.depthBuffer = c.depthBuffer;
        myCfg.stencilBuffer = c.stencilBuffer;
        oglToggles['D'] = c.dKey;
        oglToggles['S'] = c.sKey;
        const auto before = std::chrono::steady_clock::now();
        ogl_main_display();
        wholeCall = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        std::string what = std::string("depth ") + (c.dKey ? "view" : "-") + ", stencil " +
                           (c.sKey ? "view" : "-") + ", buffers " + std::to_string(c.depthBuffer) +
                           std::to_string(c.stencilBuffer);
        SCOPED_TRACE(what);
        Vector3dT<double> mid = toPixel(ball.view, Vector3dT<double>(0, 0, 0));
        EXPECT_RGB_NEAR(shownPixel(int(mid.x), int(mid.y)), c.centre[0], c.centre[1], c.centre[2], 2);
        EXPECT_RGB_NEAR(shownPixel(W - 3, H - 3), c.corner[0], c.corner[1], c.corner[2], 2);
    }
    // Whole milliseconds, each scaled by 0.001 before the difference: exact to rounding.
    EXPECT_GE(oglLastFrameTime, 0.003 - 1e-12) << "the frame's own duration";
    // and no more than the call took, give or take the clock's millisecond on either end.
    EXPECT_LE(oglLastFrameTime, wholeCall + 0.002) << "the frame's own duration";
    EXPECT_GT(avgTime, 0);
}

TEST_F(HarnessTest, FrameTimeLineIsDrawnInTheLowerLeftCornerOnlyWhenAsked) {
    const int W = 200, H = 150;
    openWindow(W, H);
    oglTrackballController ball(3.0, 60.0, Vector3dT<double>(0, 0, 0));
    SquareScene scene;
    myCtl = &ball;
    myScene = &scene;
    myCfg.width = W;
    myCfg.height = H;
    for (bool show : {true, false}) {
        myCfg.showFrameRate = show;
        ogl_main_display();
        ogl_main_display();
        std::string rgb = gltest::pixelsRGB(W, H);
        int white = 0, whiteElsewhere = 0;
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                const unsigned char* p = (const unsigned char*)&rgb[(size_t(y) * W + x) * 3];
                if (p[0] > 200 && p[1] > 200 && p[2] > 200) (y < 14 ? white : whiteElsewhere)++;
            }
        if (show)
            EXPECT_GT(white, 20);
        else
            EXPECT_EQ(white, 0);
        EXPECT_EQ(whiteElsewhere, 0);
    }
    GLint depth;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depth);
    EXPECT_EQ(depth, 1) << "the projection pushed for the line is popped";
}
