// Drawing helpers: lines, text labels and directional lights, in a real context.
#include "glutil/draw.h"

#include <GL/freeglut.h>

#include <functional>
#include <string>

#include "tests/gl_fixture.h"

namespace {

typedef vorn::Vector3dT<double> V;
const int W = 128, H = 64;

void clearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

std::array<float, 4> light(GLenum l, GLenum what) {
    std::array<float, 4> v{};
    glGetLightfv(l, what, v.data());
    return v;
}

void expectVec4(const std::array<float, 4>& got, float x, float y, float z, float w) {
    EXPECT_NEAR(got[0], x, 1e-6);
    EXPECT_NEAR(got[1], y, 1e-6);
    EXPECT_NEAR(got[2], z, 1e-6);
    EXPECT_NEAR(got[3], w, 1e-6);
}

double rasterX() {
    GLfloat p[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, p);
    return p[0];
}

// Pixels of colour (r, g, b) inside the window rectangle [x0, x1) x [y0, y1).
int countColour(int x0, int y0, int x1, int y1, int r, int g, int b) {
    std::string rgb = gltest::pixelsRGB(W, H);
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(&rgb[(size_t(y) * W + x) * 3]);
            if (std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2) n++;
        }
    return n;
}

class DrawTest : public GLTest {
protected:
    void SetUp() override {
        openWindow(W, H);
        gltest::pixelSpace(W, H);
    }
};

TEST_F(DrawTest, DirectionLightSetsPositionAndColouredTerms) {
    struct Case {
        GLenum light;
        V direction, colour;
        double ambient, diffuse, specular;
        float pos[4], amb[4], dif[4], spec[4];
    };
    const Case cases[] = {
        {GL_LIGHT1, V(0, 0, -1), V(0.05, 0.1, 0.2), 0.4, 0.3, 0.0,
         {0, 0, -1, 0}, {0.02f, 0.04f, 0.08f, 0}, {0.015f, 0.03f, 0.06f, 0}, {0, 0, 0, 1}},
        {GL_LIGHT0, V(0, 0, 5), V(1, 0.5, 0.25), 0.2, 1.0, 0.7,  // any length: the same light
         {0, 0, 1, 0}, {0.2f, 0.1f, 0.05f, 0}, {1, 0.5f, 0.25f, 0}, {0.7f, 0.7f, 0.7f, 1}},
        {GL_LIGHT2, V(3, 0, 4), V(1, 1, 1), 0, 0, 1, {0.6f, 0, 0.8f, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}},
    };
    glLoadIdentity();  // positions are stored in eye space, through the current modelview
    for (const Case& c : cases) {
        SCOPED_TRACE("light " + std::to_string(c.light - GL_LIGHT0));
        glDisable(c.light);
        oglDirectionLight(c.light, c.direction, c.colour, c.ambient, c.diffuse, c.specular);
        EXPECT_TRUE(glIsEnabled(c.light));
        expectVec4(light(c.light, GL_POSITION), c.pos[0], c.pos[1], c.pos[2], c.pos[3]);
        expectVec4(light(c.light, GL_AMBIENT), c.amb[0], c.amb[1], c.amb[2], c.amb[3]);
        expectVec4(light(c.light, GL_DIFFUSE), c.dif[0], c.dif[1], c.dif[2], c.dif[3]);
        expectVec4(light(c.light, GL_SPECULAR), c.spec[0], c.spec[1], c.spec[2], c.spec[3]);
        glDisable(c.light);
    }
}

TEST_F(DrawTest, DirectionLightPositionFollowsTheModelviewOfTheCall) {
    glPushMatrix();
    glRotatef(90, 0, 0, 1);  // turns +x into +y
    oglDirectionLight(GL_LIGHT3, V(2, 0, 0), V(1, 1, 1), 0, 1, 0);
    glPopMatrix();
    expectVec4(light(GL_LIGHT3, GL_POSITION), 0, 1, 0, 0);
    glDisable(GL_LIGHT3);
}

TEST_F(DrawTest, ZeroDirectionGivesOpenGLsDefaultDirectionNotNaN) {
    oglDirectionLight(GL_LIGHT4, V(0, 0, 0), V(1, 1, 1), 0, 1, 0);
    expectVec4(light(GL_LIGHT4, GL_POSITION), 0, 0, 1, 0);
    glDisable(GL_LIGHT4);
}

TEST_F(DrawTest, DirectionalLightShadesAFacingSurface) {
    // Default material: ambient 0.2, diffuse 0.8; light model ambient 0.2. A light straight
    // along the normal adds 0.8 x diffuse x colour, wherever the surface is.
    clearTo(0, 0, 0);
    glEnable(GL_LIGHTING);
    oglDirectionLight(GL_LIGHT0, V(0, 0, 5), V(1, 0.5, 0.25), 0.0, 1.0, 0.0);
    glNormal3f(0, 0, 1);
    glRectf(0, 0, W, H);
    glDisable(GL_LIGHTING);
    glDisable(GL_LIGHT0);
    const double base = 0.2 * 0.2;
    auto expect = [&](double c) { return int((base + 0.8 * c) * 255 + 0.5); };
    EXPECT_RGB_NEAR(gltest::pixel(10, 10), expect(1), expect(0.5), expect(0.25), 2);
    EXPECT_RGB_NEAR(gltest::pixel(100, 50), expect(1), expect(0.5), expect(0.25), 2);
}

