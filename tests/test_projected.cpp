// The planar projected shadows, with and without the stencil, the full-window darkening quad,
// and how all three ground-plane techniques (decal included) behave with the light at the
// horizon.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "math/random.h"
#include "tests/scene_fixture.h"

using vorn::vec3;
using scenetest::grey;
using scenetest::litGround;
using scenetest::placedObject;
using scenetest::setLight;
using scenetest::shadowOf;

// ---- Every vertex that our code hands to GL passes through here, so a test can tell whether
// a non-finite one ever did. Calls from GL's own libraries (the solid shapes) are not seen.
namespace {
int nonFiniteVertices = 0;
void noteVertex(std::initializer_list<double> v) {
    for (double c : v)
        if (!std::isfinite(c)) {
            nonFiniteVertices++;
            return;
        }
}
template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
void GLAPIENTRY glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    static auto f = real<void(GLAPIENTRY*)(GLdouble, GLdouble, GLdouble)>("glVertex3d");
    noteVertex({x, y, z});
    f(x, y, z);
}
void GLAPIENTRY glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    static auto f = real<void(GLAPIENTRY*)(GLfloat, GLfloat, GLfloat)>("glVertex3f");
    noteVertex({x, y, z});
    f(x, y, z);
}
void GLAPIENTRY glVertex4fv(const GLfloat* v) {
    static auto f = real<void(GLAPIENTRY*)(const GLfloat*)>("glVertex4fv");
    noteVertex({v[0], v[1], v[2], v[3]});
    f(v);
}
}

namespace {

const int W = 400, H = 400;

// The uniform uploads go through GLEW's entry points, which the test can wrap.
int nonFiniteUniforms = 0;
PFNGLUNIFORMMATRIX4FVARBPROC realUniformMatrix4fv = nullptr;
PFNGLUNIFORM4FVARBPROC realUniform4fv = nullptr;
void GLAPIENTRY checkedUniformMatrix4fv(GLint loc, GLsizei n, GLboolean t, const GLfloat* m) {
    for (int i = 0; i < 16 * n; i++)
        if (!std::isfinite(m[i])) {
            nonFiniteUniforms++;
            break;
        }
    realUniformMatrix4fv(loc, n, t, m);
}
void GLAPIENTRY checkedUniform4fv(GLint loc, GLsizei n, const GLfloat* v) {
    for (int i = 0; i < 4 * n; i++)
        if (!std::isfinite(v[i])) {
            nonFiniteUniforms++;
            break;
        }
    realUniform4fv(loc, n, v);
}
void watchUniforms() {
    if (realUniformMatrix4fv) return;
    realUniformMatrix4fv = glUniformMatrix4fvARB;
    realUniform4fv = glUniform4fvARB;
    glUniformMatrix4fvARB = checkedUniformMatrix4fv;
    glUniform4fvARB = checkedUniform4fv;
}

// A light slanted 37 degrees from the vertical toward +x: shadows fall toward -x.
const vec3 slant(0.6, 0, 0.8);

class ProjectedTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::resetSettings();
        cameraZoom = 1.0f;
        setLight(slant);
        gltest::window(W, H);
        watchUniforms();
    }
    void place(std::vector<drawObject> objs) { scenetest::world().objects = objs; }
    // Grey value of the ground at p after one frame through m (the ground shows equal channels).
    int groundAfter(shadowMethod& m, vec3 p) {
        scenetest::drawFrame(m, W, H);
        return grey(scenetest::pixelAt(scenetest::world(), p));
    }
    std::string frame(shadowMethod& m) {
        scenetest::drawFrame(m, W, H);
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
        return gltest::pixelsRGB(W, H);
    }

    noShadows none;
    projectedShadows projected;
    projectedStencilShadows stencil;
};

// Two spheres hovering side by side: their shadows overlap around the middle one of these
// ground points; the first lies in A's shadow only, the last on open ground.
const vec3 sphereA(0.6, 0.5, 0.45), sphereB(0.6, 0.72, 0.45);
const vec3 inA = shadowOf(vec3(0.6, 0.43, 0.45), slant);
const vec3 inBoth = shadowOf(vec3(0.6, 0.61, 0.45), slant);
const vec3 openGround(0.9, 0.2, 0.0);

TEST_F(ProjectedTest, NoneLeavesTheGroundLitWhereShadowsWouldFall) {
    place({placedObject(0.15, sphereA), placedObject(0.15, sphereB)});
    for (int details = 0; details < 8; details++) {
        shadow_detail1 = details & 1;
        shadow_detail2 = (details >> 1) & 1;
        shadow_detail3 = (details >> 2) & 1;
        for (vec3 p : {inA, inBoth, openGround}) EXPECT_NEAR(groundAfter(none, p), litGround(slant), 2);
    }
}

