// The harness's event loop: the GLUT callbacks that turn input into the controller's events, the
// idle repaint requests, and the display callback with its per-frame set-up and timing.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <sys/select.h>

#include <cstdio>

#include "glutil/draw.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "harness/harness.h"
#include "harness/internal.h"

using vorn::Vector3dT;
using vorn::Viewpoint;

// Runs the interactive loop: GLUT calls back into these functions, which pass input to the
// controller in myCtl and have the scene in myScene draw itself. The mouse and keyboard callbacks
// record the position or toggle before they tell the controller. A repaint request goes through
// the idle callback to the display callback, which gets a camera, sets up GL, draws, and measures
// the time taken. oglEventloop has to store both pointers before GLUT can deliver anything,
// because the callbacks go straight through them.
double avgTime = 0.0;

int oglMouseX = 0, oglMouseY = 0;
int oglMouseButtons = 0;
double oglLastFrameTime = 0.0;
int oglToggles[256];
std::atomic<int> oglAsyncRepaintRequest{0};

// The controller hears the window size before any callback is registered, so it knows it before
// its first event. Only the pointers are kept, so both objects must live as long as the loop runs.
int oglEventloop(oglController* controller, oglDrawable* scene) {
    myCtl = controller;
    myScene = scene;
    controller->reshape(myCfg.width, myCfg.height);
    glutMouseFunc(ogl_main_mouseFn);
    glutMotionFunc(ogl_main_motionFn);
    glutReshapeFunc(ogl_main_reshape);
    glutIdleFunc(ogl_main_idleFn);
    glutKeyboardFunc(ogl_main_keyboard);
    glutDisplayFunc(ogl_main_display);
    glutMainLoop();
    return 0;
}

void give_up_timeslice() {
    // With no descriptors to watch, select is a plain sleep of 1000 microseconds, which keeps an
    // idle loop from spinning a processor core.
    struct timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
}

void ogl_main_mouseFn(int button, int state, int x, int y) {
    // GLUT counts y down from the top: in a 700-pixel window its 0 becomes 700 and its 699 becomes
    // 1.
    int yb = myCfg.height - y;
    oglMouseX = x;
    oglMouseY = yb;
    if (state == GLUT_DOWN) {
        oglMouseButtons |= 1 << button;
        myCtl->mouseDown(button, x, yb);
    } else if (state == GLUT_UP) {
        // The release position completes the drag before the button leaves the mask.
        myCtl->mouseDrag(oglMouseButtons, x, yb);
        // With buttons 0 and 2 held the mask is 5; releasing button 2 leaves 1 by the time mouseUp
        // runs.
        oglMouseButtons &= ~(1 << button);
        myCtl->mouseUp(button, x, yb);
    }
}

void ogl_main_motionFn(int x, int y) {
    int yb = myCfg.height - y;
    oglMouseX = x;
    oglMouseY = yb;
    if (oglMouseButtons == 0)
        myCtl->mouseHover(x, yb);
    else
        myCtl->mouseDrag(oglMouseButtons, x, yb);
}

void ogl_main_reshape(int w, int h) {
    myCfg.width = w;
    myCfg.height = h;
    myCtl->reshape(w, h);
}

void ogl_main_idleFn() {
    int request = oglAsyncRepaintRequest.load(std::memory_order_relaxed);
    if (request == 0) {
        give_up_timeslice();
        return;
    }
    // Only a 1 is consumed: a continuous request stored meanwhile by the reader survives.
    if (request == 1) oglAsyncRepaintRequest.compare_exchange_strong(request, 0, std::memory_order_relaxed);
    glutPostRedisplay();
}

void ogl_main_keyboard(unsigned char key, int, int) {
    // An unsigned char stays within the table's 256 entries. The flip comes first, so handleEvent
    // already sees the new state.
    oglToggles[key] = oglToggles[key] ? 0 : 1;
    myCtl->handleEvent(key);
}

// ---------------------------------------------------------------- frame set-up and display

void oglSetFrameState() {
    // A warm key light from +z and a faint bluish fill from -z, as world directions.
    oglDirectionLight(GL_LIGHT0, Vector3dT<double>(0, 0, 1), Vector3dT<double>(1, 1, 0.7), 0.1, 0.8, 0);
    oglDirectionLight(GL_LIGHT1, Vector3dT<double>(0, 0, -1), Vector3dT<double>(0.05, 0.1, 0.2), 0.4,
                      0.3, 0);
    const GLfloat white[4] = {1, 1, 1, 0};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50);
    glEnable(GL_COLOR_MATERIAL);
    // From here glColor sets ambient and diffuse, while the white specular colour and the
    // shininess of 50 stay in force.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    if (myCfg.lighting) {
        glEnable(GL_LIGHTING);
        glEnable(GL_NORMALIZE);
    } else {
        glDisable(GL_LIGHTING);
    }
    glDepthFunc(GL_LEQUAL);
    if (myCfg.depthBuffer)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (myCfg.blending) {
        glEnable(GL_BLEND);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.01f);
    }
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

