// What the demo draws over the finished frame of its drawing area, each shown or hidden by a key
// (demo/keys.h): the light's depth map in the lower left corner ('m'), the help box in the upper
// left ('h', F1) and, while 'z' is held, the magnifier in the lower right (the lower left while
// the pointer is there); and the moment a picture asked for ('p') is saved, after the map.
#pragma once

class controlPanel;

// What is asked for. A picture to save is taken at the next frame, then no longer asked for.
struct overlayChoice {
    bool help = false;
    bool depthMap = false;
    bool savePicture = false;
    bool magnifier = false;
};
overlayChoice& overlay_choice();

// The overlays are drawn over the panel's drawing area.
void install_overlays(const controlPanel* panel);

// Call after the world's frame, before the swap: draws the depth map if it is shown, writes the
// picture that 'p' asked for (the frame with the map: the help and the magnifier are aids over
// it, not part of it), then draws the help box and the magnifier if they are shown.
void after_world_frame();

// The depth map is asked for ('m') but the last frame's technique made none.
bool depth_map_missing();

// The help box is shown ('h', F1); it takes the drawing area's top.
bool help_shown();