TEST_F(ProjectedTest, StencilDarkensEveryShadowedPixelOnceAndOnlyShadowedPixels) {
    place({placedObject(0.15, sphereA), placedObject(0.15, sphereB)});
    const double lit = litGround(slant);
    struct Case {
        int depthWrites;
        vec3 at;
        double expect;
    } cases[] = {
        {0, inA, 0.2 * lit}, {0, inBoth, 0.2 * lit}, {0, openGround, lit},
        {1, inA, 0.2 * lit}, {1, inBoth, 0.2 * lit}, {1, openGround, lit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "depth writes " << c.depthWrites << " at " << c.at.x << ","
                                          << c.at.y);
        shadow_detail3 = c.depthWrites;
        EXPECT_NEAR(groundAfter(stencil, c.at), c.expect, 2);
    }
}

TEST_F(ProjectedTest, DoubleShadowViewKeepsOnlyPixelsCountedExactlyTwice) {
    // Without depth writes a closed sphere's shadow is counted twice (near and far surface);
    // where two shadows overlap it is counted four times, on open ground not at all.
    place({placedObject(0.15, sphereA), placedObject(0.15, sphereB)});
    shadow_detail1 = 1;
    const double lit = litGround(slant);
    EXPECT_NEAR(groundAfter(stencil, inA), lit, 2);
    EXPECT_NEAR(groundAfter(stencil, inBoth), 0.2 * lit, 2);
    EXPECT_NEAR(groundAfter(stencil, openGround), 0.2 * lit, 2);
}

TEST_F(ProjectedTest, ShowStencilBufferDrawsTheLitSceneAndLeavesTheStencilTestOff) {
    place({placedObject(0.15, sphereA), placedObject(0.15, sphereB)});
    std::string lit = frame(none);
    for (int d1 = 0; d1 < 2; d1++) {
        shadow_detail1 = d1;
        shadow_detail2 = 1;
        EXPECT_TRUE(frame(stencil) == lit) << "double-shadow view " << d1;
        EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    }
}

TEST_F(ProjectedTest, WithoutStencilEveryLayerDarkensAgainUnlessDepthWritesAreOn) {
    place({placedObject(0.15, sphereA), placedObject(0.15, sphereB)});
    const double lit = litGround(slant);

    shadow_detail3 = 0;  // near and far surface each leave 0.3
    int single = groundAfter(projected, inA);
    EXPECT_NEAR(single, 0.09 * lit, 2);
    int overlap = groundAfter(projected, inBoth);
    EXPECT_LT(overlap, single - 5) << "overlaps are darker than one shadow";
    EXPECT_NEAR(overlap, 0.09 * 0.09 * lit, 2);
    EXPECT_NEAR(groundAfter(projected, openGround), lit, 2);

    // With depth writes the first layer hides the rest: 0.3 of lit, bar depth-precision
    // speckle, so most of a patch inside the shadow must read exactly that.
    shadow_detail3 = 1;
    scenetest::drawFrame(projected, W, H);
    vec3 c = scenetest::toPixel(scenetest::world(), inA);
    int good = 0, n = 0;
    for (int dy = -4; dy <= 4; dy += 2)
        for (int dx = -4; dx <= 4; dx += 2, n++)
            good += std::abs(grey(gltest::pixel(int(c.x) + dx, int(c.y) + dy)) - 0.3 * lit) <= 2;
    EXPECT_GE(good, n * 4 / 5) << good << " of " << n << " pixels at 0.3 of lit";
}

