// The harness's frame: options, GLUT callbacks, the trackball, per-frame set-up, the display
// callback and the tiled screenshot.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <sys/select.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glutil/display.h"
#include "glutil/draw.h"
#include "glutil/memory.h"
#include "glutil/ppm.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "harness/harness.h"
#include "harness/internal.h"

using vorn::Vector3dT;
using vorn::Viewpoint;

// Opens the GLUT window, turns mouse, key and joystick input into an orbiting camera, and draws
// the scene for it. oglSetup must come first, since it fills myCfg and creates the GL context;
// oglEventloop then stores the controller and scene and registers the callbacks. Each displayed
// frame takes a viewpoint from the controller, sets GL state from myCfg and lets the scene draw.
// The measured frame time feeds back into the controller's zooming and turning. The screenshot
// uses the same camera and frame set-up for tiles drawn in the window's buffer, then averages them
// into a PPM file.
oglOptions myCfg;
oglController* myCtl = nullptr;
oglDrawable* myScene = nullptr;
int main_window = 0;
double avgTime = 0.0;
oglReadback rb;  // its destructor releases the texture and buffer at exit

int oglMouseX = 0, oglMouseY = 0;
int oglMouseButtons = 0;
double oglLastFrameTime = 0.0;
int oglToggles[256];
std::atomic<int> oglAsyncRepaintRequest{0};

// ---------------------------------------------------------------- set-up and event loop

const char* oglGameModeString(const oglOptions& o, const char* env, char* buf, size_t n) {
    // A set variable wins over the options and is returned as it is, with buf untouched. Otherwise
    // 1000 by 700 gives "1000x700:32", and the result points into buf, so it lives no longer than
    // buf does.
    if (env) return env;
    snprintf(buf, n, "%dx%d:%d", o.width, o.height, 32);
    return buf;
}

void oglSetup(const oglOptions& options, int* argc, char** argv) {
    // Every resize gives the driver new window buffers; kept off the heap's top, freed ones go
    // back to the system instead of piling up.
    oglKeepFreedMemory();
    // Set before glutInit so that a -geometry argument on the command line can still override the
    // size.
    glutInitWindowSize(options.width, options.height);
    static int fakeArgc = 1;
    static char foo[] = "foo";
    static char* fakeArgv[] = {foo, nullptr};
    // Every client says in its own name that it needs a display; GLUT's own line names none.
    const char* program = program_invocation_short_name;
    if (argc && *argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = strrchr(argv[0], '/');
        // "/usr/bin/demo" becomes "demo"; a name without a slash is used whole.
        program = slash ? slash + 1 : argv[0];
    }
    oglDisplayProbe display = oglRequireDisplay(program, argc ? *argc : 0, argc ? argv : nullptr);
    // glutInit needs a count and a vector, so a null argc gets a static one-entry pair, ended by a
    // null pointer as argv is.
    if (!argc) {
        argc = &fakeArgc;
        argv = fakeArgv;
    }
    glutInit(argc, argv);
    oglCloseDisplayProbe(display);
    myCfg = options;

    unsigned mode = GLUT_DOUBLE | GLUT_RGBA | GLUT_MULTISAMPLE;
    if (myCfg.depthBuffer) mode |= GLUT_DEPTH;
    if (myCfg.stencilBuffer) mode |= GLUT_STENCIL;
    glutInitDisplayMode(mode);

    const char* env = getenv("GLUT_GAME_MODE");
    bool inGameMode = false;
    // The variable alone asks for game mode, even when fullscreen is false. If GLUT can't enter
    // it, an ordinary window is opened below; otherwise main_window keeps its 0.
    if (myCfg.fullscreen || env) {
        char text[64];
        glutGameModeString(oglGameModeString(myCfg, env, text, sizeof text));
        inGameMode = glutEnterGameMode() != 0;
    }
    if (!inGameMode) main_window = glutCreateWindow(myCfg.title);

    // Scenes built on the GL utility library compile GLSL through GLEW's entry points.
    glewInit();
    oglCheck("after init");
}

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

int oglGetMainWindow() {
    if (main_window == 0) printf("WARNING: Calling oglGetMainWindow before main window created!\n");
    return main_window;
}

void oglExit() {
    // The scene goes before exit runs the static destructors, rb's among them, so its own
    // destructor still finds the globals alive. Deleting a null scene does nothing.
    delete myScene;
    myScene = nullptr;
    myCtl = nullptr;
    fflush(stdout);
    exit(0);
}

void give_up_timeslice() {
    struct timeval tv;
    tv.tv_sec = 0;
    tv.tv_usec = 1000;
    select(0, nullptr, nullptr, nullptr, &tv);
}

