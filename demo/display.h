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