TEST_F(ProjectedTest, AShadowNeverDarkensAnObjectStandingInIt) {
    // A small ball on the ground inside the shadow of a sphere hovering above it.
    vec3 ballCentre = shadowOf(sphereA, slant) + vec3(0, 0, 0.07);
    place({placedObject(0.15, sphereA), placedObject(0.07, ballCentre)});
    vec3 ballTop = ballCentre + vec3(0, 0, 0.07);
    vec3 groundBeside = shadowOf(sphereA, slant) + vec3(0, -0.11, 0);

    scenetest::drawFrame(none, W, H);
    auto topLit = scenetest::pixelAt(scenetest::world(), ballTop);
    const double lit = litGround(slant);
    struct Case {
        const char* name;
        shadowMethod* method;
        double groundFactor;
    } cases[] = {{"no stencil", &projected, 0.09}, {"stencil", &stencil, 0.2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scenetest::drawFrame(*c.method, W, H);
        EXPECT_RGB_NEAR(scenetest::pixelAt(scenetest::world(), ballTop), topLit[0], topLit[1], topLit[2], 1);
        EXPECT_NEAR(grey(scenetest::pixelAt(scenetest::world(), groundBeside)), c.groundFactor * lit, 2);
    }
}

TEST_F(ProjectedTest, WithNoObjectsOnlyTheDoubleShadowViewDarkens) {
    place({});
    std::string lit = frame(none);
    EXPECT_TRUE(frame(projected) == lit);
    EXPECT_TRUE(frame(stencil) == lit);

    // Nothing is counted twice, so every pixel, the background included, is darkened.
    shadow_detail1 = 1;
    scenetest::drawFrame(stencil, W, H);
    const double g = litGround(slant);
    EXPECT_NEAR(grey(scenetest::pixelAt(scenetest::world(), openGround)), 0.2 * g, 2);
    for (auto xy : {std::array<int, 2>{0, 0}, {W - 1, H - 1}, {W / 2, H / 2}, {0, H - 1}})
        for (int ch = 0; ch < 3; ch++) {
            int l = (unsigned char)lit[(size_t(xy[1]) * W + xy[0]) * 3 + ch];
            EXPECT_NEAR(gltest::pixel(xy[0], xy[1])[ch], 0.2 * l, 1.5);
        }
}

TEST_F(ProjectedTest, ScreenQuadBlendsBlackOverTheViewportAndRestoresItsState) {
    // A known frame: a flat grey clear, odd matrices on both stacks, depth cleared to 0.5.
    glClearColor(0.8f, 0.4f, 0.6f, 1.0f);
    glClearDepth(0.5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-3, 5, -2, 7, 1, 9);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(4, 5, 6);
    GLfloat proj0[16], model0[16], proj1[16], model1[16];
    glGetFloatv(GL_PROJECTION_MATRIX, proj0);
    glGetFloatv(GL_MODELVIEW_MATRIX, model0);
    GLint projDepth0, modelDepth0, projDepth1, modelDepth1;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projDepth0);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth0);

    screenQuad(0.75);

    for (auto xy : {std::array<int, 2>{0, 0}, {W - 1, 0}, {0, H - 1}, {W - 1, H - 1}, {W / 2, H / 3}})
        EXPECT_RGB_NEAR(gltest::pixel(xy[0], xy[1]), 0.25 * 0.8 * 255, 0.25 * 0.4 * 255, 0.25 * 0.6 * 255, 1.5);
    float depth = 0;
    glReadPixels(W / 2, H / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.5, 1e-3) << "the quad writes no depth";

    glGetFloatv(GL_PROJECTION_MATRIX, proj1);
    glGetFloatv(GL_MODELVIEW_MATRIX, model1);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &projDepth1);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &modelDepth1);
    EXPECT_TRUE(std::equal(proj0, proj0 + 16, proj1));
    EXPECT_TRUE(std::equal(model0, model0 + 16, model1));
    EXPECT_EQ(projDepth0, projDepth1);
    EXPECT_EQ(modelDepth0, modelDepth1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}

// ---- The light at the horizon.

TEST_F(ProjectedTest, LightSweptThroughTheHorizonCastsNoGroundShadowAndFeedsGLOnlyFiniteValues) {
    // Objects resting on the ground, as the animation leaves them, and one hovering.
    place({placedObject(0.15, vec3(0.5, 0.5, 0.15)), placedObject(0.12, vec3(0.2, 0.7, 0.12)),
           placedObject(0.18, vec3(0.7, 0.3, 0.6))});
    decalShadows decal;
    struct Technique {
        const char* name;
        shadowMethod* method;
    } techniques[] = {{"decal", &decal}, {"projected", &projected}, {"stencil", &stencil}};

    const double azimuth = 0.5;  // radians, so both horizontal components are non-zero
    for (int k = 20; k >= -20; k--) {
        double z = 0.001 * k;  // passes through 0 exactly
        double h = std::sqrt(1 - z * z);
        vec3 L(h * std::cos(azimuth), h * std::sin(azimuth), z);
        setLight(L);
        std::string unshadowed;
        bool atHorizon = z < 0.004;
        if (atHorizon) unshadowed = frame(none);
        for (const Technique& t : techniques)
            for (int details = 0; details < 8; details++) {
                SCOPED_TRACE(::testing::Message() << t.name << ", light z " << z << ", details " << details);
                shadow_detail1 = details & 1;
                shadow_detail2 = (details >> 1) & 1;
                shadow_detail3 = (details >> 2) & 1;
                nonFiniteVertices = nonFiniteUniforms = 0;
                std::string f = frame(*t.method);  // expects no GL error
                EXPECT_EQ(nonFiniteVertices, 0);
                EXPECT_EQ(nonFiniteUniforms, 0);
                // The double-shadow view darkens everything not counted twice, shadow or not.
                bool doubleShadowView = t.method == &stencil && shadow_detail1 && !shadow_detail2;
                if (atHorizon && !doubleShadowView) {
                    EXPECT_TRUE(f == unshadowed) << "a ground shadow was drawn";
                }
            }
        shadow_detail1 = shadow_detail2 = shadow_detail3 = 0;
    }
}

TEST_F(ProjectedTest, LightJustAboveTheHorizonStillCastsShadows) {
    // An object on the ground throws a long shadow away from a low light; the ground right
    // behind it, on the side away from the light, lies in that shadow.
    const vec3 centre(0.5, 0.5, 0.15);
    place({placedObject(0.15, centre)});
    vec3 L(std::sqrt(1 - 0.005 * 0.005), 0, 0.005);
    setLight(L);
    vec3 behind = centre - vec3(0.3, 0, 0.15);
    double lit = litGround(L);
    EXPECT_NEAR(groundAfter(stencil, behind), 0.2 * lit, 2);
    EXPECT_NEAR(groundAfter(none, behind), lit, 2);
}

}  // namespace
