// Shared GL test set-up: one freeglut window per test process, drawn into its back buffer and
// read back with glReadPixels.
#pragma once
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "math/vector.h"

namespace gltest {

// Connects this process to the X display, retrying for a while, and stays connected until it
// exits. The X server resets whenever its last client leaves and turns away whoever connects
// meanwhile; with tests starting and ending all the time, a process's first connection can hit
// such a moment, but none made while this one is held can. window() does this first; call it
// before anything else in the process connects (GLUT set-up of its own, a program started).
// With DISPLAY unset or empty it does nothing, so that a test of a program needing no X server
// (the renderer) runs without one.
void holdDisplay();

// Creates the test window on first use (double-buffered RGBA, depth and stencil; GLEW
// initialised) and makes its client area exactly w x h; the viewport is the whole window.
// A new window is waited for until it is shown and drawn once; from then on GLUT calls its
// display callback only for redisplays the code posts or new sizes, never because other
// processes' windows cover or uncover it. Any redisplay pending on return has been done.
void window(int w, int h);

// Title of the X window that the current GL context draws into ("" if it has none).
std::string windowTitle();

// RGBA bytes of one pixel of the back buffer, (0, 0) the bottom-left.
std::array<int, 4> pixel(int x, int y);

// The whole w x h back buffer, bottom row first, tightly packed RGB.
std::string pixelsRGB(int w, int h);

// Window pixel (x, y) of a world point under a column-major world-to-clip matrix, for a
// viewport of w x h at the window's origin. z of the result is normalised depth in [0, 1].
vorn::Vector3dT<double> project(const vorn::mat4& clipFmWorld, const vorn::Vector3dT<double>& p,
                                int w, int h);

// Drains the GL error queue; returns the first error found (GL_NO_ERROR if none).
GLenum drainErrors();

// One unit is one pixel of a w x h viewport at the window's origin; z in [-1, 1] maps to depth
// (1 - z) / 2. Projection and modelview are replaced, the modelview is current afterwards.
void pixelSpace(int w, int h);

// A temporary file that a death test's parent and its re-run child agree on: named only by what
// both processes share, the binary and the test.
std::string sharedTempPath(const std::string& name);

// Standard output of a shell command.
std::string commandOutput(const std::string& cmd);

// The bytes of a file ("" if it cannot be read).
std::string fileContents(const std::string& path);

}  // namespace gltest

// Expects a vector's three components within tol of (ex, ey, ez).
#define EXPECT_VEC_NEAR(v, ex, ey, ez, tol)                  \
    do {                                                     \
        vorn::Vector3dT<double> v_ = (v);                    \
        EXPECT_NEAR(v_.x, (ex), (tol)) << "x";               \
        EXPECT_NEAR(v_.y, (ey), (tol)) << "y";               \
        EXPECT_NEAR(v_.z, (ez), (tol)) << "z";               \
    } while (0)

// Fixture for tests that draw: opens the window at the size the test asks for.
class GLTest : public ::testing::Test {
protected:
    void openWindow(int w, int h) { gltest::window(w, h); }
};

// Expects two colours within tol steps of 255 per channel.
#define EXPECT_RGB_NEAR(px, r, g, b, tol)        \
    do {                                         \
        auto px_ = (px);                         \
        EXPECT_NEAR(px_[0], (r), (tol)) << "red";   \
        EXPECT_NEAR(px_[1], (g), (tol)) << "green"; \
        EXPECT_NEAR(px_[2], (b), (tol)) << "blue";  \
    } while (0)
