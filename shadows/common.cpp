// What several techniques share: when the ground has a shadow to show at all, the
// full-window darkening step of the stencil-counting techniques, and the ground that a map's
// comparisons can shadow.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "scene/world.h"
#include "shadows/passes.h"
#include "shadows/shadows.h"

// The ground's direct light is 0.6 * 0.8 * lightDir.z of full brightness, so below this height
// of the light it adds less than half a step of 255 to the ground's colour: the ground shows
// only ambient light, and there is no shadow to draw on it. Staying clear of the horizon also
// keeps the flattening's 1 / lightDir.z at most 250, so squashed points stay within a few
// hundred units of the scene. A non-finite direction counts as below the horizon.
bool lightAboveHorizon(const vorn::Vector3dT<float>& lightDir) { return lightDir.z >= 0.004f; }

bool lightMapCasts(const drawWorld& world) { return lightAboveHorizon(world.lightDir) && !world.objects.empty(); }

bool drewSceneWithoutMap(const drawWorld& world) {
    if (lightMapCasts(world)) return false;
    world.drawScene();
    end_pass("the lit scene");
    return true;
}

void circleSilhouettes(const drawWorld& world, silhoutteConsumer& out) {
    for (const drawObject& obj : world.objects) obj.getSilhouette(world, world.lightDir, out);
}

void drawClipSquare() {
    glBegin(GL_TRIANGLE_STRIP);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(-1, 1);
    glVertex2f(1, 1);
    glEnd();
}

void screenQuad(double alpha) {
    glColor4f(0.0f, 0.0f, 0.0f, float(alpha));
    glDisable(GL_DEPTH_TEST);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glDisable(GL_LIGHTING);

    // The whole viewport at the near plane.
    glBegin(GL_QUAD_STRIP);
    glVertex3i(1, -1, -1);
    glVertex3i(1, 1, -1);
    glVertex3i(-1, -1, -1);
    glVertex3i(-1, 1, -1);
    glEnd();

    glEnable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
}

// The window rectangle (x, y, w, h) that holds the ground under a map: the ground points at the
// four corners of its square, widened by `margin` in map coordinates, seen by the camera, with a
// pixel to spare. The whole viewport when a corner lies behind the eye.
static void groundUnderMap(const drawWorld& world, const vorn::mat4& texFmWorld, float margin, GLint rect[4]) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    for (int i = 0; i < 4; i++) rect[i] = vp[i];
    const vorn::mat4 m = texFmWorld, clip = world.projMat * world.viewMat;
    const float g = float(world.ground);
    // s and t are affine in x and y on the ground: solve the 2 x 2 system for each corner.
    const float det = m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0);
    if (!(std::fabs(det) > 0.0f)) return;
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    for (float a : {-margin, 1.0f + margin})
        for (float b : {-margin, 1.0f + margin}) {
            const float ra = a - m(0, 2) * g - m(0, 3), rb = b - m(1, 2) * g - m(1, 3);
            const float x = (ra * m(1, 1) - rb * m(0, 1)) / det, y = (m(0, 0) * rb - m(1, 0) * ra) / det;
            vorn::Vector4dT<float> c = clip * vorn::Vector4dT<float>(x, y, g, 1.0f);
            if (!(c.w > 1e-6f)) return;
            const float px = vp[0] + 0.5f * (c.x / c.w + 1.0f) * vp[2], py = vp[1] + 0.5f * (c.y / c.w + 1.0f) * vp[3];
            lo[0] = std::min(lo[0], px), hi[0] = std::max(hi[0], px);
            lo[1] = std::min(lo[1], py), hi[1] = std::max(hi[1], py);
        }
    for (int k = 0; k < 2; k++) {
        const float from = std::max(float(vp[k]), std::floor(lo[k]) - 1.0f);
        const float to = std::min(float(vp[k] + vp[k + 2]), std::ceil(hi[k]) + 1.0f);
        rect[k] = GLint(from);
        rect[k + 2] = std::max(0, GLint(to - from));
    }
}

void drawGroundUnderMap(const drawWorld& world, const vorn::mat4& texFmWorld, float margin) {
    GLint rect[4];
    groundUnderMap(world, texFmWorld, margin, rect);
    glPushAttrib(GL_SCISSOR_BIT | GL_DEPTH_BUFFER_BIT);
    if (glIsEnabled(GL_SCISSOR_TEST)) {
        GLint box[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        const GLint x0 = std::max(box[0], rect[0]), y0 = std::max(box[1], rect[1]);
        const GLint x1 = std::min(box[0] + box[2], rect[0] + rect[2]), y1 = std::min(box[1] + box[3], rect[1] + rect[3]);
        rect[0] = x0, rect[1] = y0, rect[2] = std::max(0, x1 - x0), rect[3] = std::max(0, y1 - y0);
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
    // The same quad as before, so the same depths: it passes where the lit ground lies in front.
    glDepthFunc(GL_LEQUAL);
    world.drawGround();
    glPopAttrib();
}
