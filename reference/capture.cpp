#include "reference/capture.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "glutil/program.h"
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

// The capture's viewport: window coordinates are ndc + 1, in a range a float holds finely.
const int side = 2;

// Values per vertex in GL_3D_COLOR_TEXTURE feedback: x, y, z, RGBA, and s, t, r, q.
const int perVertex = 11;

// Runs one drawing in feedback mode under the box's projection. Returns false when a vertex came
// back on the clip cube's faces, that is the box did not hold the drawing.
bool feedback(const drawWorld& world, void (drawWorld::*draw)() const, const box& b, std::vector<float>& positions,
              std::vector<float>& normals, size_t& bufferSize) {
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

    GLhandleARB program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
    GLint mode;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glUseProgramObjectARB(p->handle);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "clipFmWorld"), 1, GL_FALSE, proj);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glViewport(0, 0, side, side);
    glDepthRange(0.0, 1.0);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // Kept from call to call: a frame's feedback runs to megabytes.
    static std::vector<float>& buf = *new std::vector<float>;
    GLint values;
    while (true) {
        buf.resize(bufferSize);
        glFeedbackBuffer(GLsizei(buf.size()), GL_3D_COLOR_TEXTURE, buf.data());
        glRenderMode(GL_FEEDBACK);
        (world.*draw)();
        values = glRenderMode(GL_RENDER);
        if (values >= 0) break;
        bufferSize *= 2;  // overflowed: the whole drawing again into a larger buffer
    }

    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glMatrixMode(GLenum(mode));
    glUseProgramObjectARB(program);
    oglCheck("Capturing the triangles");

    const float edge = 0.999f;
    bool inside = true;
    auto vertex = [&](const float* v) {
        for (int k = 0; k < 3; k++) {
            // Window coordinates back to ndc: x and y through the viewport, z through the depth range.
            double ndc = k < 2 ? double(v[k]) * 2.0 / side - 1.0 : 2.0 * double(v[k]) - 1.0;
            if (std::fabs(ndc) > edge) inside = false;
            positions.push_back(float(map.back(k, ndc)));
        }
        double n[3] = {v[7], v[8], v[9]};
        double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0)) len = 1;
        for (int k = 0; k < 3; k++) normals.push_back(float(n[k] / len));
    };
    for (GLint i = 0; i < values;) {
        GLenum token = GLenum(buf[i++]);
        if (token == GL_POLYGON_TOKEN) {
            int count = int(buf[i++]);
            // A polygon the GL cut is a convex fan about its first vertex.
            for (int k = 1; k + 1 < count; k++) {
                vertex(&buf[i]);
                vertex(&buf[i + perVertex * k]);
                vertex(&buf[i + perVertex * (k + 1)]);
            }
            i += perVertex * count;
        } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                   token == GL_COPY_PIXEL_TOKEN) {
            i += perVertex;
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            i += 2 * perVertex;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            break;  // nothing else is written; stop rather than misread
        }
    }
    return inside;
}

void capture(const drawWorld& world, void (drawWorld::*draw)() const, box b, capturedTriangles& out,
             size_t& bufferSize) {
    const size_t positions = out.positions.size(), normals = out.normals.size();
    for (int attempt = 0; attempt < 16; attempt++) {
        if (feedback(world, draw, b, out.positions, out.normals, bufferSize)) return;
        // Something reached past the box: the drawing again in one twice as large.
        out.positions.resize(positions);
        out.normals.resize(normals);
        for (double& h : b.h) h *= 2;
    }
}

// A box around every object: its centre under the model matrix, and room for any of the shapes
// (none reaches farther than twice its size from the centre) at the model matrix's largest scale.
box objectBox(const drawWorld& world) {
    const vorn::mat4& m = world.modelMat;
    double scale = 0;
    for (int j = 0; j < 3; j++)
        scale = std::max(scale, std::sqrt(double(m(0, j)) * m(0, j) + double(m(1, j)) * m(1, j) + double(m(2, j)) * m(2, j)));
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const drawObject& o : world.objects) {
        vorn::Vector4dT<float> c = m * vorn::Vector4dT<float>(o.pos, 1.0f);
        double r = 2.0 * o.size * scale;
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
    // Sized by the last capture, so a steady scene fills its buffer at the first try.
    static size_t bufferSize = 1 << 16;
    out.positions.clear();
    out.normals.clear();
    // The ground is one flat square about the scene's middle; the box grows until it holds it.
    box ground = {{0.5, 0.5, 0.0}, {32.0, 32.0, 1.0}};
    capture(world, &drawWorld::drawGround, ground, out, bufferSize);
    out.groundTriangles = out.triangles();
    capture(world, &drawWorld::drawObjects, objectBox(world), out, bufferSize);
}
