// Frames of the demo's world drawn in the test window through any technique, with the panel's
// settings at their defaults and a clock that the test steps.
#pragma once
#include "demo/settings.h"
#include "math/vector.h"
#include "scene/world.h"
#include "shadows/shadows.h"
#include "tests/gl_fixture.h"

namespace scenetest {

// Seconds on the test clock; the world reads it through drawWorld::clock.
extern double now;

// Every panel setting back to its start value (identity balls, distance 3, zoom 0.5, ...).
void resetSettings();

// The one world of the process (created on first use, like main does), on the test clock.
drawWorld& world();

// Opens the window at w x h (the whole window is the drawing area: win_* = view_* = w, h) and
// draws one frame through the technique as the display callback does, without the swap.
void drawFrame(shadowMethod& method, int w, int h);

// Window pixel of a world point under the last frame's projMat * viewMat.
vorn::Vector3dT<double> toPixel(const drawWorld& world, const vorn::Vector3dT<double>& p);

// RGBA of the pixel where a world point lands in the last frame.
std::array<int, 4> pixelAt(const drawWorld& world, const vorn::Vector3dT<double>& p);

}  // namespace scenetest
