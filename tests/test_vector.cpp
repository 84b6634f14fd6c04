// Vectors, matrices and frames: layout as OpenGL reads it, the arithmetic's fixed results, the
// frame construction, and matrices behaving on the CPU exactly as they do once loaded into GL.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "math/vector.h"
#include "tests/gl_fixture.h"

using vorn::Axes3d;
using vorn::mat4;
using vorn::Vector3dT;
using vorn::Vector4dT;

namespace {

template <class T>
void expectVec(const Vector3dT<T>& v, double x, double y, double z, double tol = 0) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// A rotation-and-translation matrix with distinct entries, so a swapped index shows.
mat4 sampleMatrix() {
    const float m[16] = {0.36f, 0.48f, -0.8f, 0,  -0.8f, 0.6f, 0, 0,
                         0.48f, 0.64f, 0.6f, 0,   1.5f, -2.0f, 0.25f, 1};
    return mat4(m);
}

}  // namespace

TEST(VectorLayout, ComponentsAreContiguousAsGLArrays) {
    static_assert(sizeof(Vector3dT<float>) == 3 * sizeof(float), "three floats, nothing else");
    static_assert(sizeof(Vector3dT<double>) == 3 * sizeof(double), "three doubles, nothing else");
    static_assert(sizeof(Vector4dT<float>) == 4 * sizeof(float), "four floats, nothing else");
    static_assert(sizeof(mat4) == 16 * sizeof(float), "sixteen floats, nothing else");
    static_assert(std::is_standard_layout<mat4>::value, "passed to GL as a float array");

    Vector3dT<float> v(1, 2, 3);
    const float* p = v;
    EXPECT_EQ(p, &v.x);
    EXPECT_EQ(p[1], 2.0f);
    EXPECT_EQ(p[2], 3.0f);
    Vector4dT<float> h(1, 2, 3, 4);
    EXPECT_EQ(static_cast<float*>(h)[3], 4.0f);

    // Element (row i, column j) is component i of column j, at flat index 4j + i; zero by default.
    mat4 m;
    for (int k = 0; k < 16; k++) EXPECT_EQ(m[k], 0.0f);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m(i, j) = float(10 * i + j);
    const float* flat = m;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            EXPECT_EQ(flat[4 * j + i], float(10 * i + j));
            EXPECT_EQ(m.c[j][i], float(10 * i + j));
        }
}

TEST(Vector3d, ConstructionAndArithmetic) {
    expectVec(Vector3dT<float>(2.5), 2.5, 2.5, 2.5);
    const float column[3] = {4, -5, 6};
    expectVec(Vector3dT<float>(column), 4, -5, 6);
    // Widening keeps the float's exact value.
    Vector3dT<double> wide = Vector3dT<float>(0.1f, 0.2f, 0.3f);
    EXPECT_EQ(wide.x, double(0.1f));
    EXPECT_EQ(wide.z, double(0.3f));

    const Vector3dT<double> a(1, 2, 3), b(-4, 0.5, 2);
    expectVec(a + b, -3, 2.5, 5);
    expectVec(a - b, 5, 1.5, 1);
    expectVec(a * 2.0, 2, 4, 6);
    // A scalar of another type is converted first: an unsigned 16-bit count times a float vector.
    const uint16_t count = 40000;
    expectVec(count * Vector3dT<float>(0.5f, -1, 2), 20000, -40000, 80000);
    Vector3dT<double> c = a;
    Vector3dT<double>& same = (c *= -3.0);
    EXPECT_EQ(&same, &c);
    expectVec(c, -3, -6, -9);
}

TEST(Vector3d, DivisionMultipliesByOneReciprocal) {
    // In float, 5/3 and 5*(1/3) round differently (1.6666666 vs 1.6666667): the reciprocal form
    // is the defined result.
    const Vector3dT<float> q = Vector3dT<float>(5, 7, 10) / 3.0f;
    EXPECT_EQ(q.x, 1.6666667461395264f);
    EXPECT_EQ(q.y, 2.3333334922790527f);
    EXPECT_EQ(q.z, 3.3333334922790527f);
}

TEST(Vector3d, DotCrossLengthAndDirection) {
    const Vector3dT<double> x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    expectVec(cross(x, y), 0, 0, 1);
    expectVec(cross(y, z), 1, 0, 0);
    expectVec(cross(z, x), 0, 1, 0);
    const Vector3dT<double> a(2, -3, 4), b(-1, 5, 0.5);
    // (a.y b.z - a.z b.y, a.z b.x - a.x b.z, a.x b.y - a.y b.x)
    expectVec(cross(a, b), -21.5, -5, 7);
    expectVec(cross(b, a), 21.5, 5, -7);
    EXPECT_EQ(dot(a, cross(a, b)), 0.0);
    EXPECT_EQ(dot(a, b), -2 - 15 + 2);
    EXPECT_EQ(length(Vector3dT<double>(3, 4, 12)), 13.0);

    const Vector3dT<double> d = Vector3dT<double>(3, 4, 12).dir();
    expectVec(d, 3 / 13.0, 4 / 13.0, 12 / 13.0, 1e-15);
    EXPECT_NEAR(length(Vector3dT<float>(1e-3f, -2e-3f, 5e-4f).dir()), 1.0f, 1e-6f);
    // Nothing guards the zero vector: its direction is not finite.
    const Vector3dT<double> zero = Vector3dT<double>(0.0).dir();
    EXPECT_FALSE(std::isfinite(zero.x));
    EXPECT_FALSE(std::isfinite((Vector3dT<float>(1, 2, 3) / 0.0f).y));
}

