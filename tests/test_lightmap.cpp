// The light-map unit in a real context: a square drawn from the light through a pass lands in
// the depth map and the moment map at the texels and depths its place in the light's box gives,
// the pass hands the window's state back, and a texel's size in the world is the box's.
#include <cmath>
#include <vector>

#include "glutil/program.h"
#include "glutil/texture.h"
#include "shadows/lightmap.h"
#include "shadows/shadows.h"
#include "tests/gl_fixture.h"

typedef vorn::Vector3dT<float> vec3f;

namespace {

vec3f unit(float x, float y, float z) {
    vec3f v(x, y, z);
    return v / length(v);
}

// The box of "Shadow Maps" over the ground square from -1.5 to 1.5, 3.0 high, on the ground at
// height 0: its sides run along the light, its top is 3.0 above the ground. So a point at height
// z has depth r = (3 - z) / 3, and the texel over it is the one over the ground point its light
// line meets: s = (gx + 1.5) / 3, t = (gy + 1.5) / 3.
const vec3f kExtent(1.5f, 1.5f, 3.0f);

// Draws a level square at height z over x, y in [lo, hi], with the modelview identity.
void levelSquare(float lo, float hi, float z) {
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glVertex3f(lo, lo, z);
    glVertex3f(hi, lo, z);
    glVertex3f(hi, hi, z);
    glVertex3f(lo, hi, z);
    glEnd();
    glPopMatrix();
}

// Writes each fragment's depth and its square into the colour, as a moment map stores them.
oglProgramObject* momentProgram() {
    static oglProgramObject* p = oglProgramFromStrings(
        "uniform mat4 clipFmWorld;\nvoid main(void) { gl_Position=clipFmWorld*(gl_ModelViewMatrix*gl_Vertex); }\n",
        "void main(void) { float r=gl_FragCoord.z; gl_FragColor=vec4(r,r*r,0.0,1.0); }\n");
    return p;
}

class LightMapPass : public GLTest {};

TEST_F(LightMapPass, ASquareFromTheLightLandsAtItsTexelsAndDepthsInBothMaps) {
    openWindow(64, 48);
    struct Case {
        vec3f L;
        float height;
        int size;
    } cases[] = {
        {unit(0, 0, 1), 1.0f, 32},
        {unit(0.3f, -0.2f, 0.9f), 0.6f, 32},
        {unit(-0.5f, 0.4f, 0.7f), 2.2f, 128},
    };
    const float lo = -0.5f, hi = 0.7f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "light " << c.L.x << "," << c.L.y << "," << c.L.z << " height "
                                        << c.height << " size " << c.size);
        const vorn::mat4 texFmWorld = shadowMapParameters(c.L, kExtent, 0.0).texFmWorld;
        oglTexture* depth = makeDepthMap(c.size);
        oglTexture* moments = makeMomentMap(c.size);
        lightTarget target(false);
        {
            lightPass pass(target, *depth, c.size, c.size, GL_ENABLE_BIT);
            target.attachColour(*moments);
            glEnable(GL_DEPTH_TEST);
            glClearColor(1, 1, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            glClearColor(0, 0, 0, 0);
            glUseProgramObjectARB(momentProgram()->handle);
            vorn::mat4 clipFmWorld = clipFmMap() * texFmWorld;
            glUniformMatrix4fvARB(glGetUniformLocationARB(momentProgram()->handle, "clipFmWorld"), 1, GL_FALSE,
                                  clipFmWorld);
            levelSquare(lo, hi, c.height);
        }
        ASSERT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));

        std::vector<float> d(size_t(c.size) * c.size), m(size_t(c.size) * c.size * 2);
        glBindTexture(GL_TEXTURE_2D, depth->handle);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, d.data());
        glBindTexture(GL_TEXTURE_2D, moments->handle);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_FLOAT, m.data());

        const float r = (3.0f - c.height) / 3.0f, shift = c.height / c.L.z, texel = 3.0f / float(c.size);
        int inside = 0, outside = 0;
        for (int j = 0; j < c.size; j++)
            for (int i = 0; i < c.size; i++) {
                // The point of the square's plane on the light line through the texel's centre.
                const float x = -1.5f + (i + 0.5f) * texel + c.L.x * shift;
                const float y = -1.5f + (j + 0.5f) * texel + c.L.y * shift;
                const float edge = std::fmin(std::fmin(x - lo, hi - x), std::fmin(y - lo, hi - y));
                if (std::fabs(edge) < texel) continue;  // a texel the square's edge may cross
                const bool covered = edge > 0;
                covered ? inside++ : outside++;
                const size_t k = size_t(j) * c.size + i;
                const float expected = covered ? r : 1.0f;
                ASSERT_NEAR(d[k], expected, 1e-5) << "depth at texel " << i << "," << j;
                ASSERT_NEAR(m[2 * k], expected, 1e-5) << "moment 1 at texel " << i << "," << j;
                ASSERT_NEAR(m[2 * k + 1], expected * expected, 1e-5) << "moment 2 at texel " << i << "," << j;
            }
        EXPECT_GT(inside, 0);
        EXPECT_GT(outside, 0);
        target.release();
        delete moments;
        delete depth;
    }
}

