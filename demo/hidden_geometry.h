// What a technique's frame draws with but never shows, drawn over the finished view as lines in
// the world: the light's boxes, the fixed one the shadow maps cover and the one fitted to the
// objects, and the silhouettes the shadow volumes are swept from. Both programs draw it through
// draw_view, so the renderer's pictures show what the demo shows.
#pragma once
#include <string>

class drawWorld;
class shadowMethod;

// Which of it is drawn ('b', 'l' and 'k' in the demo, --overlay box, silhouettes and counts in
// the renderer). The stencil's counts are painted with the frame's passes watched
// (demo/pass_view.h), the lines over the finished view.
struct hiddenGeometry {
    bool boxes = false;
    bool silhouettes = false;
    bool counts = false;  // the stencil's counts as colours (the plain view of one technique)
    bool lines() const { return boxes || silhouettes; }
};

// The lines' colours, as the help and the readout name them.
constexpr float kFixedBoxColour[3] = {1.0f, 0.5f, 0.0f};   // orange
constexpr float kFittedBoxColour[3] = {0.0f, 1.0f, 1.0f};  // cyan
constexpr float kSilhouetteColour[3] = {1.0f, 0.0f, 1.0f};  // magenta

// Draws what is asked for over the whole drawing area (the compare view's two parts too, for the
// panel's technique, as the readout speaks for it), one pixel wide, in front of everything, under
// world's camera and with its objects as they stand: the boxes of the frames
// that cast from a map (the fixed box always, the fitted one the technique's own where it fits
// one, else that of "Fitted Shadow Maps"), and the technique's silhouettes. Returns the
// readout's words for it, naming the colours or saying what there is none of; empty when nothing
// is asked for.
std::string draw_hidden_geometry(const drawWorld& world, shadowMethod& technique, const hiddenGeometry& asked);