TEST(Axes3d, OrthoBuildsARightHandedFrameKeepingX) {
    struct Case { Vector3dT<double> x, y; };
    for (Case c : {Case{{1, 0, 0}, {1, 1, 0}}, Case{{0.3, -2, 1}, {4, 0.5, -1}},
                   Case{{0, 0, 5}, {0.1, 3, 1}}, Case{{1, 1, 1}, {-1, 0.2, 0.7}}}) {
        Axes3d f(c.x, c.y, Vector3dT<double>(9.0));
        f.ortho();
        // Unnormalised: z = x cross y, then y = (old y)|x|^2 - x (x . old y).
        const Vector3dT<double> z = cross(c.x, c.y);
        expectVec(f.z, z.x, z.y, z.z, 1e-12);
        const Vector3dT<double> y = c.y * dot(c.x, c.x) - c.x * dot(c.x, c.y);
        expectVec(f.y, y.x, y.y, y.z, 1e-12);
        expectVec(f.x, c.x.x, c.x.y, c.x.z);

        const Vector3dT<double> ux = f.x.dir(), uy = f.y.dir(), uz = f.z.dir();
        EXPECT_NEAR(dot(ux, uy), 0, 1e-12);
        EXPECT_NEAR(dot(uy, uz), 0, 1e-12);
        EXPECT_NEAR(dot(uz, ux), 0, 1e-12);
        const Vector3dT<double> handed = cross(ux, uy) - uz;
        EXPECT_NEAR(length(handed), 0, 1e-12);
        // y stays in the plane of the old x and y, on the old y's side.
        EXPECT_NEAR(dot(uy, cross(c.x, c.y)), 0, 1e-12);
        EXPECT_GT(dot(uy, c.y), 0);
    }
    Axes3d parallel(Vector3dT<double>(1, 2, 3), Vector3dT<double>(-2, -4, -6), Vector3dT<double>(1.0));
    parallel.ortho();
    expectVec(parallel.z, 0, 0, 0);
    expectVec(parallel.y, 0, 0, 0);
}

TEST(Mat4, ProductsWithVectorsAndMatrices) {
    const mat4 m = sampleMatrix();
    const Vector4dT<float> t = m * Vector4dT<float>(0, 0, 0, 1);
    for (int i = 0; i < 4; i++) EXPECT_EQ(t[i], m.c[3][i]);
    const Vector4dT<float> v(0.5f, -2, 3, 1);
    const Vector4dT<float> same = mat4::identity() * v;
    for (int i = 0; i < 4; i++) EXPECT_EQ(same[i], v[i]);
    // Component i = sum over j of m(i, j) v[j].
    const Vector4dT<float> r = m * v;
    for (int i = 0; i < 4; i++) {
        double expected = 0;
        for (int j = 0; j < 4; j++) expected += double(m(i, j)) * v[j];
        EXPECT_NEAR(r[i], expected, 1e-6);
    }
    // (A B) v = A (B v)
    mat4 b = mat4::identity();
    b(0, 1) = 2;
    b(2, 3) = -1;
    b(3, 3) = 2;
    const Vector4dT<float> ab = (m * b) * v, a_b = m * (b * v);
    for (int i = 0; i < 4; i++) EXPECT_NEAR(ab[i], a_b[i], 1e-5);
}

