/*
 * Runs a drawing in GL feedback mode and decodes the stream of floats it leaves into triangles.
 * capture fills the buffer and records how many values were written; triangles then walks just
 * that many, so before a first capture it hands over nothing.
 */
#include "glutil/feedback.h"

namespace {

// The capture's viewport, pixels a side.
const int side = 2;

}  // namespace

// 11 is x, y, z plus four colour and four texture values. bufferSize must be above 0, since
// capture grows the buffer by doubling.
oglFeedback::oglFeedback(GLenum type, size_t bufferSize)
    : type(type), perVertex(type == GL_3D_COLOR_TEXTURE ? 11 : 3), buffer(bufferSize) {}

void oglFeedback::capture(const std::function<void()>& draw) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glViewport(0, 0, side, side);
    glDepthRange(0.0, 1.0);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    while (true) {
        // Set again on each pass, because resize may have moved the storage.
        glFeedbackBuffer(GLsizei(buffer.size()), type, buffer.data());
        glRenderMode(GL_FEEDBACK);
        draw();
        // Leaving feedback mode returns the number of values written, or a negative number when
        // they overflowed the buffer.
        values = glRenderMode(GL_RENDER);
        if (values >= 0) break;
        buffer.resize(buffer.size() * 2);
    }
    glPopAttrib();
}

void oglFeedback::triangles(const std::function<void(const oglFeedbackCorner&)>& corner) const {
    auto hand = [&](const float* v) {
        // Window coordinates back to ndc: x and y through the viewport, z through the depth
        // range; exact in double precision.
        const oglFeedbackCorner c = {
            {double(v[0]) * 2.0 / side - 1.0, double(v[1]) * 2.0 / side - 1.0, 2.0 * double(v[2]) - 1.0}, v + 3};
        corner(c);
    };
    const float* buf = buffer.data();
    for (GLint i = 0; i < values;) {
        const GLenum token = GLenum(buf[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int count = int(buf[i++]);
            // Corners 0 to 3 give triangles 0, 1, 2 and 0, 2, 3.
            for (int k = 1; k + 1 < count; k++) {
                hand(&buf[i]);
                hand(&buf[i + perVertex * k]);
                hand(&buf[i + perVertex * (k + 1)]);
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
}