TEST_F(DrawTest, LineIsDrawnInTheCurrentColourAndLeavesTexturingOff) {
    clearTo(0, 0, 0);
    glEnable(GL_TEXTURE_2D);
    glColor3f(0, 1, 0);
    oglLine(V(10, 20.5, 0), V(110, 20.5, 0));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_RGB_NEAR(gltest::pixel(60, 20), 0, 255, 0, 1);
    EXPECT_RGB_NEAR(gltest::pixel(60, 22), 0, 0, 0, 0);
    EXPECT_RGB_NEAR(gltest::pixel(120, 20), 0, 0, 0, 0);  // past its end
    glColor3f(1, 1, 1);
}

TEST_F(DrawTest, PrintDrawsTheLabelInFrontOfEverythingAndRestoresTheEnables) {
    struct Case {
        bool lighting, depth;
    };
    const Case cases[] = {{false, false}, {true, true}, {true, false}, {false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("lighting ") + (c.lighting ? "on" : "off") + ", depth " + (c.depth ? "on" : "off"));
        clearTo(0, 0, 0);
        // A depth buffer at the near plane hides everything drawn with the depth test on.
        glClearDepth(0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1);
        if (c.lighting) glEnable(GL_LIGHTING); else glDisable(GL_LIGHTING);
        if (c.depth) glEnable(GL_DEPTH_TEST); else glDisable(GL_DEPTH_TEST);
        glColor4f(1, 0, 0, 1);  // unlit red, whatever the lighting state

        oglPrint(V(20, 30, 0), "WWWW");

        EXPECT_EQ(bool(glIsEnabled(GL_LIGHTING)), c.lighting);
        EXPECT_EQ(bool(glIsEnabled(GL_DEPTH_TEST)), c.depth);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 1);
        EXPECT_FLOAT_EQ(colour[1], 0);
        EXPECT_FLOAT_EQ(colour[2], 0);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);

        // The text sits right of and above its raster position, 12-pixel font.
        int width = 4 * glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, 'W');
        EXPECT_GT(countColour(20, 28, 20 + width, 30 + 12, 255, 0, 0), 20);
        EXPECT_EQ(countColour(0, 0, W, H, 255, 0, 0), countColour(20, 27, 20 + width + 1, 30 + 13, 255, 0, 0))
            << "red outside the label's box";
    }
    glColor4f(1, 1, 1, 1);
}

TEST_F(DrawTest, EmptyTextOnlySetsTheRasterPosition) {
    clearTo(0, 0, 0);
    oglPrint(V(40, 10, 0), "");
    EXPECT_NEAR(rasterX(), 40, 1e-4);
    EXPECT_EQ(countColour(0, 0, W, H, 0, 0, 0), W * H);
}

TEST_F(DrawTest, PrintfFormatsAndCutsTheResultTo999Characters) {
    // Each character moves the raster position by its advance width, so the distance moved
    // tells how many characters were drawn.
    const double m = glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, 'm');
    struct Case {
        const char* what;
        std::function<void()> print;
        double advance;
    };
    const std::string longText(1500, 'm');
    const Case cases[] = {
        {"formatted like printf", [] { oglPrintf(V(0, 10, 0), "%03d%s", 7, "mm"); },
         2.0 * glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, '0') + glutBitmapWidth(GLUT_BITMAP_HELVETICA_12, '7') + 2 * m},
        {"999 characters fit", [&] { oglPrintf(V(0, 10, 0), "%s", longText.substr(0, 999).c_str()); }, 999 * m},
        {"1000 are cut to 999", [&] { oglPrintf(V(0, 10, 0), "%s", longText.substr(0, 1000).c_str()); }, 999 * m},
        {"1500 are cut to 999", [&] { oglPrintf(V(0, 10, 0), "%s", longText.c_str()); }, 999 * m},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.print();
        EXPECT_NEAR(rasterX(), c.advance, 1e-3);
    }
}

}  // namespace

// A pixel overlay draws in the rectangle's own pixels, cut at its edge, over whatever depth the
// frame left, and hands back the frame's state untouched.
TEST_F(DrawTest, PixelOverlayDrawsInItsRectangleOnlyAndPutsEveryStateBack) {
    clearTo(0, 0, 0);
    glViewport(0, 0, W, H);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-5, 5, -5, 5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glClearDepth(0);  // a frame whose depth would hide anything drawn with the test on
    glClear(GL_DEPTH_BUFFER_BIT);
    GLfloat projBefore[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projBefore);

    oglBeginPixelOverlay(40, 16, 30, 20);
    glColor4f(1, 0, 0, 1);
    glBegin(GL_QUADS);  // from the rectangle's pixel (10, 5) to far beyond its top right corner
    glVertex2i(10, 5);
    glVertex2i(500, 5);
    glVertex2i(500, 500);
    glVertex2i(10, 500);
    glEnd();
    glColor4f(0, 1, 0, 0.5f);  // half over the red: blended
    glBegin(GL_QUADS);
    glVertex2i(0, 0);
    glVertex2i(5, 0);
    glVertex2i(5, 5);
    glVertex2i(0, 5);
    glEnd();
    oglEndPixelOverlay();

    EXPECT_EQ(countColour(50, 21, 70, 36, 255, 0, 0), 20 * 15) << "the red quad within the rectangle";
    EXPECT_EQ(countColour(0, 0, W, H, 255, 0, 0), 20 * 15) << "nothing beyond the rectangle's edge";
    EXPECT_EQ(countColour(40, 16, 45, 21, 0, 128, 0), 25) << "alpha blended over the black frame";

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], W);
    EXPECT_EQ(viewport[3], H);
    GLfloat projAfter[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projAfter);
    for (int i = 0; i < 16; i++) EXPECT_EQ(projAfter[i], projBefore[i]);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    GLboolean depthMask;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    EXPECT_TRUE(depthMask);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glClearDepth(1);
}
