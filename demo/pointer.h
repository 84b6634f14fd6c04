// The mouse in the drawing area. The picture works as the panel's controls would:
//
//   left drag           turns the view, as the "View:" ball does along the same path scaled
//                       onto it (the drawing area is the ball: centred, as high or wide as the
//                       area is, whichever is less)
//   Ctrl + left drag    turns the light the same way, as the "Light:" ball would
//   right drag up/down  moves the camera nearer or farther ("Distance:", 0.01 a pixel)
//   wheel               nearer (up) or farther (down), 0.1 a notch; with Shift: "Zoom:"
//   double-click        puts the view back as it started: its rotation, distance and zoom
//
// Every change is shown by the panel's controls and written within their limits. The pointer's
// place is followed with or without a button held, for the magnifier (demo/overlays.h).
#pragma once

class controlPanel;

// Registers the mouse on the current GLUT window, which must be the drawing window. Takes the
// view as it is now (after any start options) as the one a double-click puts back.
void install_picture_mouse(controlPanel* panel);

// The drawing area's pixel under the pointer, from the area's lower left corner; false while the
// pointer is outside the area (off the window, or over the panel).
bool pointed_pixel(int& x, int& y);
