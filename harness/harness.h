// The interactive harness: a ready-made GLUT application frame. A client fills an oglOptions
// record, calls oglSetup to open the window, then hands a controller (which turns input into
// a camera) and a scene (which draws itself for that camera) to oglEventloop.
//
//     oglOptions opt;
//     opt.title = "My Scene";
//     oglSetup(opt, &argc, argv);
//     oglEventloop(new oglTrackballController(3.0, 60.0, center), new myScene);
#pragma once
#include <atomic>

#include "glutil/program.h"  // oglCheck and the fatal two-argument oglExit
#include "math/vector.h"
#include "math/viewpoint.h"

// Start-up options. oglSetup copies them; afterwards width and height follow the window.
class oglOptions {
public:
    const char* title;  // only the pointer is kept: the text must outlive oglSetup
    bool fullscreen;    // GLUT game mode instead of a window
    bool depthBuffer;   // depth buffer, depth test and clear each frame, 'D' view
    double depthRatio;  // spread far/near of the controllers' depth range
    bool lighting;      // GL_LIGHTING and GL_NORMALIZE each frame
    bool blending;      // alpha blending and alpha test each frame
    bool clear;         // clear the colour buffer each frame
    vorn::Vector3dT<double> background;  // clear colour
    int width, height;   // window size in pixels
    bool showFrameRate;  // frame-time line in the lower-left corner
    bool stencilBuffer;  // stencil buffer, cleared each frame, 'S' view

    oglOptions()
        : title("OpenGL Demo"), fullscreen(false), depthBuffer(true), depthRatio(100.0),
          lighting(true), blending(true), clear(true), background(0.0, 0.0, 0.0), width(1000),
          height(700), showFrameRate(true), stencilBuffer(false) {}
};

// The scene: draws itself once per frame for the frame's camera, after the frame's GL state
// (lights, material, projection) is set. A scene that binds framebuffers of its own binds back
// the one that was bound when draw began: the snapshot's tiles may be drawn into one of its own.
class oglDrawable {
public:
    virtual ~oglDrawable() {}  // the harness deletes a scene of any kind through this class
    virtual void draw(const vorn::Viewpoint& vp) = 0;
};

// Receives window, mouse and key events. Mouse coordinates are window pixels from the
// lower-left corner; mouseDrag gets the mask of held buttons (bit b for GLUT button b).
class oglEventConsumer {
public:
    virtual ~oglEventConsumer() {}  // a controller of any kind may be deleted through this class
    virtual void reshape(int w, int h);
    virtual void mouseHover(int x, int y);
    virtual void mouseDown(int button, int x, int y);
    virtual void mouseDrag(int buttons, int x, int y);
    virtual void mouseUp(int button, int x, int y);
    // 'P' writes a 4096 x 4096 2-way antialiased "snapshot.ppm"; 'q', 'Q' and Escape quit.
    virtual void handleEvent(int key);
};

// An event consumer that also produces each frame's camera and depth range.
class oglController : public oglEventConsumer {
public:
    ~oglController() override {}
    // The camera for a w x h image; owned by the controller, valid until the next call.
    virtual vorn::Viewpoint& getViewpoint(int w, int h) = 0;
    // 1/depthRatio to depthRatio.
    virtual void getZRange(double& znear, double& zfar);
};

// Orbits `center`: a left drag tilts inside a central circle and twists about the view axis
// outside it, another button's drag zooms; '+'/'-' (toggled) or joystick buttons 5/7 zoom, and
// go on zooming frame after frame while on; joystick axes 1/2 turn. Back-quote (toggled) or
// joystick button 6 slows everything down. Zooming keeps `dist` from minDist to maxDist.
class oglTrackballController : public oglController {
public:
    vorn::Vector3dT<double> center;
    vorn::Axes3d axes;  // x screen right, y screen up, z from center toward the eye
    double dist;
    double fov;         // horizontal, degrees
    int dragMode;       // 0 none, 1 tilt, 2 zoom, 3 twist
    int lastX, lastY;
    vorn::Viewpoint view;
    double minDist, maxDist;  // zoom bounds; the starting distance divided and multiplied by 100

    oglTrackballController(double dist, double fovDegrees, vorn::Vector3dT<double> center);
    // d brought within minDist..maxDist; minDist for zero, negative or NaN.
    double boundedDist(double d) const;
    ~oglTrackballController() override {}
    void mouseDown(int button, int x, int y) override;
    void mouseDrag(int buttons, int x, int y) override;
    void handleEvent(int key) override;
    vorn::Viewpoint& getViewpoint(int w, int h) override;
    // dist/depthRatio to dist*depthRatio, so the range follows the zoom.
    void getZRange(double& znear, double& zfar) override;
};

// Set-up and event loop. oglSetup reads the command line before it opens anything: "-h" or
// "--help" prints GLUT's options, the game-mode variable, the window these options ask for and
// the harness's mouse actions and keys, and exits with status 0; an argument that GLUT does not
// take gets one line on standard error and status 2 (a client with options of its own takes
// them out of argc and argv first). The rest goes to glutInit.
void oglSetup(const oglOptions& options, int* argc, char** argv);
int oglEventloop(oglController* controller, oglDrawable* scene);
int oglGetMainWindow();
// Orderly end: deletes the scene (not the controller) and exits with status 0.
[[noreturn]] void oglExit();
void give_up_timeslice();

template <class T>
inline T my_min(T a, T b) {
    return a < b ? a : b;
}

// Per-frame set-up, shared by the display callback and the screenshot.
void oglSetFrameState();
void oglSetViewpoint(const vorn::Viewpoint& vp);
void oglStartFrame(const vorn::Viewpoint& vp);
void oglEndFrame();

// Renders the scene w x h, each output pixel the mean of aa x aa samples, in tiles of 1024 x 1024
// drawn off-screen (a pbuffer of the window's configuration, or else a framebuffer object with
// its depth, stencil and samples, so the window's own size does not matter), and writes it as
// binary PPM. Progress and failures are reported on stdout. Input that arrives meanwhile waits,
// and is handled once the file is written.
void oglScreenshot(int w, int h, int aa, const char* filename);

// Input state.
bool oglKey(char key, const char* description);        // toggled by every press of the key
bool oglButton(int button, const char* description);   // joystick button held (1..31)
float oglAxis(int axis, const char* description);      // joystick axis, -1..1 (1..31)

// GLUT callbacks.
void ogl_main_mouseFn(int button, int state, int x, int y);
void ogl_main_motionFn(int x, int y);
void ogl_main_reshape(int w, int h);
void ogl_main_idleFn();
void ogl_main_keyboard(unsigned char key, int x, int y);
void ogl_main_display();

extern int oglMouseX, oglMouseY;  // last mouse position, y from the bottom
extern int oglMouseButtons;       // bit b set while GLUT button b is held
extern double oglLastFrameTime;   // seconds the last frame took, at most 0.1
extern int oglToggles[256];       // per key code, flipped on every press
// Repaint request from outside the GLUT thread: 0 none, 1 once, anything else continuously.
extern std::atomic<int> oglAsyncRepaintRequest;
