// The pixel-exact camera: where world points land in pixel terms after each operation, its
// clipping planes, and its OpenGL projection checked against GLU's own perspective and look-at
// matrices and by drawing points through it.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "math/viewpoint.h"
#include "tests/gl_fixture.h"

using vorn::ViewMatrix3d;
using vorn::Viewpoint;
typedef vorn::Vector3dT<double> V3;
typedef vorn::Vector4dT<double> V4;

namespace {

const double kPi = 3.14159265358979323846;

// Pixel position (x, y), depth z and w of a world point under the viewpoint's matrix.
struct Pixel {
    double x, y, z, w;
};
Pixel project(const Viewpoint& v, const V3& p) {
    const V4 c = v.M * V4(p, 1.0);
    return {c.x / c.w, c.y / c.w, c.z / c.w, c.w};
}

// Normalised device coordinates of a world point under a column-major GL matrix.
V3 ndc(const double* gl, const V3& p) {
    double c[4];
    for (int i = 0; i < 4; i++) c[i] = gl[i] * p.x + gl[4 + i] * p.y + gl[8 + i] * p.z + gl[12 + i];
    return V3(c[0] / c[3], c[1] / c[3], c[2] / c[3]);
}

void expectPixel(const Pixel& got, double x, double y, double tol = 1e-9) {
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
}

V3 unit(const V3& v) { return v / length(v); }

struct Camera {
    V3 eye, target, up;
    int w, h;
    double fov;  // horizontal, degrees
    double znear, zfar;
};

const Camera kCameras[] = {
    {{0, 0, 5}, {0, 0, 0}, {0, 1, 0}, 400, 300, 60, 0.1, 100},
    {{3, -4, 2}, {0.5, 0.5, 0.7}, {0, 0, 1}, 900, 600, 45, 0.01, 50},
    {{-2, 1, -3}, {1, 2, 0}, {0.3, 1, 0.2}, 320, 480, 90, 1, 1000},
    {{10, 10, 10}, {0, 0, 0}, {0, 0, 1}, 1280, 720, 30, 0.001, 100000},
};

Viewpoint discretized(const Camera& c) {
    Viewpoint v(c.eye, c.target, c.up);
    v.discretize(c.w, c.h, c.fov);
    return v;
}

// The world point on the ray through image position (px, py) at parameter t from the eye
// (t = 1 on the image plane through R).
V3 onRay(const Viewpoint& v, double px, double py, double t) {
    const V3 q = v.R + v.X * px + v.Y * py;
    return v.E + (q - v.E) * t;
}

}  // namespace

