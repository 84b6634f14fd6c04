// Feedback capture in a real context: what a drawing would put on the screen comes back as the
// triangles of its polygons, each corner where the matrices place it, with what the GL passes on,
// however much is drawn, and with the GL's state as it was.
#include "glutil/feedback.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "math/vector.h"
#include "tests/gl_fixture.h"

namespace {

typedef std::array<double, 3> point;

const int W = 64, H = 48;

// A projection with a perspective divide and a shift, so that a corner lands where only the
// whole matrix and the divide put it.
vorn::mat4 projection() {
    vorn::mat4 m = vorn::mat4::identity();
    m(0, 0) = 0.5f, m(0, 3) = 0.1f, m(1, 1) = 0.8f, m(2, 2) = -0.6f, m(2, 3) = 0.2f, m(3, 2) = -0.5f, m(3, 3) = 1.0f;
    return m;
}

point ndcOf(const vorn::mat4& m, const point& p) {
    const vorn::Vector4dT<float> c = m * vorn::Vector4dT<float>(float(p[0]), float(p[1]), float(p[2]), 1.0f);
    return {c.x / c.w, c.y / c.w, c.z / c.w};
}

struct corner {
    point ndc;
    std::array<float, 8> passed;
};

std::vector<corner> triangles(const oglFeedback& f, int passed) {
    std::vector<corner> out;
    f.triangles([&](const oglFeedbackCorner& c) {
        corner k = {{c.ndc[0], c.ndc[1], c.ndc[2]}, {}};
        for (int i = 0; i < passed; i++) k.passed[i] = c.passed[i];
        out.push_back(k);
    });
    return out;
}

class Feedback : public GLTest {
protected:
    void SetUp() override {
        openWindow(W, H);
        glUseProgramObjectARB(0);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection());
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
    }
};

}  // namespace

// The signed area, in x and y, of the triangle a, b, c.
double area(const point& a, const point& b, const point& c) {
    return 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
}

// A triangle, a point and a line that are no triangles, and a quadrilateral: the triangle's
// corners come back where the matrices put them, in drawing order, and the quadrilateral as
// triangles between its corners that cover it exactly, for both kinds of capture, every corner
// with the colour and texture coordinates it was drawn with.
TEST_F(Feedback, PolygonsComeBackAsTrianglesWhereTheMatricesPutThem) {
    const point tri[3] = {{-0.5, -0.4, -1.0}, {0.6, -0.3, -1.5}, {0.1, 0.5, -0.8}};
    const point quad[4] = {{-0.3, -0.3, -1.2}, {0.3, -0.3, -1.2}, {0.3, 0.3, -1.4}, {-0.3, 0.3, -1.4}};
    auto draw = [&] {
        glColor4f(0.25f, 0.5f, 0.75f, 1.0f);
        glTexCoord4f(0.125f, -2.0f, 3.0f, 1.0f);
        glBegin(GL_TRIANGLES);
        for (const point& p : tri) glVertex3dv(p.data());
        glEnd();
        glBegin(GL_POINTS);
        glVertex3d(0, 0, -1);
        glEnd();
        glBegin(GL_LINES);
        glVertex3d(-0.2, 0, -1);
        glVertex3d(0.2, 0, -1);
        glEnd();
        glBegin(GL_QUADS);
        for (const point& p : quad) glVertex3dv(p.data());
        glEnd();
    };
    // The GL's own float arithmetic places a corner to within this.
    const double tol = 1e-5;
    point q[4];
    for (int k = 0; k < 4; k++) q[k] = ndcOf(projection(), quad[k]);
    const double quadArea = area(q[0], q[1], q[2]) + area(q[0], q[2], q[3]);
    const struct {
        GLenum type;
        int passed;
    } kinds[] = {{GL_3D, 0}, {GL_3D_COLOR_TEXTURE, 8}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.type == GL_3D ? "GL_3D" : "GL_3D_COLOR_TEXTURE");
        oglFeedback f(kind.type);
        f.capture(draw);
        const std::vector<corner> got = triangles(f, kind.passed);
        ASSERT_EQ(got.size(), 9u) << "the triangle and the quadrilateral's two";
        for (int i = 0; i < 3; i++) {
            const point want = ndcOf(projection(), tri[i]);
            for (int k = 0; k < 3; k++) EXPECT_NEAR(got[i].ndc[k], want[k], tol) << "corner " << i << ", axis " << k;
        }
        double covered = 0;
        for (int i = 3; i < 9; i++) {
            int near = 0;
            for (const point& c : q)
                near += std::fabs(got[i].ndc[0] - c[0]) < tol && std::fabs(got[i].ndc[1] - c[1]) < tol &&
                        std::fabs(got[i].ndc[2] - c[2]) < tol;
            EXPECT_EQ(near, 1) << "corner " << i << " is one of the quadrilateral's";
            if (i % 3 == 2) covered += area(got[i - 2].ndc, got[i - 1].ndc, got[i].ndc);
        }
        EXPECT_NEAR(covered, quadArea, tol);
        if (!kind.passed) continue;
        const float passed[8] = {0.25f, 0.5f, 0.75f, 1.0f, 0.125f, -2.0f, 3.0f, 1.0f};
        for (size_t i = 0; i < got.size(); i++)
            for (int k = 0; k < 8; k++) EXPECT_EQ(got[i].passed[k], passed[k]) << "corner " << i << ", value " << k;
    }
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}

// A drawing far larger than the buffer given first comes back whole, and again at once with the
// buffer it grew to; a triangle facing away is captured even where culling was on, and the
// viewport, depth range, culling and polygon mode are as they were afterwards.
TEST_F(Feedback, AllOfALargeDrawingComesBackAndTheStateStaysAsItWas) {
    const int rows = 40, columns = 50;
    int runs = 0;
    auto draw = [&] {
        runs++;
        glBegin(GL_TRIANGLES);
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++) {
                // Clockwise, so facing away under the default front face.
                const double x = -0.9 + 1.8 * c / columns, y = -0.9 + 1.8 * r / rows;
                glVertex3d(x, y, -1.0);
                glVertex3d(x, y + 0.01, -1.0);
                glVertex3d(x + 0.01, y, -1.0);
            }
        glEnd();
    };
    glViewport(3, 4, 20, 10);
    glDepthRange(0.2, 0.7);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    oglFeedback f(GL_3D, 16);
    f.capture(draw);
    EXPECT_GT(runs, 1) << "the buffer given first cannot hold it";
    const std::vector<corner> got = triangles(f, 0);
    ASSERT_EQ(got.size(), size_t(3 * rows * columns));
    // The last triangle's last corner.
    const double x = -0.9 + 1.8 * (columns - 1) / columns, y = -0.9 + 1.8 * (rows - 1) / rows;
    const point last = ndcOf(projection(), {x + 0.01, y, -1.0});
    for (int k = 0; k < 3; k++) EXPECT_NEAR(got.back().ndc[k], last[k], 1e-5);
    runs = 0;
    f.capture(draw);
    EXPECT_EQ(runs, 1) << "the grown buffer holds it at the first try";

    GLint viewport[4], polygonMode[2];
    GLfloat depthRange[2];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(viewport[0], 3);
    EXPECT_EQ(viewport[1], 4);
    EXPECT_EQ(viewport[2], 20);
    EXPECT_EQ(viewport[3], 10);
    EXPECT_FLOAT_EQ(depthRange[0], 0.2f);
    EXPECT_FLOAT_EQ(depthRange[1], 0.7f);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(polygonMode[0], GL_LINE);
    glViewport(0, 0, W, H);
    glDepthRange(0, 1);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}