void ogl_main_mouseFn(int button, int state, int x, int y) {
    int yb = myCfg.height - y;
    oglMouseX = x;
    oglMouseY = yb;
    if (state == GLUT_DOWN) {
        oglMouseButtons |= 1 << button;
        myCtl->mouseDown(button, x, yb);
    } else if (state == GLUT_UP) {
        // The release position completes the drag before the button leaves the mask.
        myCtl->mouseDrag(oglMouseButtons, x, yb);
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
    // Stored first, because the y flip of mouse events and the next frame's viewpoint both take
    // their size from here.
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
    // A continuous request stays stored and posts again at the next idle call; GLUT merges posts
    // made before the display callback runs.
    glutPostRedisplay();
}

void ogl_main_keyboard(unsigned char key, int, int) {
    oglToggles[key] = oglToggles[key] ? 0 : 1;
    myCtl->handleEvent(key);
}

// ---------------------------------------------------------------- controllers

void oglEventConsumer::reshape(int, int) {}
// Empty defaults, so that a controller overrides just the events it wants.
void oglEventConsumer::mouseHover(int, int) {}
void oglEventConsumer::mouseDown(int, int, int) {}
void oglEventConsumer::mouseDrag(int, int, int) {}
void oglEventConsumer::mouseUp(int, int, int) {}

void oglEventConsumer::handleEvent(int key) {
    if (key == 'P')
        oglScreenshot(4096, 4096, 2, "snapshot.ppm");
    else if (key == 'Q' || key == 'q' || key == 27)
        oglExit();
    // A snapshot draws its tiles in the window, so the normal frame has to be drawn again; other
    // keys may have flipped a toggle that changes the picture. Quitting doesn't get here, as
    // oglExit does not return.
    glutPostRedisplay();
}

void oglController::getZRange(double& znear, double& zfar) {
    // A ratio of 100 gives a range of 0.01 to 100.
    double r = myCfg.depthRatio;
    znear = 1.0 / r;
    zfar = r;
}

oglTrackballController::oglTrackballController(double dist_, double fovDegrees,
                                               Vector3dT<double> center_)
    : center(center_), axes(), dist(dist_), fov(fovDegrees), dragMode(0), lastX(0), lastY(0),
      view() {}

void oglTrackballController::mouseDown(int button, int x, int y) {
    lastX = x;
    lastY = y;
    if (button != 0) {
        dragMode = 2;
        return;
    }
    double cx = 0.5 * view.wid, cy = 0.5 * view.ht;
    // The circle's radius is 0.7 of half the window's diagonal. At 1000 x 700 that is about 427
    // pixels, more than half the height, so the twist zone lies towards the left and right edges
    // and the corners: a press 450 pixels right of centre twists, one at 100 pixels tilts. The
    // size comes from the last getViewpoint call.
    double r = 0.7 * 0.5 * std::sqrt(double(view.wid) * view.wid + double(view.ht) * view.ht);
    double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
    dragMode = d > r ? 3 : 1;
}

void oglTrackballController::mouseDrag(int, int x, int y) {
    double s = oglKey('`', "10x slower mouse rotation.") ? 0.0002 : 0.002;
    int dx = x - lastX, dy = y - lastY;
    double rx = s * dx, ry = s * dy;
    if (dragMode == 1) {
        // Adding a little of z turns an axis by about rx radians: 100 pixels at 0.002 give 0.2, or
        // roughly 11 degrees. The sums leave the axes a little off unit length and square, so
        // renormalise follows each change.
        axes.x = axes.x + rx * axes.z;
        axes.y = axes.y + ry * axes.z;
        vorn::renormalise(axes);
    } else if (dragMode == 2) {
        // Dragging up moves the eye away: 50 pixels up multiply the distance by 1.1, and 50 down
        // by 0.9.
        dist = dist * (1 + ry);
    } else if (dragMode == 3) {
        double px = x - 0.5 * view.wid, py = y - 0.5 * view.ht;
        // (tx, ty) is the cursor's offset from the centre turned by a quarter, the direction of a
        // pure rotation. Projecting the step onto it and dividing by the squared radius gives the
        // swept angle: 10 pixels up at 200 pixels right of centre is 2000 / 40000 = 0.05 radians.
        // The sign is reversed because the camera turns against the picture. The scale s plays no
        // part here.
        double tx = -py, ty = px;
        double tt = tx * tx + ty * ty;
        // At the exact centre the swept angle is undefined; such a step turns nothing.
        double t = tt > 0 ? -(dx * tx + dy * ty) / tt : 0.0;
        axes.x = axes.x + t * axes.y;
        axes.y = axes.y - t * axes.x;
        vorn::renormalise(axes);
    }
    glutPostRedisplay();
    // Each event covers only the movement since the previous one, so a release at the last drag
    // position adds nothing.
    lastX = x;
    lastY = y;
}

void oglTrackballController::handleEvent(int key) { oglEventConsumer::handleEvent(key); }

Viewpoint& oglTrackballController::getViewpoint(int w, int h) {
    double k = 0;
    if (oglKey('+', "Zoom in") || oglKey('=', "Zoom in") || oglButton(5, "Zoom in")) k = -2;
    // Tested second, so zooming out wins when both directions are on.
    if (oglKey('-', "Zoom out") || oglKey('_', "Zoom out") || oglButton(7, "Zoom out")) k = 2;
    double q = 2, f = 0.5;
    if (oglButton(6, "Slow down rotation and zoom by 10x")) f = 0.05;
    // With f at 0.5, k becomes -1 or 1, so the distance halves or doubles per second, and a fully
    // deflected axis turns about one radian per second. Button 6 makes both ten times slower.
    q *= f;
    k *= f;
    q *= oglLastFrameTime;

    double a1 = oglAxis(1, "X camera rotation") * q;
    double a2 = oglAxis(2, "Y camera rotation") * -q;
    axes.x = axes.x + a1 * axes.z;
    axes.y = axes.y + a2 * axes.z;
    vorn::renormalise(axes);
    // The exponent is a rate times the last frame's duration, so the zoom speed does not depend on
    // the frame rate. With k at -1 and the longest counted frame, 0.1 s, the factor is about 0.93.
    dist = dist * std::pow(2.0, k * oglLastFrameTime);

    // The eye sits dist along z from the centre and looks back at it. The result is kept in view
    // because the mouse handlers need its pixel size.
    view = Viewpoint(center + dist * axes.z, center, axes.y);
    view.discretize(w, h, fov);
    return view;
}

void oglTrackballController::getZRange(double& znear, double& zfar) {
    double r = myCfg.depthRatio;
    // At distance 3 and ratio 100 the range is 0.03 to 300, so the orbit centre always lies at the
    // same relative depth.
    znear = dist / r;
    zfar = dist * r;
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
    // With all three options off the mask is 0, and the previous contents of the buffer stay.
    if (mask) glClear(mask);
    oglSetViewpoint(vp);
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
        // Up to about 5 ms the weight is held at 0.99, so one frame moves the average by a
        // hundredth of the difference; at 50 ms it is 0.1 and the new frame dominates. When both
        // times are 0, the initial 0.99 avoids a division by zero.
        wo = 0.5 * 0.01 / m;
        if (wo < 0) wo = 0;
        if (wo > 0.99) wo = 0.99;
    }
    avgTime = wo * avgTime + (1 - wo) * dt;
    // The cap keeps one long stall from making the camera leap on the next frame.
    oglLastFrameTime = dt < 0.1 ? dt : 0.1;
}

