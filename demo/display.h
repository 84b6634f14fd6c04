// The drawing window's frame loop: the registry of techniques, the display and the checkpoints.
#pragma once

class shadowMethod;

// Prints "FATALITY: OpenGL Error in <where>: <what>" on standard error and aborts.
[[noreturn]] void Exit(const char* where, const char* what);
// Ends the program through Exit if an OpenGL error is pending.
void Check(const char* where);

// One frame through the given technique: clear colour, depth and stencil, blending and the depth
// test on, and the world (mainObject) drawn through it, with the display's checkpoints.
void draw_frame(shadowMethod& method);
// One redisplay without the swap: fills the registry from shadow_techniques on the first call,
// then draws the frame through the entry that shadow_mode selects. Draws nothing while the
// drawing area (view_w x view_h) is empty; returns whether it drew.
bool display_frame();
// The registry's technique of that index, the one its frames are drawn through (the registry is
// filled on first use; a GL context must be current then).
shadowMethod& registered_technique(int index);
// display_frame() through another entry of the registry, the panel's settings as they are: the
// "None" frame of the error view is display_technique(0).
bool display_technique(int index);
// display_frame() for another technique than shadow_mode's, with its detail switches off: the
// compare view's right part. The panel's choice, switches and labels are as they were after it,
// and it leaves no depth map for 'm'.
bool display_second_technique(int technique);
// The compare view's frame ('c', --compare): the drawing area's columns from splitX on show the
// technique `right` as display_second_technique draws it, those before it shadow_mode's frame,
// both of the same world state; the world takes one animation step. Each part's pixels are those
// of its technique's own frame. Draws nothing while the drawing area is empty.
bool display_compare_frame(int right, int splitX);
