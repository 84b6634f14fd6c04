/*
 * Draws single frames of the demo's world at a controlled time and predicts where points, shadows
 * and lit colours should appear in them. The panel globals carry the state: resetSettings and
 * setLight write them, and drawFrame sets the window and view sizes before it draws. The
 * projection helpers then read the world's matrices and those sizes, so they describe the last
 * frame drawn and need one to exist. The lighting and shadow helpers are plain arithmetic and need
 * no frame.
 */
#include "tests/scene_fixture.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "demo/display.h"

namespace scenetest {

double now = 0.0;
static double testClock() { return now; }

static void identity(float* m) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// Leaves the test clock and the world's objects as they were; a test that depends on them sets
// them itself.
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
    // Called only for its effect: the world must exist, with the test clock attached, before the
    // frame is drawn.
    world();
    draw_frame(method);
}

vorn::Vector3dT<double> toPixel(const drawWorld& world, const vorn::Vector3dT<double>& p) {
    return gltest::project(world.projMat * world.viewMat, p, view_w, view_h);
}

std::array<int, 4> pixelAt(const drawWorld& world, const vorn::Vector3dT<double>& p) {
    vorn::Vector3dT<double> px = toPixel(world, p);
    // Floor, not a plain cast, so that -0.3 becomes -1 and not pixel 0.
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
        // Clip w less the bound is the nearest depth the object can reach.
        if (seenFromFront && cc.w - bound > pw) continue;
        vorn::Vector3dT<double> cpx = toPixel(world, c);
        // Pixels per world unit at the object's depth, with room for perspective off the axis.
        double scale = 1.25 * world.projMat(1, 1) * 0.5 * view_h / (cc.w - bound);
        // For example, size 0.1, projection entry 2, view height 600 and w 3.2 give 250 pixels a
        // unit, so 50 plus the margin.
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

vorn::Vector3dT<double> eyePosition() {
    // Elements 2, 6 and 10 are a row in the layout setLight writes, which for a rotation is the
    // inverse's column. The identity at distance 3 gives (0.5, 0.5, 3.7).
    const float* R = gui_viewMat;
    return vorn::Vector3dT<double>(0.5, 0.5, 0.7) + vorn::Vector3dT<double>(R[2], R[6], R[10]) * double(cameraDist);
}

void setLight(const vorn::Vector3dT<double>& d) {
    // Any rotation would do: the world reads column 2 only.
    vorn::Vector3dT<double> L = d.dir();
    // A reference nearly parallel to L would make the cross product vanish, so y replaces x once L
    // leans 0.9 or more along x.
    vorn::Vector3dT<double> ref = std::fabs(L.x) < 0.9 ? vorn::Vector3dT<double>(1, 0, 0) : vorn::Vector3dT<double>(0, 1, 0);
    vorn::Vector3dT<double> x = cross(ref, L).dir(), y = cross(L, x);
    const vorn::Vector3dT<double> cols[3] = {x, y, L};
    identity(light1Mat);
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) light1Mat[4 * j + i] = float(cols[j][i]);
}

// Neither vector need be normalised, but neither may be zero. Colour 0.6 gives 137.7 facing the
// light and 15.3 facing away.
double litValue(double c, const vorn::Vector3dT<double>& n, const vorn::Vector3dT<double>& light) {
    double d = std::min(1.0, std::max(0.0, dot(n, light) / (n.mag() * light.mag())));
    return 255.0 * c * (0.1 + 0.8 * d);
}

double litGround(const vorn::Vector3dT<double>& L) {
    return litValue(0.6, vorn::Vector3dT<double>(0, 0, 1), L);
}

// L must not be horizontal, as its z divides. From (0, 0, 1.002) along (1, 0, 1) the result is
// (-1, 0, 0.002).
vorn::Vector3dT<double> shadowOf(const vorn::Vector3dT<double>& p, const vorn::Vector3dT<double>& L) {
    vorn::Vector3dT<double> l = L.dir();
    return p - l * ((p.z - 0.002) / l.z);
}

int typeNamed(const char* name) {
    for (int i = 0; model_mode_names[i]; i++)
        if (std::string(model_mode_names[i]) == name) return i;
    ADD_FAILURE() << "no type " << name;
    return 0;
}

drawObject placedObject(double size, const vorn::Vector3dT<double>& pos, const vorn::Vector3dT<double>& color) {
    // The fixed seed makes anything else the constructor draws at random repeat from call to call.
    vorn::Random48 rng(1);
    drawObject o(rng);
    o.size = size;
    o.pos = pos;
    o.vel = vorn::Vector3dT<double>(0, 0, 0);
    o.color = color;
    o.orient = vorn::Axes3d();
    o.spin = vorn::Vector3dT<double>(0, 0, 0);
    return o;
}

}  // namespace scenetest
