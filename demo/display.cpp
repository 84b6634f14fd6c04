#include "demo/display.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "demo/settings.h"
#include "scene/moment.h"
#include "scene/world.h"
#include "shadows/shadows.h"
#include "shadows/techniques.h"

void Exit(const char* where, const char* what) {
    fprintf(stderr, "FATALITY: OpenGL Error in %s: %s\n", where, what);
    abort();
}

void Check(const char* where) {
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) Exit(where, reinterpret_cast<const char*>(gluErrorString(err)));
}

void draw_frame(shadowMethod& method) {
    Check("Entering display routine");

    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    Check("About to draw");

    mainObject->draw(method);
    Check("Done drawing");
}

namespace {

// One instance of every technique, built on first use (a GL context is current by then).
shadowMethod& technique(int index) {
    // Never destroyed, like the techniques it holds: they end with the process. (A static vector
    // would free its array at exit and leave the techniques unreferenced, as leaks.)
    static std::vector<shadowMethod*>& shadows = *new std::vector<shadowMethod*>;
    if (shadows.empty())
        for (int i = 0; i < shadow_technique_count; i++) shadows.push_back(shadow_techniques[i].make());
    return *shadows[index];
}

}  // namespace

bool display_frame() { return display_technique(shadow_mode); }

shadowMethod& registered_technique(int index) { return technique(index); }

bool display_technique(int index) {
    technique(0);
    // A window shorter than the panel (or not yet sized) leaves no drawing area: the world's
    // aspect ratio would divide by zero. Nothing is drawn and no next frame is asked for; the
    // reshape that gives the area back brings the next redisplay.
    if (view_w <= 0 || view_h <= 0) return false;
    draw_frame(technique(index));
    return true;
}

bool display_second_technique(int index) {
    const int details[3] = {shadow_detail1, shadow_detail2, shadow_detail3};
    const std::string labels[3] = {shadow_detail_name(0), shadow_detail_name(1), shadow_detail_name(2)};
    // The panel never hears of the labels this technique sets: they are put back before the
    // panel draws again.
    void (*relabelled)() = shadow_detail_names_changed;
    shadow_detail_names_changed = nullptr;
    shadow_detail1 = shadow_detail2 = shadow_detail3 = 0;
    const bool drew = display_technique(index);
    // 'm' shows the panel's technique's map, not this one's.
    take_shadow_map();
    set_shadow_detail_names(labels[0].c_str(), labels[1].c_str(), labels[2].c_str());
    shadow_detail1 = details[0], shadow_detail2 = details[1], shadow_detail3 = details[2];
    shadow_detail_names_changed = relabelled;
    return drew;
}

bool display_compare_frame(int right, int splitX) {
    if (view_w <= 0 || view_h <= 0) return false;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // One moment for both parts: the right part, drawn first, takes the frame's animation step,
    // and the left part is drawn from the objects as they stood before it.
    worldMoment moment(*mainObject);

    // Each part is drawn whole, through the full drawing area's projection, but only its own
    // columns are touched: a part's pixels are those of the technique's own frame.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp[0] + splitX, vp[1], vp[2] - splitX, vp[3]);
    display_second_technique(right);
    moment.put_back();
    glScissor(vp[0], vp[1], splitX, vp[3]);
    draw_frame(technique(shadow_mode));
    glDisable(GL_SCISSOR_TEST);
    return true;
}
