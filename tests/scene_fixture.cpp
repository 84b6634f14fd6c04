#include "tests/scene_fixture.h"

#include <cmath>

#include "demo/display.h"

namespace scenetest {

double now = 0.0;
static double testClock() { return now; }

static void identity(float* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void resetSettings() {
    shadow_mode = 4;
    shadow_detail1 = shadow_detail2 = shadow_detail3 = 0;
    shadowmap_res = 0;
    model_mode = 0;
    model_anim = 0;
    identity(gui_modelMat);
    identity(gui_viewMat);
    identity(light1Mat);
    cameraDist = 3.0f;
    cameraZoom = 0.5f;
}

drawWorld& world() {
    if (!mainObject) {
        mainObject = new drawWorld;
        mainObject->clock = testClock;
    }
    return *mainObject;
}

void drawFrame(shadowMethod& method, int w, int h) {
    gltest::window(w, h);
    win_w = view_w = w;
    win_h = view_h = h;
    world();
    draw_frame(method);
}

vorn::Vector3dT<double> toPixel(const drawWorld& world, const vorn::Vector3dT<double>& p) {
    return gltest::project(world.projMat * world.viewMat, p, view_w, view_h);
}

std::array<int, 4> pixelAt(const drawWorld& world, const vorn::Vector3dT<double>& p) {
    vorn::Vector3dT<double> px = toPixel(world, p);
    return gltest::pixel(int(std::floor(px.x)), int(std::floor(px.y)));
}

}  // namespace scenetest
