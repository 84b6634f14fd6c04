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

// Where an object's centre is in world coordinates under the last frame's model rotation.
vorn::Vector3dT<double> objectCentre(const drawWorld& world, const drawObject& obj);

// True when the pixel of world point p lies at least `margin` pixels outside the bounding disc
// (radius 2 * size, which holds every shape) of every object but the one at index `skip`. With
// `seenFromFront`, objects wholly behind p (farther from the eye) do not count: they cannot hide it.
bool clearOfObjects(const drawWorld& world, const vorn::Vector3dT<double>& p, int skip = -1,
                    bool seenFromFront = false, double margin = 3.0);

// Moves the world's objects (keeping size, colour and orientation) onto a 5 x 4 grid at height 1,
// 0.6 apart around the scene centre, so that no object hides another from the untouched view.
void spreadObjects(drawWorld& world);

// Where the eye lies under the view ball and camera distance as set: that far from the scene
// centre (0.5, 0.5, 0.7) along the view ball's column 2.
vorn::Vector3dT<double> eyePosition();

// A light ball turned so that its column 2 (the light direction) is d normalised.
void setLight(const vorn::Vector3dT<double>& d);

// 0-255 value of one channel of colour c lit by the scene's program: c * (0.1 + 0.8 * N.L).
double litValue(double c, const vorn::Vector3dT<double>& n, const vorn::Vector3dT<double>& light);

// The lit ground (grey 0.6, normal straight up) under the light direction L, 0-255.
double litGround(const vorn::Vector3dT<double>& L);

// Where the line through p along the light direction L meets the shadow plane, 0.002 above the
// ground.
vorn::Vector3dT<double> shadowOf(const vorn::Vector3dT<double>& p, const vorn::Vector3dT<double>& L);

// The red channel of a pixel: the grey level of the ground.
inline int grey(const std::array<int, 4>& px) { return px[0]; }

// The "Type:" entry of that name (the test fails, and 0 comes back, if there is none).
int typeNamed(const char* name);

// A motionless, upright object of the given size at pos, in a flat colour, for worlds whose
// geometry a test places itself.
drawObject placedObject(double size, const vorn::Vector3dT<double>& pos,
                        const vorn::Vector3dT<double>& color = vorn::Vector3dT<double>(0.8, 0.4, 0.2));

}  // namespace scenetest
