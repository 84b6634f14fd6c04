// What several techniques share: when the ground has a shadow to show at all, and the
// full-window darkening step of the stencil-counting techniques.
#include <GL/glew.h>

#include "shadows/shadows.h"

// The ground's direct light is 0.6 * 0.8 * lightDir.z of full brightness, so below this height
// of the light it adds less than half a step of 255 to the ground's colour: the ground shows
// only ambient light, and there is no shadow to draw on it. Staying clear of the horizon also
// keeps the flattening's 1 / lightDir.z at most 250, so squashed points stay within a few
// hundred units of the scene. A non-finite direction counts as below the horizon.
bool lightAboveHorizon(const vorn::Vector3dT<float>& lightDir) { return lightDir.z >= 0.004f; }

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
