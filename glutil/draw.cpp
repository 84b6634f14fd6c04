/*
 * Draws lines, labels and pixel overlays with fixed-function OpenGL and sets up directional
 * lights. The label helpers restore the enable state they change, while the line and light helpers
 * leave their changes in place. The overlay calls work as a pair: the first pushes attributes and
 * both matrices, the second pops them, so drawing in between must leave those stacks balanced.
 */
#include "glutil/draw.h"

#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>

void oglLine(const vorn::Vector3dT<double>& a, const vorn::Vector3dT<double>& b) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_LINES);
    glVertex3d(a.x, a.y, a.z);
    glVertex3d(b.x, b.y, b.z);
    glEnd();
}

void oglPrint(const vorn::Vector3dT<double>& position, const char* text) {
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // Setting the raster position also latches the current colour, so lighting must already be
    // off. If the point falls outside the view volume, the whole label is skipped.
    glRasterPos3f(float(position.x), float(position.y), float(position.z));
    for (const char* c = text; *c; c++)
        glutBitmapCharacter(GLUT_BITMAP_HELVETICA_12, static_cast<int>(static_cast<signed char>(*c)));
    glPopAttrib();
}

void oglPrintf(const vorn::Vector3dT<double>& position, const char* format, ...) {
    char buffer[1000];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    oglPrint(position, buffer);
}

void oglDirectionLight(unsigned int light, const vorn::Vector3dT<double>& direction,
                       const vorn::Vector3dT<double>& colour, double ambient, double diffuse,
                       double specular) {
    glEnable(light);
    // A zero vector has no direction; OpenGL's own default (toward +z) stands in for it
    // rather than a position of NaNs.
    vorn::Vector3dT<double> toLight =
        direction.magSqr() > 0 ? direction.dir() : vorn::Vector3dT<double>(0, 0, 1);
    // A w of 0 makes the light directional. OpenGL transforms it by the modelview matrix current
    // at the glLightfv call, so that matrix must be set beforehand.
    vorn::Vector4dT<float> position(toLight, 0.0f);
    vorn::Vector4dT<float> amb(colour * ambient, 0.0f);
    vorn::Vector4dT<float> dif(colour * diffuse, 0.0f);
    const float s = float(specular);
    vorn::Vector4dT<float> spec(s, s, s, 1.0f);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_AMBIENT, amb);
    glLightfv(light, GL_DIFFUSE, dif);
    glLightfv(light, GL_SPECULAR, spec);
}

void oglBeginPixelOverlay(int x, int y, int w, int h) {
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT |
                 GL_TRANSFORM_BIT | GL_SCISSOR_BIT);
    glViewport(x, y, w, h);
    glEnable(GL_SCISSOR_TEST);
    glScissor(x, y, w, h);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel from the rectangle's lower-left corner: with x = 100, a point at 5
    // lands at window column 105.
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
}

void oglEndPixelOverlay() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Popped last because it restores the caller's matrix mode, which the glMatrixMode calls above
    // would otherwise overwrite.
    glPopAttrib();
}