// The inverse undoes the matrix from both sides, to double precision's rounding of the float
// entries, for the kinds of matrix the program inverts: a rigid motion, a camera's projection
// times its view (w row not 0 0 0 1), a scaled and sheared one, and one whose first column has
// its only non-zero entry last, so that rows must be exchanged. A singular matrix has none:
// inverse says so and leaves the output as it was.
TEST(Mat4, InverseUndoesTheMatrixOrSaysItHasNone) {
    // A perspective projection, near 0.5, far 20, about 53 degrees wide, times a view turned
    // about x and moved back.
    const float perspective[16] = {1.6f, 0, 0, 0, 0, 2.4f, 0, 0, 0, 0, -1.0513f, -1, 0, 0, -1.0256f, 0};
    const float view[16] = {1, 0, 0, 0, 0, 0.8f, -0.6f, 0, 0, 0.6f, 0.8f, 0, -0.5f, -0.2f, -3.2f, 1};
    mat4 sheared = mat4::identity();
    sheared(0, 0) = 3.0f, sheared(0, 1) = 0.7f, sheared(1, 1) = 0.02f, sheared(2, 0) = -1.5f, sheared(2, 2) = 250.0f;
    sheared(1, 3) = 4.0f;
    mat4 exchanged;
    exchanged(3, 0) = 2.0f, exchanged(0, 1) = 1.0f, exchanged(1, 2) = -0.5f, exchanged(2, 3) = 1.0f;
    exchanged(0, 3) = 0.25f;
    const struct {
        const char* name;
        mat4 m;
    } invertible[] = {
        {"rigid", sampleMatrix()},
        {"projective", mat4(perspective) * mat4(view)},
        {"sheared", sheared},
        {"rows exchanged", exchanged},
    };
    for (const auto& c : invertible) {
        SCOPED_TRACE(c.name);
        double inv[16];
        ASSERT_TRUE(vorn::inverse(c.m, inv));
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                double right = 0, left = 0;
                for (int k = 0; k < 4; k++) {
                    right += double(c.m(i, k)) * inv[4 * j + k];
                    left += inv[4 * k + i] * double(c.m(k, j));
                }
                EXPECT_NEAR(right, i == j ? 1.0 : 0.0, 1e-12) << "M inverse(M) at " << i << ", " << j;
                EXPECT_NEAR(left, i == j ? 1.0 : 0.0, 1e-12) << "inverse(M) M at " << i << ", " << j;
            }
    }

    // Row 2 twice row 0; and the matrix of nothing but zeros.
    mat4 dependent = sampleMatrix();
    for (int j = 0; j < 4; j++) dependent(2, j) = 2.0f * dependent(0, j);
    for (const mat4& m : {dependent, mat4()}) {
        double inv[16];
        for (double& v : inv) v = 7.0;
        EXPECT_FALSE(vorn::inverse(m, inv));
        for (double v : inv) EXPECT_EQ(v, 7.0);
    }
}

// Both GL cases share one window size, so neither depends on how a resized window's buffers follow.
class Mat4InGL : public GLTest {
protected:
    static constexpr int w = 80, h = 60;
};

// The CPU product agrees with GL's own matrix stack: loading A and multiplying by B in GL gives
// the same 16 floats as A*B here.
TEST_F(Mat4InGL, ComposesLikeTheGLMatrixStack) {
    openWindow(w, h);
    const mat4 a = sampleMatrix();
    mat4 b = mat4::identity();
    b(0, 0) = 0.5f;
    b(1, 2) = 1.25f;
    b(0, 3) = -3.0f;
    b(3, 2) = 0.125f;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadMatrixf(a);
    glMultMatrixf(b);
    float got[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, got);
    glPopMatrix();
    const mat4 ab = a * b;
    for (int k = 0; k < 16; k++) EXPECT_NEAR(got[k], ab[k], 1e-6) << "flat index " << k;
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}

// A matrix handed to GL as 16 floats places a point on the pixel the CPU product predicts.
TEST_F(Mat4InGL, TransformsPointsAsOnTheCPU) {
    openWindow(w, h);
    // A perspective-like matrix with a translation and a non-trivial w row.
    mat4 m = mat4::identity();
    m(0, 0) = 0.6f;
    m(0, 1) = 0.2f;
    m(1, 1) = 0.8f;
    m(0, 3) = 0.1f;
    m(1, 3) = -0.2f;
    m(2, 2) = 0.5f;
    m(3, 2) = 0.25f;
    m(3, 3) = 1.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(m);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    const Vector3dT<double> points[] = {{0.3, 0.4, 0.5}, {-0.7, -0.55, 1.0}, {0.5, -0.3, -1.2}};
    for (const auto& p : points) {
        const Vector4dT<float> c = m * Vector4dT<float>(p, 1.0f);
        const double px = (c.x / c.w + 1) * 0.5 * w, py = (c.y / c.w + 1) * 0.5 * h;
        // Keep the expected pixel clear of its borders, where rounding could go either way.
        ASSERT_LT(std::fabs(px - std::floor(px) - 0.5), 0.4) << "sample point near a pixel edge";
        ASSERT_LT(std::fabs(py - std::floor(py) - 0.5), 0.4) << "sample point near a pixel edge";
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glPointSize(1);
        glColor3f(1, 1, 1);
        glBegin(GL_POINTS);
        glVertex3dv(p);
        glEnd();
        const int ix = int(std::floor(px)), iy = int(std::floor(py));
        SCOPED_TRACE(::testing::Message() << "pixel " << px << ", " << py);
        EXPECT_RGB_NEAR(gltest::pixel(ix, iy), 255, 255, 255, 2);
        int lit = 0;
        const std::string all = gltest::pixelsRGB(w, h);
        for (size_t k = 0; k < all.size(); k += 3) lit += all[k] != 0;
        EXPECT_EQ(lit, 1);
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}