TEST_F(LightMapPass, HandsTheWindowsFramebufferViewportScissorAndProgramBack) {
    openWindow(64, 48);
    oglTexture* depth = makeDepthMap(32);
    lightTarget target(false);
    glEnable(GL_SCISSOR_TEST);
    glScissor(3, 4, 20, 10);
    glViewport(1, 2, 40, 30);
    glUseProgramObjectARB(momentProgram()->handle);
    {
        lightPass pass(target, *depth, 32, 32);
        GLint vp[4], fbo = 0;
        glGetIntegerv(GL_VIEWPORT, vp);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fbo);
        EXPECT_EQ(vp[2], 32);
        EXPECT_EQ(vp[3], 32);
        EXPECT_EQ(GLuint(fbo), target.fbo);
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "a map is drawn whole";
        glUseProgramObjectARB(0);
    }
    GLint vp[4], box[4], draw = -1, read = -1;
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    EXPECT_EQ(vp[0], 1);
    EXPECT_EQ(vp[3], 30);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_EQ(box[0], 3);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(draw, 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(glGetHandleARB(GL_PROGRAM_OBJECT_ARB), momentProgram()->handle);
    glUseProgramObjectARB(0);
    glDisable(GL_SCISSOR_TEST);
    target.release();
    delete depth;
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}

// Across s a texel spans the box's width across the light: the ground square's 3.0 seen along
// the light's tilt in x (the planes of constant s hold the y axis and the light). Across t, the
// same in y; r spans the box's 3.0 of height.
TEST(LightMapTexel, SpansTheBoxWidthAcrossTheLightOverTheMapSize) {
    struct Case {
        vec3f L;
        int size;
    } cases[] = {{unit(0, 0, 1), 512}, {unit(0.3f, -0.2f, 0.9f), 128}, {unit(-0.5f, 0.4f, 0.7f), 32}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "light " << c.L.x << "," << c.L.y << "," << c.L.z);
        const vec3f size = mapTexelWorldSize(shadowMapParameters(c.L, kExtent, 0.0).texFmWorld, c.size);
        const float n = float(c.size);
        EXPECT_NEAR(size.x, 3.0f * c.L.z / std::hypot(c.L.x, c.L.z) / n, 1e-6);
        const vec3f nt = cross(c.L, vec3f(1, 0, 0));  // the normal of the planes of constant t
        EXPECT_NEAR(size.y, 3.0f * std::fabs(nt.y) / length(nt) / n, 1e-6);
        EXPECT_NEAR(size.z, 3.0f, 1e-5);
    }
}

}  // namespace
