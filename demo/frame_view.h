// One frame of the drawing area as both programs show it: the technique's frame; the error
// view's judged frame, with the error map or the reference picture in its place; or the compare
// view of two techniques, plain or judged. The demo puts the line it hands back in its readout;
// the renderer writes its pictures from what it hands back.
#pragma once
#include <string>
#include <vector>

#include "demo/compare.h"
#include "reference/judge.h"

class drawWorld;

// What the drawing area shows: the technique's frame, or in its place a picture of that frame
// judged against the ray-cast reference.
enum class shownPicture { technique, errorMap, referencePicture };

struct frameView {
    shownPicture shown = shownPicture::technique;
    int compare = -1;              // the compare view's right technique, or -1 for one technique
    double at = compare_at_start;  // the compare view's divider, a fraction of the width
    // Beside the reference picture the compare view's right part is shown as the reference, so
    // its technique is judged only when asked (beside the error maps, always).
    bool judgeRight = false;
    // Under a light with a size: all the truth's rays every frame (the renderer's figures), or
    // refined over the frames while the world stands still (the demo's, which shows how far).
    softTruth soft = softTruth::whole;
};

// What a drawn view says besides its picture.
struct drawnView {
    int splitX = 0;            // the compare view's divider
    compareLabel left, right;  // the compare view's labels, as drawn
    frameJudgement judged;     // a judged view's judgement of the panel's technique
    secondJudgement second;    // and of the compare view's right part, when judged
    std::string readoutLine;   // a judged view's "wrong: ..." for the panel's technique, else empty
    // Under a light with a size, a judged view's refined truth: how far its rays have come,
    // "rays 64/1024", with " (moving)" where the world moved since the last judged frame; else empty.
    std::string rays;
    bool refining = false;     // a refined truth that the next frame of the same world takes further
    double techniqueMs = -1;   // the error view's technique's own drawing time; -1: timed whole
    std::vector<unsigned char> leftShown, rightShown;  // the judged pictures shown
};

// Draws the view over the drawing area (view_w x view_h of mainObject's frame), the world taking
// one animation step. Returns false, having drawn nothing, while the area is empty. Called again
// with the same `out`, it reuses its storage.
bool draw_view(const frameView& view, drawnView& out);

// A judged compare view's two technique frames as the plain compare view shows them: joined at
// the divider, labelled with their names, drawn over the drawing area and read back.
std::vector<unsigned char> compared_techniques(const drawnView& drawn);

// The frame display_frame() draws, judged: judge_frame with the display's own drawing steps.
bool judge_display_frame(drawWorld& world, int w, int h, frameJudgement& out, secondJudgement* second = nullptr,
                         softTruth soft = softTruth::whole);
