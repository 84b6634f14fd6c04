#include "reference/capture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "glutil/feedback.h"
#include "glutil/program.h"
#include "scene/object.h"
#include "scene/world.h"

namespace {

// A box of world space: centre and half-extents.
struct box {
    double c[3], h[3];
};

// The box scaled by the float values the GL will use, so that mapping back inverts what it did.
struct boxMap {
    float scale[3], offset[3];
    explicit boxMap(const box& b) {
        for (int k = 0; k < 3; k++) {
            scale[k] = float(1.0 / b.h[k]);
            offset[k] = float(-b.c[k] / b.h[k]);
        }
    }
    void matrix(float* m) const {
        for (int i = 0; i < 16; i++) m[i] = 0.0f;
        for (int k = 0; k < 3; k++) {
            m[5 * k] = scale[k];
            m[12 + k] = offset[k];
        }
        m[15] = 1.0f;
    }
    double back(int k, double ndc) const { return (ndc - double(offset[k])) / double(scale[k]); }
};

// Runs one drawing in feedback mode under the box's projection. Returns false when a vertex came
// back on the clip cube's faces, that is the box did not hold the drawing.
bool feedback(const drawWorld& world, void (drawWorld::*draw)() const, const box& b, std::vector<float>& positions,
              std::vector<float>& normals) {
    const boxMap map(b);
    float proj[16];
    map.matrix(proj);

    // The lighting program's own vertex transform and normal, with the box's projection: the
    // normal each vertex hands on comes back as its texture coordinates.
    static oglProgramObject* p = nullptr;
    if (!p)
        p = oglProgramFromStrings(
            "/* Vertex program-- world position and lighting normal, for capture */\n"
            "uniform mat4 clipFmWorld;\n"
            "void main(void) { \n"
            "\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n"
            "\tgl_Position=clipFmWorld*world; \n"
            "\tgl_TexCoord[0]=vec4(normalize(gl_NormalMatrix*gl_Normal),1.0);\n"
            "}\n",
            "/* Fragment program-- keeps the normal in use */\n"
            "void main(void) { gl_FragColor=gl_TexCoord[0]; }\n");

    // Kept from call to call, never freed: a frame's feedback runs to megabytes.
    static oglFeedback& frame = *new oglFeedback(GL_3D_COLOR_TEXTURE);
    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glUseProgramObjectARB(p->handle);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "clipFmWorld"), 1, GL_FALSE, proj);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    frame.capture([&] { (world.*draw)(); });
    glPopMatrix();
    glMatrixMode(GLenum(mode));
    glUseProgramObjectARB(program);
    oglCheck("Capturing the triangles");

    const float edge = 0.999f;
    bool inside = true;
    frame.triangles([&](const oglFeedbackCorner& v) {
        for (int k = 0; k < 3; k++) {
            if (std::fabs(v.ndc[k]) > edge) inside = false;
            positions.push_back(float(map.back(k, v.ndc[k])));
        }
        // The normal comes back as texture coordinates s, t, r, after the colour.
        const float* t = v.passed + 4;
        double n[3] = {t[0], t[1], t[2]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0)) len = 1;
        for (int k = 0; k < 3; k++) normals.push_back(float(n[k] / len));
    });
    return inside;
}

void capture(const drawWorld& world, void (drawWorld::*draw)() const, box b, capturedTriangles& out) {
    const size_t positions = out.positions.size(), normals = out.normals.size();
    for (int attempt = 0; attempt < 16; attempt++) {
        if (feedback(world, draw, b, out.positions, out.normals)) return;
        // Something reached past the box: the drawing again in one twice as large.
        out.positions.resize(positions);
        out.normals.resize(normals);
        for (double& h : b.h) h *= 2;
    }
}

// A box around every object: its centre under the model matrix, and room for any of the shapes at
// the model matrix's largest scale.
box objectBox(const drawWorld& world) {
    const vorn::mat4& m = world.modelMat;
    double scale = 0;
    for (int j = 0; j < 3; j++)
        scale = std::max(scale, std::sqrt(double(m(0, j)) * m(0, j) + double(m(1, j)) * m(1, j) + double(m(2, j)) * m(2, j)));
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const drawObject& o : world.objects) {
        vorn::Vector4dT<float> c = m * vorn::Vector4dT<float>(o.pos, 1.0f);
        double r = anyShapeReach * o.size * scale;
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], double(c[k]) - r);
            hi[k] = std::max(hi[k], double(c[k]) + r);
        }
    }
    box b;
    for (int k = 0; k < 3; k++) {
        if (!(lo[k] <= hi[k]) || !std::isfinite(lo[k]) || !std::isfinite(hi[k])) lo[k] = -1, hi[k] = 1;
        b.c[k] = 0.5 * (lo[k] + hi[k]);
        b.h[k] = std::max(0.5 * (hi[k] - lo[k]) * 1.01, 1e-3);
    }
    return b;
}

}  // namespace

capturedTriangles capture_triangles(const drawWorld& world) {
    capturedTriangles out;
    capture_triangles(world, out);
    return out;
}

void capture_triangles(const drawWorld& world, capturedTriangles& out) {
    out.positions.clear();
    out.normals.clear();
    // The ground is one flat square about the scene's middle; the box grows until it holds it.
    box ground = {{0.5, 0.5, 0.0}, {32.0, 32.0, 1.0}};
    capture(world, &drawWorld::drawGround, ground, out);
    out.groundTriangles = out.triangles();
    capture(world, &drawWorld::drawObjects, objectBox(world), out);
}
