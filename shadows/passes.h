// The passes of a technique's frame, each named in its own words where it ends, so that a view
// can show the drawing area as any one pass leaves it. A technique names every pass it draws:
//
//     world.drawScene();
//     end_pass("the lit scene");
//
// A view that wants to see them installs a watcher for the frames it draws; with none installed
// a pass's end is one test of an empty function, and draws and reads nothing.
#pragma once
#include <functional>

class oglTexture;

// What a pass leaves to be seen: the drawing area as it stands, the counts it left in the
// stencil buffer over the drawing area, or an off-screen target it drew (a light's map).
enum class passLeaves { drawingArea, stencilCounts, target };

struct passEnd {
    const char* words;         // what the pass achieved, in lower case: "the lit scene"
    passLeaves leaves;
    const oglTexture* target;  // the target drawn, for passLeaves::target
};

// Called at the end of every pass of the frames drawn while it is installed; an empty one
// installs none.
void watch_passes(std::function<void(const passEnd&)> watcher);

// The end of a pass that drew into the drawing area.
void end_pass(const char* words);
// The end of a pass whose work is the counts it left in the stencil buffer.
void end_stencil_pass(const char* words);
// The end of a pass that drew off screen, into target.
void end_target_pass(const char* words, const oglTexture& target);
