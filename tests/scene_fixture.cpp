#include "tests/scene_fixture.h"

#include <algorithm>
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

vorn::Vector3dT<double> objectCentre(const drawWorld& world, const drawObject& obj) {
    vorn::Vector4dT<float> c = world.modelMat * vorn::Vector4dT<float>(obj.pos, 1.0f);
    return vorn::Vector3dT<double>(c.x, c.y, c.z);
}

bool clearOfObjects(const drawWorld& world, const vorn::Vector3dT<double>& p, int skip, bool seenFromFront,
                    double margin) {
    const vorn::mat4 clip = world.projMat * world.viewMat;
    vorn::Vector3dT<double> px = toPixel(world, p);
    // Clip w is the distance from the eye along the view axis.
    double pw = (clip * vorn::Vector4dT<float>(p, 1.0f)).w;
    for (int i = 0; i < int(world.objects.size()); i++) {
        if (i == skip) continue;
        vorn::Vector3dT<double> c = objectCentre(world, world.objects[i]);
        vorn::Vector4dT<float> cc = clip * vorn::Vector4dT<float>(c, 1.0f);
        double bound = 2.0 * world.objects[i].size;
        if (seenFromFront && cc.w - bound > pw) continue;
        vorn::Vector3dT<double> cpx = toPixel(world, c);
        // Pixels per world unit at the object's depth, with room for perspective off the axis.
        double scale = 1.25 * world.projMat(1, 1) * 0.5 * view_h / (cc.w - bound);
        double r = bound * scale + margin;
        double dx = px.x - cpx.x, dy = px.y - cpx.y;
        if (dx * dx + dy * dy < r * r) return false;
    }
    return true;
}

void spreadObjects(drawWorld& world) {
    for (int i = 0; i < int(world.objects.size()); i++)
        world.objects[i].pos = vorn::Vector3dT<double>(0.5 + 0.6 * (i % 5 - 2), 0.5 + 0.6 * (i / 5 - 1.5), 1.0);
}

void setLight(const vorn::Vector3dT<double>& d) {
    // Shortest-arc rotation from z onto d; any rotation would do, the world reads column 2 only.
    double c = d.z;
    vorn::Vector3dT<double> k(-d.y, d.x, 0.0);
    double r[3][3];
    double K[3][3] = {{0, -k.z, k.y}, {k.z, 0, -k.x}, {-k.y, k.x, 0}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) r[i][j] = (i == j ? c : 0) + K[i][j] + k[i] * k[j] / (1 + c);
    identity(light1Mat);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) light1Mat[4 * j + i] = float(r[i][j]);
}

double litValue(double c, const vorn::Vector3dT<double>& n, const vorn::Vector3dT<double>& light) {
    double d = std::min(1.0, std::max(0.0, dot(n, light) / (n.mag() * light.mag())));
    return 255.0 * c * (0.1 + 0.8 * d);
}

}  // namespace scenetest