TEST(Viewpoint, WorkedExampleMatrixAndPoints) {
    Viewpoint v(V3(0, 0, 5), V3(0, 0, 0), V3(0, 1, 0));
    v.discretize(400, 300, 60);
    const double f = 200 / std::tan(kPi / 6);  // 346.41...
    const double rows[4][4] = {{f, 0, -200, 1000}, {0, f, -150, 750}, {0, 0, 0, 5}, {0, 0, -1, 5}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_NEAR(v.M(i, j), rows[i][j], 1e-9) << "(" << i << ", " << j << ")";

    const Pixel target = project(v, V3(0, 0, 0));
    expectPixel(target, 200, 150);
    EXPECT_NEAR(target.z, 1, 1e-12);
    EXPECT_NEAR(target.w, 5, 1e-12);
    expectPixel(project(v, V3(5 * std::tan(kPi / 6), 0, 0)), 400, 150);
    const Pixel far = project(v, V3(0, 0, -5));
    EXPECT_NEAR(far.z, 0.5, 1e-12);
    EXPECT_NEAR(far.w, 10, 1e-12);

    const V3 top(0, 5 * std::tan(kPi / 6) * 0.75, 0);
    expectPixel(project(v, top), 200, 300);
    v.flip();
    expectPixel(project(v, V3(0, 0, 0)), 200, 150);
    expectPixel(project(v, top), 200, 0);
}

TEST(Viewpoint, LookAtThenDiscretizeSpansTheFieldOfView) {
    for (const Camera& c : kCameras) {
        SCOPED_TRACE(::testing::Message() << "camera " << (&c - kCameras));
        const Viewpoint v = discretized(c);
        const double d = length(c.eye - c.target);
        // Camera axes in the look-at convention: right = forward x up, true up = right x forward.
        const V3 forward = unit(c.target - c.eye);
        const V3 right = unit(cross(forward, c.up));
        const V3 up = cross(right, forward);
        const double halfW = d * std::tan(c.fov * kPi / 360), halfH = halfW * c.h / c.w;
        const double tol = 1e-9 * c.w;

        const Pixel centre = project(v, c.target);
        expectPixel(centre, c.w / 2.0, c.h / 2.0, tol);
        EXPECT_NEAR(centre.z, 1, 1e-12);
        EXPECT_NEAR(centre.w, d, 1e-12 * d);
        expectPixel(project(v, c.target - right * halfW), 0, c.h / 2.0, tol);
        expectPixel(project(v, c.target + right * halfW), c.w, c.h / 2.0, tol);
        expectPixel(project(v, c.target + up * halfH), c.w / 2.0, c.h, tol);
        expectPixel(project(v, c.target - right * halfW - up * halfH), 0, 0, tol);
        // The same direction twice as far lands on the same pixel at half the depth value.
        const Pixel twice = project(v, c.eye + (c.target + right * halfW - c.eye) * 2.0);
        expectPixel(twice, c.w, c.h / 2.0, tol);
        EXPECT_NEAR(twice.z, 0.5, 1e-12);

        // Square pixels, right-handed, Z toward the eye.
        EXPECT_NEAR(length(v.X), 2 * halfW / c.w, 1e-12);
        EXPECT_NEAR(length(v.Y), length(v.X), 1e-12);
        EXPECT_NEAR(dot(v.X, v.Y), 0, 1e-12);
        EXPECT_NEAR(length(v.Z + forward), 0, 1e-12);
        EXPECT_EQ(v.wid, c.w);
        EXPECT_EQ(v.ht, c.h);
    }
}

TEST(Viewpoint, LookAtConstructorLeavesUnitAxesAndTheTargetAsOrigin) {
    const Viewpoint v(V3(1, 2, 3), V3(1, 2, -1), V3(0, 5, 1));  // up not perpendicular, not unit
    EXPECT_EQ(v.wid, -1);
    EXPECT_EQ(v.ht, -1);
    EXPECT_TRUE(v.perspective);
    for (const V3& a : {v.X, v.Y, v.Z}) EXPECT_NEAR(length(a), 1, 1e-15);
    EXPECT_NEAR(length(v.Z - V3(0, 0, 1)), 0, 1e-15);
    EXPECT_NEAR(length(v.Y - V3(0, 1, 0)), 0, 1e-15);
    EXPECT_NEAR(length(v.X - V3(1, 0, 0)), 0, 1e-15);
    // The target is pixel (0, 0) and a pixel is one world unit until discretize.
    expectPixel(project(v, V3(1, 2, -1)), 0, 0);
    expectPixel(project(v, V3(3, 1, -1)), 2, -1);
}

TEST(Viewpoint, ExplicitPerspectiveConstructorMapsItsGrid) {
    // Oblique pixel steps are allowed: the matrix uses the frame's dual vectors.
    struct Case { V3 eye, origin, xs, ys; };
    for (Case c : {Case{{0, 0, 10}, {-4, -3, 0}, {0.02, 0, 0}, {0, 0.02, 0}},
                   Case{{1, 2, 3}, {0, 0, 0}, {0.01, 0.002, -0.001}, {0.003, 0.012, 0.002}}}) {
        const Viewpoint v(c.eye, c.origin, c.xs, c.ys, 640, 480);
        EXPECT_NEAR(length(v.Z - unit(cross(c.xs, c.ys))), 0, 1e-15);
        for (double t : {1.0, 0.25, 3.0}) {
            const Pixel p = project(v, onRay(v, 123.5, 45.25, t));
            expectPixel(p, 123.5, 45.25, 1e-8);
            EXPECT_NEAR(p.z, 1 / t, 1e-12);
        }
    }
}

TEST(Viewpoint, FlipAndWindowMovePixelsOnly) {
    const Camera& c = kCameras[1];
    const std::vector<V3> points = {{0.5, 0.5, 0.7}, {0, 0, 0}, {1, 1, 0.2}, {-0.3, 0.9, 1.4}};
    const Viewpoint plain = discretized(c);
    Viewpoint flipped(c.eye, c.target, c.up);
    flipped.discretizeFlip(c.w, c.h, c.fov);
    Viewpoint tile = plain;
    tile.window(200, 150, 300, 100);
    EXPECT_EQ(tile.wid, 200);
    EXPECT_EQ(tile.ht, 150);
    EXPECT_NEAR(length(tile.X - plain.X), 0, 0);
    EXPECT_NEAR(length(tile.E - plain.E), 0, 0);
    for (const V3& p : points) {
        const Pixel a = project(plain, p), f = project(flipped, p), t = project(tile, p);
        expectPixel(f, a.x, c.h - a.y, 1e-9);
        expectPixel(t, a.x - 300, a.y - 100, 1e-9);
        EXPECT_NEAR(f.z, a.z, 1e-12);
        EXPECT_NEAR(t.z, a.z, 1e-12);
        EXPECT_NEAR(t.w, a.w, 1e-12);
    }
}

TEST(Viewpoint, ParallelMatrixIsTheAffineInverseOfTheFrame) {
    Viewpoint look = discretized(kCameras[2]);
    look.disablePerspective();
    const Viewpoint oblique(V3(1, -2, 0.5), V3(0.1, 0.02, 0), V3(-0.01, 0.1, 0.03), V3(0.2, 0.1, 2), 100, 80, true);
    EXPECT_FALSE(oblique.perspective);
    EXPECT_NEAR(length(oblique.Z - V3(0.2, 0.1, 2)), 0, 0);  // stored as given
    for (const Viewpoint* v : std::initializer_list<const Viewpoint*>{&look, &oblique}) {
        EXPECT_FALSE(v->perspective);
        // M * [X Y Z R; 0 0 0 1] is the identity.
        const V4 cols[4] = {V4(v->X, 0.0), V4(v->Y, 0.0), V4(v->Z, 0.0), V4(v->R, 1.0)};
        for (int j = 0; j < 4; j++) {
            const V4 r = v->M * cols[j];
            for (int i = 0; i < 4; i++) EXPECT_NEAR(r[i], i == j ? 1 : 0, 1e-12) << i << "," << j;
        }
        for (int j = 0; j < 3; j++) EXPECT_EQ(v->M(3, j), 0.0);
        EXPECT_EQ(v->M(3, 3), 1.0);
    }
}

TEST(Viewpoint, ClipPlanesVanishOnTheirImageEdges) {
    for (const Camera& c : kCameras) {
        SCOPED_TRACE(::testing::Message() << "camera " << (&c - kCameras));
        const Viewpoint v = discretized(c);
        auto value = [&](int i, const V3& p) {
            const V4 k = v.getClip(i);
            return k.x * p.x + k.y * p.y + k.z * p.z + k.w;
        };
        struct Edge { int i; double px, py; double inX, inY; };
        const Edge edges[] = {{0, 0, c.h * 0.3, 5, 0}, {1, double(c.w), c.h * 0.7, -5, 0},
                              {2, c.w * 0.6, 0, 0, 5}, {3, c.w * 0.2, double(c.h), 0, -5}};
        for (const Edge& e : edges) {
            SCOPED_TRACE(e.i);
            for (double t : {0.5, 1.0, 4.0}) {
                const double scale = std::fabs(value(e.i, onRay(v, c.w / 2.0, c.h / 2.0, t)));
                EXPECT_NEAR(value(e.i, onRay(v, e.px, e.py, t)), 0, 1e-9 * scale);
                EXPECT_GT(value(e.i, onRay(v, e.px + e.inX, e.py + e.inY, t)), 0);
                EXPECT_LT(value(e.i, onRay(v, e.px - e.inX, e.py - e.inY, t)), 0);
            }
        }
        for (int other : {7, -1, 4}) {
            const V4 a = v.getClip(other), b = v.getClip(0);
            for (int k = 0; k < 4; k++) EXPECT_EQ(a[k], b[k]) << "edge " << other;
        }
    }
}

TEST(Viewpoint, OpenGLMatrixSpansDepthAndImageAtExtremeRanges) {
    for (const Camera& c : kCameras) {
        SCOPED_TRACE(::testing::Message() << "camera " << (&c - kCameras));
        for (auto range : {std::pair<double, double>{0.001, 100000}, {c.znear, c.zfar}}) {
            const double n = range.first, f = range.second;
            const Viewpoint v = discretized(c);
            double gl[16];
            v.makeOpenGL(gl, n, f);
            const V3 ahead = -v.Z;
            EXPECT_NEAR(ndc(gl, c.eye + ahead * n).z, -1, 1e-9);
            EXPECT_NEAR(ndc(gl, c.eye + ahead * f).z, 1, 1e-9);
            // Pixel (0, 0) and pixel (wid, ht) are the corners of the normalised square, at any depth.
            for (double t : {0.5, 2.0}) {
                const V3 lo = ndc(gl, onRay(v, 0, 0, t)), hi = ndc(gl, onRay(v, c.w, c.h, t));
                EXPECT_NEAR(lo.x, -1, 1e-9);
                EXPECT_NEAR(lo.y, -1, 1e-9);
                EXPECT_NEAR(hi.x, 1, 1e-9);
                EXPECT_NEAR(hi.y, 1, 1e-9);
            }
        }
    }
}

TEST(Viewpoint, ParallelOpenGLMatrixHasALinearDepthRange) {
    // Non-unit, oblique Z: distances are measured along -Z in world units from R.
    const V3 Z(0.3, -0.2, 2);
    const Viewpoint v(V3(1, -2, 0.5), V3(0.1, 0.02, 0), V3(-0.01, 0.1, 0.03), Z, 100, 80, true);
    const V3 ahead = -Z / length(Z);
    for (auto range : {std::pair<double, double>{0.001, 100000}, {-5, 5}, {2, 3}}) {
        const double n = range.first, f = range.second;
        double gl[16];
        v.makeOpenGL(gl, n, f);
        for (double px : {0.0, 37.5, 100.0})
            for (double py : {0.0, 80.0}) {
                const V3 onPlane = v.R + v.X * px + v.Y * py;
                const V3 near = ndc(gl, onPlane + ahead * n), far = ndc(gl, onPlane + ahead * f);
                const V3 mid = ndc(gl, onPlane + ahead * (0.75 * n + 0.25 * f));
                EXPECT_NEAR(near.z, -1, 1e-9);
                EXPECT_NEAR(far.z, 1, 1e-9);
                EXPECT_NEAR(mid.z, -0.5, 1e-9);
                EXPECT_NEAR(near.x, 2 * px / 100 - 1, 1e-9);
                EXPECT_NEAR(far.y, 2 * py / 80 - 1, 1e-9);
            }
        EXPECT_EQ(gl[3], 0.0);
        EXPECT_EQ(gl[15], 1.0);
    }
}

TEST(ViewMatrix3d, RowsAndColumnMajorCopy) {
    ViewMatrix3d m;
    for (int r = 0; r < 4; r++) m.setRow(r, V3(10 * r + 0, 10 * r + 1, 10 * r + 2), 10 * r + 3);
    double gl[16];
    m.makeOpenGL(gl);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(m(i, j), 10 * i + j);
            EXPECT_EQ(gl[j * 4 + i], 10 * i + j);
        }
}

