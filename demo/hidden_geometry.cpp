#include "demo/hidden_geometry.h"

#include <GL/glew.h>

#include <vector>

#include "demo/display.h"
#include "demo/settings.h"
#include "scene/silhouette.h"
#include "scene/world.h"
#include "shadows/shadows.h"

namespace {

using vec3f = vorn::Vector3dT<float>;

// The fixed-function state of lines in the world over a finished frame, for the life of the
// scope: the world's camera on the matrices, no program, and no depth test, stencil, blending,
// culling, texturing or scissor, so every line shows whole in its own colour.
class worldLines {
public:
    explicit worldLines(const drawWorld& world);
    ~worldLines();
    worldLines(const worldLines&) = delete;
    worldLines& operator=(const worldLines&) = delete;

private:
    GLhandleARB program;
};

worldLines::worldLines(const drawWorld& world) : program(glGetHandleARB(GL_PROGRAM_OBJECT_ARB)) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_DEPTH_BUFFER_BIT | GL_TRANSFORM_BIT);
    glUseProgramObjectARB(0);
    for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_BLEND, GL_CULL_FACE, GL_TEXTURE_2D, GL_SCISSOR_TEST,
                       GL_LINE_SMOOTH, GL_LIGHTING})
        glDisable(cap);
    glDepthMask(GL_FALSE);
    glLineWidth(1.0f);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadMatrixf(world.projMat * world.viewMat);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

worldLines::~worldLines() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glUseProgramObjectARB(program);
}

// The box a world-to-map matrix maps onto the unit cube of map coordinates, as its twelve edges:
// the corner at map coordinates (s, t, r) is number s + 2 t + 4 r, and each edge joins two corners
// one bit apart.
bool drawMapBox(const vorn::mat4& texFmWorld, const float colour[3]) {
    double inv[16];
    if (!vorn::inverse(texFmWorld, inv)) return false;
    double corner[8][3];
    for (int k = 0; k < 8; k++) {
        const double c[4] = {double(k & 1), double((k >> 1) & 1), double((k >> 2) & 1), 1.0};
        double x[4];
        for (int i = 0; i < 4; i++) x[i] = inv[i] * c[0] + inv[4 + i] * c[1] + inv[8 + i] * c[2] + inv[12 + i] * c[3];
        for (int i = 0; i < 3; i++) corner[k][i] = x[i] / x[3];
    }
    glColor3fv(colour);
    glBegin(GL_LINES);
    for (int k = 0; k < 8; k++)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(k & bit)) {
                glVertex3dv(corner[k]);
                glVertex3dv(corner[k | bit]);
            }
    glEnd();
    return true;
}

// The fixed box always, the fitted one where a map casts anything at all; the readout's words.
std::string drawBoxes(const drawWorld& world, const shadowMethod& technique) {
    if (!lightAboveHorizon(world.lightDir)) return "boxes: none, the light at the horizon";
    drawMapBox(fixedMapBox(world).texFmWorld, kFixedBoxColour);
    if (!lightMapCasts(world)) return "boxes: fixed orange, no fitted one without objects";
    vorn::mat4 fitted;
    if (!technique.fittedMapBox(world, fitted)) fitted = fittedBox(world, lightMapSize(shadowmap_res));
    drawMapBox(fitted, kFittedBoxColour);
    return "boxes: fixed orange, fitted cyan";
}

// The technique's silhouettes, each loop a line strip; the readout's words.
std::string drawSilhouettes(const drawWorld& world, shadowMethod& technique) {
    silhoutteAccum loops;
    if (!technique.silhouettes(world, loops)) return "no silhouettes under this technique";
    glColor3fv(kSilhouetteColour);
    for (size_t k = 0; k < loops.starts.size(); k++) {
        const size_t end = k + 1 < loops.starts.size() ? size_t(loops.starts[k + 1]) : loops.points.size();
        glBegin(GL_LINE_STRIP);
        for (size_t i = size_t(loops.starts[k]); i < end; i++) glVertex3fv(loops.points[i]);
        glEnd();
    }
    return "silhouettes magenta";
}

}  // namespace

std::string draw_hidden_geometry(const drawWorld& world, shadowMethod& technique, const hiddenGeometry& asked) {
    if (!asked.lines()) return "";
    worldLines lines(world);
    std::string words;
    if (asked.boxes) words = drawBoxes(world, technique);
    if (asked.silhouettes) words += (words.empty() ? "" : "; ") + drawSilhouettes(world, technique);
    Check("After the hidden geometry");
    return words;
}