void oglSetViewpoint(const Viewpoint& vp) {
    glViewport(0, 0, vp.wid, vp.ht);
    glMatrixMode(GL_PROJECTION);
    double znear = 0.001, zfar = 100000.0;
    // The two literals above serve only while no controller is set.
    if (myCtl) myCtl->getZRange(znear, zfar);
    double m[16];
    vp.makeOpenGL(m, znear, zfar);
    glLoadMatrixd(m);
    glMatrixMode(GL_MODELVIEW);
}

void oglStartFrame(const Viewpoint& vp) {
    GLbitfield mask = 0;
    if (myCfg.clear) mask |= GL_COLOR_BUFFER_BIT;
    if (myCfg.depthBuffer) mask |= GL_DEPTH_BUFFER_BIT;
    if (myCfg.stencilBuffer) mask |= GL_STENCIL_BUFFER_BIT;
    glClearColor(float(myCfg.background.x), float(myCfg.background.y), float(myCfg.background.z), 0.0f);
    if (mask) glClear(mask);
    oglSetViewpoint(vp);
    // oglSetViewpoint leaves GL_MODELVIEW current, so this resets the modelview. It must precede
    // the lights, since GL transforms a light's position by the modelview of that moment.
    glLoadIdentity();
    oglSetFrameState();
    glEnable(GL_MULTISAMPLE);
    oglCheck("after frame setup");
}

void oglEndFrame() { glutSwapBuffers(); }

void oglFrameTime(double dt) {
    // Fast frames are averaged over many, slow ones followed quickly.
    double m = avgTime > dt ? avgTime : dt;
    double wo = 0.99;
    if (m > 0) {
        // The old average's weight shrinks as frames get slower. With an average of 0.010 s and a
        // new frame of 0.020 s, m is 0.020, wo is 0.25 and the average becomes 0.0175 s.
        wo = 0.5 * 0.01 / m;
        if (wo < 0) wo = 0;
        if (wo > 0.99) wo = 0.99;
    }
    avgTime = wo * avgTime + (1 - wo) * dt;
    oglLastFrameTime = dt < 0.1 ? dt : 0.1;
}

void oglFrameTimeText(char* buf, size_t n) {
    snprintf(buf, n, "%.2f ms/frame; %.2f fps", 1000 * avgTime, 1 / avgTime);
}

// Restores the projection pushed for the frame-time line, however its drawing is left.
struct ProjectionPush {
    ProjectionPush() {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
    }
    ~ProjectionPush() {
        // The mode is set again because drawing in between may have changed it, and the pop must
        // hit the projection stack.
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
    }
};

static double elapsedSeconds() { return glutGet(GLUT_ELAPSED_TIME) * 0.001; }

void ogl_main_display() {
    // The finishes make the measured time what the card needed, not what issuing took.
    glFinish();
    double t0 = elapsedSeconds();
    const Viewpoint& vp = myCtl->getViewpoint(myCfg.width, myCfg.height);
    oglStartFrame(vp);
    myScene->draw(vp);
    oglCheck("after scene display");
    glFinish();
    oglFrameTime(elapsedSeconds() - t0);

    if (myCfg.showFrameRate) {
        glDisable(GL_TEXTURE_2D);
        // With the test off GL writes no depth either, so the text leaves the depth buffer as the
        // scene left it for the 'D' view.
        glDisable(GL_DEPTH_TEST);
        glLoadIdentity();
        ProjectionPush push;
        glColor3f(1, 1, 1);
        char line[100];
        oglFrameTimeText(line, sizeof line);
        oglPrint(Vector3dT<double>(-0.99, -0.99, 0), line);
    }
    if (myCfg.depthBuffer && oglKey('D', "Show Z-buffer onscreen.  Dark is close; white is far")) {
        rb.read(0, 0, vp.wid, vp.ht, oglReadback::depth);
        rb.show();
    }
    if (myCfg.stencilBuffer && oglKey('S', "Show stencil buffer onscreen.  Black is zero")) {
        rb.read(0, 0, vp.wid, vp.ht, oglReadback::stencil);
        rb.show();
    }
    oglEndFrame();
}