// Both GL cases share one window size, so neither depends on how a resized window's buffers follow.
class ViewpointInGL : public GLTest {
protected:
    static constexpr int W = 180, H = 120;
};

// GLU's perspective (with the vertical angle that goes with the horizontal one) times its
// look-at matrix is the same camera built independently.
TEST_F(ViewpointInGL, MatchesGluPerspectiveTimesLookAt) {
    openWindow(W, H);
    for (const Camera& c : kCameras) {
        SCOPED_TRACE(::testing::Message() << "camera " << (&c - kCameras));
        for (auto range : {std::pair<double, double>{c.znear, c.zfar}, {0.001, 100000}}) {
            const double n = range.first, f = range.second;
            const double fovy = 2 * std::atan(std::tan(c.fov * kPi / 360) * c.h / c.w) * 180 / kPi;
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            gluPerspective(fovy, double(c.w) / c.h, n, f);
            gluLookAt(c.eye.x, c.eye.y, c.eye.z, c.target.x, c.target.y, c.target.z, c.up.x, c.up.y, c.up.z);
            float glu[16];
            glGetFloatv(GL_PROJECTION_MATRIX, glu);
            glLoadIdentity();

            double ours[16];
            discretized(c).makeOpenGL(ours, n, f);
            for (int k = 0; k < 16; k++)
                EXPECT_NEAR(ours[k], glu[k], 2e-6 * std::max(1.0, std::fabs(double(glu[k])))) << "flat index " << k;
        }
    }
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}

