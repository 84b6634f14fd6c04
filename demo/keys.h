// The drawing window's keys. Each key does what the matching panel action would; the panel keeps
// its own keys (typing into a spinner) while the pointer is over it.
//
//   0 - 9     choose the technique with that index in the "Shadows:" list (the first ten)
//   [, ]      choose the technique before, after the one chosen, from the last back to the
//             first: every technique, however many the table has
//   c         show or hide the compare view: the chosen technique left of a divider, a second
//             one right of it
//   Shift + 0 - 9, Shift + [, ]  choose the compare view's right technique in the same ways
//             (and show the view); GLUT hands over the shifted character, ")!@#$%^&*(" and
//             "{", "}" on a US layout
//   q, Esc    quit (status 0)
//   m         show or hide the light's depth map in the lower left corner (the shadow-map
//             techniques; under the others it shows nothing and the readout says "no map")
//   e         show or hide the error map of the technique shown, judged every frame
//   g         show or hide the ray-cast reference picture in the same way (e and g exclude
//             each other)
//   p         write the drawing area, as shown, as lighting-demo-N.png in the working folder
//   r         put the objects back where they start
//   Space     pause the world's clock, or let it run on ("Animate:" stays as it is); paused,
//             the window draws only on input and the readout says "paused"
//   .         pause the clock if it runs, and step the objects by one frame of the paced rate
//   z (held)  the magnifier: the pixels around the pointer eight times larger in a corner
//   b         show or hide the light's boxes as wire boxes in the world, over any view: the
//             fixed one the shadow maps cover (orange) and the one fitted to the objects (cyan)
//   l         show or hide the silhouettes the technique's volumes are swept from (magenta):
//             circles, or the mesh's edges; the readout says when the technique has none
//   n         hold the clock and show the drawing area as the technique's first pass leaves
//             it, labelled "1/N its words"; each press the next pass; after the last, the
//             frame runs on (and the clock as it was)
//   k         show or hide the stencil's counts as colours over the frame of a technique that
//             counts in the stencil buffer (under the others nothing shows and the readout
//             says "no counts")
//   h, F1     show or hide the help box
//
// A key means the same with Caps Lock, Num Lock or Scroll Lock on: a letter acts in either
// case, and only a held Ctrl or Alt makes the Escape character (Ctrl+3, Ctrl+[) no quit key.
#pragma once

#include "demo/compare.h"
#include "demo/hidden_geometry.h"

class controlPanel;

// What the drawing area shows: the technique's frame, or in its place the error map or the
// reference picture of that frame ('e', 'g').
enum class judgedView { off, errorMap, referencePicture };
judgedView judged_view();

// The compare view ('c'): whether it is shown, the right part's technique (Shift + digit) and
// the divider's place as a fraction of the drawing area's width (dragged in the picture).
struct compareChoice {
    bool shown = false;
    int right = 0;
    double at = compare_at_start;
};
compareChoice& compare_choice();

// The hidden geometry drawn over the view ('b' the boxes, 'l' the silhouettes).
hiddenGeometry& hidden_geometry_choice();
// The pass the drawing area shows ('n'), counted from 1; 0 for the whole frame.
int shown_pass();
// After a frame of the pass view, which drew `passes` passes: past the last one the view ends
// and the clock is given back as it was. Returns true if it ended.
bool passes_drawn(int passes);

// Registers the keys on the current GLUT window, which must be the drawing window; a chosen
// technique is shown through the panel.
void install_drawing_keys(controlPanel* panel);
