#include "demo/pointer.h"

#include <GL/freeglut.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "demo/keys.h"
#include "demo/overlays.h"
#include "demo/pacing.h"
#include "demo/scene_options.h"
#include "demo/settings.h"
#include "panel/panel.h"
#include "panel/panel_ball.h"

namespace {

// As the spinners take them: a pixel of drag and a notch of the wheel.
constexpr float kDistancePerPixel = 0.01f, kWheelStep = 0.1f;
// Two presses make a double-click this close in time and place, as the panel's own balls count it.
constexpr double kDoubleClickSeconds = 0.30;
constexpr int kDoubleClickPixels = 6;

enum class drag { none, view, light, distance, divider };

// How near the divider a press takes it rather than the view, in pixels either side.
constexpr int kDividerReach = 4;

controlPanel* panel = nullptr;
drag dragging = drag::none;
ballDisc disc{0, 0, 1};
float* turned = nullptr;  // the matrix the drag turns
float pressMatrix[16];
int pressX = 0, pressY = 0;
float pressDist = 0.0f;
bool turnedLast = false;  // the last left press turned the matrix
double lastPress = -1.0;
int lastPressX = 0, lastPressY = 0;

float startView[16], startDist = 0.0f, startZoom = 0.0f;

// The pointer's last place in the window (GLUT's, from its top left), while it is in it.
bool pointerIn = false;
int pointerX = 0, pointerY = 0;

double seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

float limited(float v) { return std::min(std::max(v, camera_limit_lo), camera_limit_hi); }

// After the picture wrote settings: the panel shows them, the trace sees them, frames follow.
void shown() {
    panel->sync_live();
    pacing_wake();
}

// The drawing area as one ball, the same arithmetic as the panel's: a pointer path in the area
// is the path scaled onto the "View:" or "Light:" ball.
ballDisc areaBall() {
    const float w = float(std::max(view_w, 1)), h = float(std::max(view_h, 1));
    return ballDisc{w * 0.5f, h * 0.5f, std::min(w, h) * 0.5f};
}

void putViewBack() {
    if (std::memcmp(gui_viewMat, startView, sizeof startView) == 0 && cameraDist == startDist && cameraZoom == startZoom)
        return;
    std::memcpy(gui_viewMat, startView, sizeof startView);
    cameraDist = startDist;
    cameraZoom = startZoom;
    shown();
}

void wheel(int, int direction, int, int) {
    if (direction == 0) return;
    const float step = direction > 0 ? kWheelStep : -kWheelStep;
    float& value = (glutGetModifiers() & GLUT_ACTIVE_SHIFT) ? cameraZoom : cameraDist;
    // Up brings the picture nearer: a shorter distance, a larger zoom.
    const float v = limited(float(double(value) + (&value == &cameraZoom ? step : -step)));
    if (v == value) return;
    value = v;
    shown();
}

void button(int which, int state, int x, int y) {
    if (state == GLUT_UP) {
        if ((which == GLUT_LEFT_BUTTON && (dragging == drag::view || dragging == drag::light || dragging == drag::divider)) ||
            (which == GLUT_RIGHT_BUTTON && dragging == drag::distance))
            dragging = drag::none;
        return;
    }
    if (dragging != drag::none) return;  // one drag at a time
    if (which == GLUT_RIGHT_BUTTON) {
        dragging = drag::distance;
        pressY = y;
        pressDist = cameraDist;
        pacing_wake();
        return;
    }
    if (which != GLUT_LEFT_BUTTON) return;
    // The compare view's divider moves with the pointer; the view stays as it is.
    const compareChoice& compare = compare_choice();
    if (compare.shown && std::abs(x - compare_split(compare.at, view_w)) <= kDividerReach) {
        dragging = drag::divider;
        lastPress = -1.0;
        return;
    }

    // The second press of a double-click puts the view back; a drag from it turns that. A press
    // soon after a drag is a new drag, not a double-click.
    const double now = seconds();
    const bool twice = lastPress >= 0.0 && now - lastPress <= kDoubleClickSeconds && !turnedLast &&
                       std::abs(x - lastPressX) <= kDoubleClickPixels && std::abs(y - lastPressY) <= kDoubleClickPixels;
    lastPress = twice ? -1.0 : now;
    lastPressX = x, lastPressY = y;
    turnedLast = false;
    if (twice) putViewBack();

    dragging = (glutGetModifiers() & GLUT_ACTIVE_CTRL) ? drag::light : drag::view;
    turned = dragging == drag::light ? light1Mat : gui_viewMat;
    std::memcpy(pressMatrix, turned, sizeof pressMatrix);
    disc = areaBall();
    pressX = x, pressY = y;
    pacing_wake();
}

// Followed for the magnifier, which follows the pointer while it is shown.
void follow(int x, int y) {
    pointerIn = true;
    pointerX = x, pointerY = y;
    if (overlay_choice().magnifier) pacing_wake();
}

void entry(int state) {
    pointerIn = state == GLUT_ENTERED;
    if (overlay_choice().magnifier) pacing_wake();
}

void motion(int x, int y) {
    follow(x, y);
    if (dragging == drag::distance) {
        // Up brings the camera nearer.
        const float v = limited(float(double(pressDist) + double(kDistancePerPixel) * (y - pressY)));
        if (v != cameraDist) {
            cameraDist = v;
            shown();
        }
        return;
    }
    if (dragging == drag::divider) {
        const double at = std::min(std::max(double(x) / double(std::max(view_w, 1)), compare_at_lo), compare_at_hi);
        if (at == compare_choice().at) return;
        compare_choice().at = at;
        pacing_wake();
        return;
    }
    if (dragging != drag::view && dragging != drag::light) return;
    float m[16];
    ballDragMatrix(disc, pressMatrix, float(pressX), float(pressY), float(x), float(y), m);
    if (std::memcmp(m, turned, sizeof m) == 0) return;
    std::memcpy(turned, m, sizeof m);
    turnedLast = true;
    shown();
}

}  // namespace

void install_picture_mouse(controlPanel* p) {
    panel = p;
    std::memcpy(startView, gui_viewMat, sizeof startView);
    startDist = cameraDist;
    startZoom = cameraZoom;
    glutMouseFunc(button);
    glutMotionFunc(motion);
    glutMouseWheelFunc(wheel);
    glutPassiveMotionFunc(follow);
    glutEntryFunc(entry);
}

bool pointed_pixel(int& x, int& y) {
    int areaX, areaY, w, h;
    panel->get_viewport_area(&areaX, &areaY, &w, &h);
    // GLUT counts rows from the window's top, GL from its bottom.
    x = pointerX - areaX;
    y = glutGet(GLUT_WINDOW_HEIGHT) - 1 - pointerY - areaY;
    return pointerIn && x >= 0 && x < w && y >= 0 && y < h;
}
