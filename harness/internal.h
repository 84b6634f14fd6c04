// The harness's own state, shared between its units and reachable from its tests. Client
// programs use harness.h only.
#pragma once
#include <atomic>
#include <cstddef>

#include "glutil/readback.h"
#include "harness/harness.h"

extern oglOptions myCfg;       // the options in force; width and height follow the window
extern oglController* myCtl;   // set by oglEventloop
extern oglDrawable* myScene;   // set by oglEventloop, deleted by oglExit
extern int main_window;        // 0 until a window exists (and in game mode)
extern double avgTime;         // smoothed frame time, seconds
extern oglReadback rb;         // depth and stencil views, screenshot tiles

// The game-mode text that oglSetup passes for these options and this value of the
// environment variable (null when unset): the variable's value, else "<w>x<h>:32".
const char* oglGameModeString(const oglOptions& options, const char* env, char* buf, size_t n);

// oglScreenshot with tiles of tileSize x tileSize pixels (oglScreenshot's are 1024 x 1024), drawn
// in a pbuffer of the window's configuration when preferWindowSystemBuffer and one can be made,
// else in a framebuffer object (as oglScreenshot does without pbuffers).
void oglScreenshotInTiles(int w, int h, int aa, const char* filename, int tileSize, bool preferWindowSystemBuffer);

// Folds one frame's duration into avgTime and oglLastFrameTime, as the display callback does.
void oglFrameTime(double dt);
// The frame-time line for the current avgTime.
void oglFrameTimeText(char* buf, size_t n);

// Joystick slots 0..31 (slot 0 never written), written by the reader thread only.
extern std::atomic<bool> joy_buttons[32];
extern std::atomic<float> joy_axes[32];
extern int joy_fd;  // 0 not yet tried, -1 unavailable, else the open device

void update_joy();
int open_joy();
void close_joy();
// The reader: its argument is the descriptor, (void*)(intptr_t)fd. Reads 8-byte joystick
// events until the descriptor reports that the device is gone, then releases every slot.
void* joystick_thread(void* fd);