// Points drawn through the loaded matrix (model-view identity) light exactly the pixel the
// viewpoint assigns them; points nearer than znear or beyond zfar are clipped away.
TEST_F(ViewpointInGL, DrawnPointsLandOnTheirPixels) {
    const Camera& c = kCameras[1];
    struct Case {
        const char* name;
        int gridW, gridH;        // image the viewpoint is discretized to
        bool flip;
        int tileX, tileY;        // window() corner, or -1 for the whole image
    };
    const Case cases[] = {{"whole image", W, H, false, -1, -1},
                          {"flipped", W, H, true, -1, -1},
                          {"tile of a larger image", 3 * W, 3 * H, false, W, 2 * H}};
    openWindow(W, H);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glPointSize(1);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Viewpoint full(c.eye, c.target, c.up);
        if (k.flip) full.discretizeFlip(k.gridW, k.gridH, c.fov);
        else full.discretize(k.gridW, k.gridH, c.fov);
        Viewpoint v = full;
        if (k.tileX >= 0) v.window(W, H, k.tileX, k.tileY);
        const double n = 0.5, f = 20;
        double gl[16];
        v.makeOpenGL(gl, n, f);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(gl);

        // Sample pixels of the drawing window; each point sits on its pixel's centre.
        const int samples[][2] = {{0, 0}, {W - 1, H - 1}, {17, 93}, {150, 8}, {W / 2, H / 2}};
        for (auto s : samples) {
            const double px = s[0] + 0.5, py = s[1] + 0.5;
            // Distance from the eye along the view direction of the image plane through R.
            const double plane = length(v.E - c.target);
            struct Depth { double dist; bool visible; };
            for (Depth d : {Depth{1.0, true}, Depth{19.0, true}, Depth{0.4, false}, Depth{21.0, false}}) {
                const V3 p = onRay(v, px, py, d.dist / plane);
                ASSERT_NEAR(project(v, p).w, d.dist, 1e-9);
                glClearColor(0, 0, 0, 1);
                glClear(GL_COLOR_BUFFER_BIT);
                glColor3f(1, 1, 1);
                glBegin(GL_POINTS);
                glVertex3dv(p);
                glEnd();
                // The same point in the untiled image is at (px + tileX, py + tileY).
                if (k.tileX >= 0) expectPixel(project(full, p), px + k.tileX, py + k.tileY, 1e-6);
                const std::string all = gltest::pixelsRGB(W, H);
                int lit = 0, litX = -1, litY = -1;
                for (int y = 0; y < H; y++)
                    for (int x = 0; x < W; x++)
                        if (all[(size_t(y) * W + x) * 3] != 0) lit++, litX = x, litY = y;
                SCOPED_TRACE(::testing::Message() << "pixel " << s[0] << "," << s[1] << " at distance " << d.dist);
                if (d.visible) {
                    ASSERT_EQ(lit, 1);
                    EXPECT_EQ(litX, s[0]);
                    EXPECT_EQ(litY, s[1]);
                    EXPECT_RGB_NEAR(gltest::pixel(s[0], s[1]), 255, 255, 255, 2);
                } else {
                    EXPECT_EQ(lit, 0);
                }
            }
        }
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}
