#include "reference/judge.h"

#include <GL/glew.h>

#include <chrono>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "reference/capture.h"
#include "reference/reference.h"
#include "reference/workers.h"
#include "scene/moment.h"
#include "scene/world.h"

namespace {

// The back buffer's w x h pixels from (x, y) into rgb, rows top first, its storage reused.
void readPicture(const GLint vp[4], int w, int h, std::vector<unsigned char>& rgb) {
    oglReadBackBufferRGB(vp[0], vp[1], w, h, rgb);
    oglCheck("Reading a judged frame");
}

// The technique's frame, timed as the demo times a frame of its own: drawn and finished.
void drawTechniqueFrame(const std::function<bool()>& draw, double& ms) {
    const auto start = std::chrono::steady_clock::now();
    draw();
    glFinish();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// What the rays need of the "None" frame: the triangles it drew and its depth, taken of the
// objects as they stood before its animation step.
struct noneFrame {
    capturedTriangles triangles;
    std::vector<float> depth;
};

bool drawNone(drawWorld& world, int w, int h, const judgedDrawing& draw, worldMoment& moment, noneFrame& none) {
    if (!draw.none()) return false;
    moment.put_back();
    // The GL draws the frame on its own threads while this one captures the triangles.
    glFlush();
    capture_triangles(world, none.triangles);
    read_depth(w, h, none.depth);
    return true;
}

// A technique's frame judged against the reference and the "None" frame: its figures and, when it
// draws a shadow picture, every pixel's verdict.
qualityFigures judged(const frameJudgement& j, const std::vector<unsigned char>& picture, int technique,
                      const int details[3], std::vector<pixelVerdict>& verdicts) {
    const bool shadowPicture = is_shadow_picture(technique, details);
    verdicts.clear();
    return classify_frame(j.truth, picture, j.none, technique, shadowPicture, shadowPicture ? &verdicts : nullptr);
}

}  // namespace

bool judge_frame(drawWorld& world, int w, int h, const judgedDrawing& draw, frameJudgement& out,
                 secondJudgement* second, softTruth soft) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // Kept from frame to frame, as the error view draws one after another.
    static noneFrame& none = *new noneFrame;
    out.w = w;
    out.h = h;

    // The "None" frame takes the world's animation step; the techniques draw the objects as it drew
    // them, while the rays are cast from it on the other cores.
    worldMoment moment(world);
    if (!drawNone(world, w, h, draw, moment, none)) return false;
    const vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
    const vorn::Vector3dT<float> light = world.lightDir;
    discSampling disc;
    disc.degrees = light_size;
    besideTask rays([&, clipFmWorld, light, disc] {
        if (soft == softTruth::refined) {
            refine_reference(clipFmWorld, light, disc, none.triangles, w, h, none.depth, movingRays,
                             refinedRaysAFrame, out.truth, out.refinement);
            return;
        }
        cast_reference(clipFmWorld, light, disc, none.triangles, w, h, none.depth, out.truth);
        // A refinement after this one starts afresh.
        out.refinement = discRefinement();
    });
    readPicture(vp, w, h, out.none);
    if (second) {
        draw.second(second->technique);
        readPicture(vp, w, h, second->picture);
    }
    drawTechniqueFrame(draw.technique, out.techniqueMs);
    readPicture(vp, w, h, out.technique);
    rays.wait();

    const int details[3] = {shadow_detail1, shadow_detail2, shadow_detail3};
    out.figures = judged(out, out.technique, shadow_mode, details, out.verdicts);
    // Its switches are off: whatever the technique, it draws its shadow picture.
    const int off[3] = {0, 0, 0};
    if (second) second->figures = judged(out, second->picture, second->technique, off, second->verdicts);
    return true;
}

std::vector<unsigned char> error_map(const frameJudgement& j) { return error_map(j.truth, j.none, j.verdicts); }
std::vector<unsigned char> reference_picture(const frameJudgement& j) { return reference_picture(j.truth, j.none); }
void error_map(const frameJudgement& j, std::vector<unsigned char>& out) { error_map(j.truth, j.none, j.verdicts, out); }
void error_map(const frameJudgement& j, const secondJudgement& second, std::vector<unsigned char>& out) {
    error_map(j.truth, j.none, second.verdicts, out);
}
void reference_picture(const frameJudgement& j, std::vector<unsigned char>& out) {
    reference_picture(j.truth, j.none, out);
}

void show_picture(const std::vector<unsigned char>& rgb, int w, int h) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glUseProgramObjectARB(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Rows top first: start at the top row and step down.
    glWindowPos2i(vp[0], vp[1] + h);
    glPixelZoom(1.0f, -1.0f);
    glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelZoom(1.0f, 1.0f);
    glPopClientAttrib();
    glPopAttrib();
    oglCheck("Showing a picture");
}
