#include "reference/judge.h"

#include <GL/glew.h>

#include <chrono>
#include <utility>

#include "demo/display.h"
#include "demo/settings.h"
#include "glutil/readback.h"
#include "reference/capture.h"
#include "reference/reference.h"
#include "reference/workers.h"
#include "scene/world.h"

namespace {

// The world's own clock, wrapped (and left wrapped) so that its last reading is known: the
// "None" frame is drawn at that very instant, so it takes no animation step and the animation
// loses no time to it.
double (*worldClock)() = nullptr;
double lastReading = 0.0;
bool readingKnown = false;
double recordingClock() {
    readingKnown = true;
    return lastReading = worldClock();
}
double frozenClock() { return lastReading; }

// The back buffer's w x h pixels from (x, y) into rgb, rows top first, its storage reused.
void readPicture(int x, int y, int w, int h, std::vector<unsigned char>& rgb) {
    oglReadBackBufferRGB(x, y, w, h, rgb);
    Check("Reading a judged frame");
}

// The technique's frame, timed as the demo times a frame of its own: drawn and finished.
bool drawTechniqueFrame(double& ms) {
    const auto start = std::chrono::steady_clock::now();
    const bool drew = display_frame();
    glFinish();
    ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return drew;
}

}  // namespace

bool judge_frame(drawWorld& world, int w, int h, frameJudgement& out) { return judge_frame(world, w, h, out, nullptr); }

bool judge_frame(drawWorld& world, int w, int h, frameJudgement& out, secondJudgement* second) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // Kept from frame to frame, as the error view draws one after another.
    static std::vector<float>& depth = *new std::vector<float>;
    static capturedTriangles& triangles = *new capturedTriangles;
    const int technique = shadow_mode;
    out.w = w;
    out.h = h;

    // The "None" frame of the objects as they stand, its triangles and its depth: all the rays
    // need. Its picture is read after them, so that they may start first.
    auto drawNone = [&] {
        shadow_mode = 0;
        world.clock = frozenClock;
        const bool drew = display_frame();
        world.clock = recordingClock;
        shadow_mode = technique;
        if (!drew) return false;
        // The GL draws the frame on its own threads while this one captures the triangles.
        glFlush();
        capture_triangles(world, triangles);
        read_depth(w, h, depth);
        return true;
    };

    // The second technique's frame of the objects as they stand, at the instant of the world's
    // last reading: no animation step.
    auto drawSecond = [&] {
        if (!second) return;
        world.clock = frozenClock;
        display_second_technique(second->technique);
        world.clock = recordingClock;
        readPicture(vp[0], vp[1], w, h, second->picture);
    };

    if (world.clock == recordingClock && readingKnown) {
        // "None" first; the rays are cast on the other cores while this thread draws the
        // technique's frame of the same objects (which then takes the animation step).
        if (!drawNone()) return false;
        const vorn::mat4 clipFmWorld = world.projMat * world.viewMat;
        const vorn::Vector3dT<float> light = world.lightDir;
        besideTask rays([&, clipFmWorld, light] { cast_reference(clipFmWorld, light, triangles, w, h, depth, out.truth); });
        readPicture(vp[0], vp[1], w, h, out.none);
        drawSecond();
        drawTechniqueFrame(out.techniqueMs);
        readPicture(vp[0], vp[1], w, h, out.technique);
        rays.wait();
    } else {
        // The first judged frame learns the clock as the technique's frame reads it; the "None"
        // frame follows, with the objects put back as that frame drew them.
        if (world.clock != recordingClock) {
            worldClock = world.clock;
            readingKnown = false;
            world.clock = recordingClock;
        }
        std::vector<drawObject> shown = world.objects;
        if (!drawTechniqueFrame(out.techniqueMs)) return false;
        readPicture(vp[0], vp[1], w, h, out.technique);
        std::swap(world.objects, shown);
        drawSecond();
        if (drawNone()) readPicture(vp[0], vp[1], w, h, out.none);
        std::swap(world.objects, shown);
        cast_reference(world.projMat * world.viewMat, world.lightDir, triangles, w, h, depth, out.truth);
    }

    const int details[3] = {shadow_detail1, shadow_detail2, shadow_detail3};
    const bool shadowPicture = is_shadow_picture(technique, details);
    out.verdicts.clear();
    out.figures = classify_frame(out.truth, out.technique, out.none, technique, shadowPicture,
                                 shadowPicture ? &out.verdicts : nullptr);
    if (second) {
        // Its switches are off: whatever the technique, it draws its shadow picture.
        const int none[3] = {0, 0, 0};
        const bool secondPicture = is_shadow_picture(second->technique, none);
        second->verdicts.clear();
        second->figures = classify_frame(out.truth, second->picture, out.none, second->technique, secondPicture,
                                         secondPicture ? &second->verdicts : nullptr);
    }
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
    Check("Showing a picture");
}
