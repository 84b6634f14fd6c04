#include "tests/gl_fixture.h"

#include <GL/glu.h>
#include <GL/glx.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <cstdio>
#include <cstdlib>

namespace gltest {
extern int argc_saved;
extern char** argv_saved;

static int windowId = 0;
static int windowStatus = -1;  // last GLUT window status; -1 before the first
static int displays = 0;       // display callbacks while the fixture's own callback is set

static void countDisplay() { displays++; }
static void noteStatus(int status) { windowStatus = status; }
static bool shown() { return windowStatus == GLUT_FULLY_RETAINED || windowStatus == GLUT_PARTIALLY_RETAINED; }

// Handles every event the X server has sent so far: the round trip makes sure that the
// replies to what this process asked for (mapping, resizing) are among them.
static void handleEvents() {
    XSync(glXGetCurrentDisplay(), False);
    glutMainLoopEvent();
}

using Clock = std::chrono::steady_clock;

[[noreturn]] static void giveUp(const char* what) {
    fprintf(stderr, "gltest: %s\n", what);
    abort();
}

// Every test process shares one X display, and all their windows open at the same place: other
// processes' windows come and go over this one. GLUT calls no display callback while its window
// is fully covered, and one more for each uncovering, so a test counting display callbacks
// would see the neighbours instead of the code under test. Once the window has been shown and
// drawn, it stops listening to visibility and exposure: from then on it redraws exactly when the
// code asks (or its size changes), whatever lies over it. Tests read the back buffer, which is
// the process's own.
static void settleNewWindow() {
    Display* dpy = glXGetCurrentDisplay();
    Window win = glXGetCurrentDrawable();
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        handleEvents();
        if (shown() && displays == 0) glutPostRedisplay();
        if (shown() && displays > 0) {
            XWindowAttributes a;
            XGetWindowAttributes(dpy, win, &a);
            XSelectInput(dpy, win, a.your_event_mask & ~(VisibilityChangeMask | ExposureMask));
            handleEvents();  // what the server sent before the change
            if (shown()) return;
            XSelectInput(dpy, win, a.your_event_mask);  // covered just then: watch again
        } else if (windowStatus == GLUT_FULLY_COVERED || windowStatus == GLUT_HIDDEN) {
            glutPopWindow();
        }
        if (Clock::now() > deadline) giveUp("the test window was never shown");
        usleep(1000);
    }
}

void holdDisplay() {
    static Display* held = nullptr;
    // Without a display there is no server to hold: the renderer draws without one.
    if (held || !getenv("DISPLAY") || !*getenv("DISPLAY")) return;
    // A server that resets during the handshake closes the socket under the writer: that must
    // be a failed attempt, not a SIGPIPE ending the test.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (!(held = XOpenDisplay(nullptr))) {
        if (Clock::now() > deadline) giveUp("cannot open the X display");
        usleep(2000);
    }
    sigaction(SIGPIPE, &old, nullptr);
}

void window(int w, int h) {
    if (!windowId) {
        holdDisplay();
        static char prog[] = "gltest";
        static char* fakeArgv[] = {prog, nullptr};
        int argc = 1;
        glutInitWindowSize(w, h);
        glutInit(&argc, argv_saved ? argv_saved : fakeArgv);
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
        windowId = glutCreateWindow("gltest");
        glutDisplayFunc(countDisplay);
        glutWindowStatusFunc(noteStatus);
        glewInit();
        settleNewWindow();
    } else {
        glutSetWindow(windowId);
        glutReshapeWindow(w, h);
    }
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    for (;;) {
        handleEvents();
        if (glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h) break;
        if (Clock::now() > deadline) {
            fprintf(stderr, "gltest: window stayed %d x %d, wanted %d x %d\n", glutGet(GLUT_WINDOW_WIDTH),
                    glutGet(GLUT_WINDOW_HEIGHT), w, h);
            abort();
        }
        usleep(1000);
    }
    // The redisplay that GLUT posts for a new size is done here, not in the test's first event
    // loop step.
    handleEvents();
    // Mesa resizes the back buffer at the next swap; without it a grown window would drop
    // everything drawn outside its old size.
    glutSwapBuffers();
    glFinish();
    glViewport(0, 0, w, h);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    drainErrors();
}

std::string windowTitle() {
    char* name = nullptr;
    std::string title;
    if (XFetchName(glXGetCurrentDisplay(), glXGetCurrentDrawable(), &name) && name) title = name;
    if (name) XFree(name);
    return title;
}

std::array<int, 4> pixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return {p[0], p[1], p[2], p[3]};
}

std::string pixelsRGB(int w, int h) {
    std::string out(size_t(w) * h * 3, '\0');
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, &out[0]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

vorn::Vector3dT<double> project(const vorn::mat4& m, const vorn::Vector3dT<double>& p, int w, int h) {
    double c[4];
    for (int i = 0; i < 4; i++) c[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
    return vorn::Vector3dT<double>((nx + 1) * 0.5 * w, (ny + 1) * 0.5 * h, (nz + 1) * 0.5);
}

GLenum drainErrors() {
    GLenum first = GL_NO_ERROR;
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
        if (first == GL_NO_ERROR) first = e;
    return first;
}

void pixelSpace(int w, int h) {
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::string sharedTempPath(const std::string& name) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    exe[n > 0 ? n : 0] = 0;
    const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + "ogl_" + std::to_string(std::hash<std::string>()(exe)) + "_" +
           t->test_suite_name() + "_" + t->name() + "_" + name;
}

std::string commandOutput(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace gltest