void oglFrameTimeText(char* buf, size_t n) {
    // An average of 0.02 s prints "20.00 ms/frame; 50.00 fps". While the average is still 0, the
    // floating-point division gives infinity, not a trap.
    snprintf(buf, n, "%.2f ms/frame; %.2f fps", 1000 * avgTime, 1 / avgTime);
}

// Restores the projection pushed for the frame-time line, however its drawing is left.
struct ProjectionPush {
    // With an identity projection and modelview, coordinates run from -1 to 1 across the window,
    // which puts the text at -0.99 in the lower-left corner.
    ProjectionPush() {
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
    }
    ~ProjectionPush() {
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
    // Taken before the text, the buffer views and the swap, so none of these count as frame time.
    // GLUT's clock ticks in whole milliseconds, so a very short frame can measure as 0.
    oglFrameTime(elapsedSeconds() - t0);

    if (myCfg.showFrameRate) {
        glDisable(GL_TEXTURE_2D);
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

// ---------------------------------------------------------------- tiled screenshot

void oglScreenshot(int w, int h, int aa, const char* filename) {
    if (!myCtl || !myScene) {
        printf("Can't take a snapshot before the event loop has a controller and a scene!\n");
        return;
    }
    // Each tile is the largest power of two up to 1024 that fits into the window.
    int tw = 1024, th = 1024;
    while (tw > myCfg.width) tw /= 2;
    while (th > myCfg.height) th /= 2;
    // A factor beyond the tile would leave tiles covering no output pixel, and the loop below
    // would never advance.
    int maxAA = my_min(tw, th);
    // The order matters: aa < 1 is tested before the divisions by aa, and those keep w * aa and h
    // * aa from overflowing an int. A window side of 0 makes maxAA 0, which rejects every factor.
    if (w < 1 || h < 1 || aa < 1 || aa > maxAA || w > INT_MAX / aa || h > INT_MAX / aa) {
        printf("Can't take a %d x %d snapshot %d-way antialiased: need a size of at least 1 x 1 "
               "and a factor from 1 to %d in this window!\n",
               w, h, aa, maxAA);
        return;
    }

    int W = w * aa, H = h * aa;
    // A copy, since the controller's own object changes at the next call. Asking once also gives
    // all tiles the same camera, even while a zoom is on.
    Viewpoint big = myCtl->getViewpoint(W, H);
    printf("Rendering %d x %d (pre-AA) snapshot in pieces of size %d x %d \n", W, H, tw, th);
    // A 1000 x 700 window gives 512 x 512 tiles, so 2-way antialiasing yields 256 x 256 output
    // pixels each, and a 4096 x 4096 image takes 16 x 16 tiles. With a factor of 3 the step is 170
    // pixels, and the last two sample columns and rows go unused.
    int ow = tw / aa, oh = th / aa;
    std::vector<unsigned char> out(size_t(w) * h * 3);  // bottom row first
    const int div = aa * aa;

    for (int y = 0; y < h; y += oh) {
        for (int x = 0; x < w; x += ow) {
            printf("Rendering output section starting at (%d,%d) \n", x, y);
            fflush(stdout);  // progress is for watching, also through a pipe
            // Only the second argument differs between tiles. At x = 256 and aa = 2 it moves by
            // 512 steps, exactly one tile width, so neighbours meet without a gap.
            Viewpoint tile(big.E, big.R + double(x * aa) * big.X + double(y * aa) * big.Y, big.X,
                           big.Y, tw, th);
            oglStartFrame(tile);
            myScene->draw(tile);
            rb.read(0, 0, tw, th, oglReadback::rgba);
            const unsigned char* p = static_cast<const unsigned char*>(rb.getData());

            // The last column and row may stick out past the image: at w = 1000 the tile starting
            // at 768 is cut at 1000 instead of 1024.
            int xe = my_min(x + ow, w), ye = my_min(y + oh, h);
            for (int oy = y; oy < ye; oy++) {
                unsigned char* dst = &out[(size_t(oy) * w + x) * 3];
                // Each output row takes aa sample rows of tw RGBA pixels, four bytes apiece, hence
                // the stride of tw * 4.
                const unsigned char* rowBase = p + size_t((oy - y) * aa) * tw * 4;
                for (int ox = x; ox < xe; ox++, dst += 3) {
                    const unsigned char* s0 = rowBase + size_t((ox - x) * aa) * 4;
                    unsigned r = 0, g = 0, b = 0;
                    for (int sy = 0; sy < aa; sy++) {
                        const unsigned char* s = s0 + size_t(sy) * tw * 4;
                        for (int sx = 0; sx < aa; sx++, s += 4) {
                            r += s[0];
                            g += s[1];
                            b += s[2];
                        }
                    }
                    if (div != 1) {
                        // The division drops the fraction: samples of 255, 255, 255 and 0 sum to
                        // 765 and give 191. Even at a factor of 1024 the sum stays near 267
                        // million, well within unsigned.
                        r /= div;
                        g /= div;
                        b /= div;
                    }
                    dst[0] = (unsigned char)r;
                    dst[1] = (unsigned char)g;
                    dst[2] = (unsigned char)b;
                }
            }
            oglEndFrame();
        }
    }

    // Opened only after rendering, so an existing file is not truncated until the new pixels are
    // ready.
    FILE* f = fopen(filename, "wb");
    if (!f) {
        printf("Can't create file '%s'!\n", filename);
        fflush(stdout);
        return;
    }
    struct stat st;
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    // PPM stores the top row first while out starts at the bottom, so the encoder is told the row
    // order.
    std::string file = oglEncodePPM(w, h, out.data(), oglRows::bottomFirst);
    // Swapping with an empty vector frees the pixels at once, which clear would not, so they are
    // not held during the write.
    std::vector<unsigned char>().swap(out);
    // The flush brings errors in buffered data to light here, while errno still belongs to them.
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size() && fflush(f) == 0 && !ferror(f);
    int err = ok ? 0 : errno;
    // Closing can report a late write error too, but an earlier failure keeps its own errno.
    if (fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // A cut-off image is worse than none; devices and pipes are not ours to remove.
        if (regular) remove(filename);
        printf("Can't write file '%s': %s!\n", filename, strerror(err ? err : EIO));
        fflush(stdout);
        return;
    }
    printf("Wrote %d x %d pixel %d-way antialiased image to '%s'\n", w, h, aa, filename);
    fflush(stdout);
}
