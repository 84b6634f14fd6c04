#include "demo/frame_view.h"

#include <cstring>

#include "demo/display.h"
#include "demo/picture.h"
#include "demo/settings.h"
#include "shadows/techniques.h"

namespace {

// A part's figures are its technique's whole frame, the fair comparison, though it shows only a
// part of it: the label says so.
std::string part_line(const qualityFigures& figures) {
    std::string line = wrong_line(figures);
    if (figures.shadowPicture) line.replace(0, std::strlen("wrong:"), "wrong (whole frame):");
    return line;
}

// How far a refined soft truth has come, for the readout: "rays 64/1024 (moving)".
std::string rays_line(const discRefinement& r) {
    return "rays " + std::to_string(r.cast) + "/" + std::to_string(r.target) + (r.moved ? " (moving)" : "");
}

// The error view alone: the judged picture in the technique's frame's place.
bool drawJudged(const frameView& view, drawnView& out) {
    if (!judge_display_frame(*mainObject, view_w, view_h, out.judged, nullptr, view.soft)) return false;
    if (view.shown == shownPicture::errorMap) error_map(out.judged, out.leftShown);
    else reference_picture(out.judged, out.leftShown);
    show_picture(out.leftShown, view_w, view_h);
    out.techniqueMs = out.judged.techniqueMs;
    return true;
}

// The compare view judged: each part its own error map with its figures under its name, or the
// technique's frame left and the reference picture right.
bool drawJudgedCompare(const frameView& view, drawnView& out) {
    const bool errors = view.shown == shownPicture::errorMap;
    out.second.technique = view.compare;
    if (!judge_display_frame(*mainObject, view_w, view_h, out.judged,
                             errors || view.judgeRight ? &out.second : nullptr, view.soft))
        return false;
    if (errors) {
        error_map(out.judged, out.leftShown);
        error_map(out.judged, out.second, out.rightShown);
        out.left.line = part_line(out.judged.figures);
        out.right.line = part_line(out.second.figures);
    } else {
        out.leftShown = out.judged.technique;
        reference_picture(out.judged, out.rightShown);
        out.right.name = "reference (ray cast)";
    }
    join_parts(out.leftShown, out.rightShown, view_w, view_h, out.splitX, out.leftShown);
    show_picture(out.leftShown, view_w, view_h);
    draw_compare_overlay(out.splitX, out.left, out.right);
    return true;
}

}  // namespace

bool draw_view(const frameView& view, drawnView& out) {
    const bool comparing = view.compare >= 0;
    out.splitX = comparing ? compare_split(view.at, view_w) : 0;
    if (comparing) compare_labels(shadow_mode, view.compare, out.left, out.right);
    else out.left = {shadow_techniques[shadow_mode].name, ""};
    out.readoutLine.clear();
    out.rays.clear();
    out.refining = false;
    out.techniqueMs = -1;
    if (view.shown == shownPicture::technique) {
        if (!comparing) return display_frame();
        if (!display_compare_frame(view.compare, out.splitX)) return false;
        draw_compare_overlay(out.splitX, out.left, out.right);
        return true;
    }
    if (!(comparing ? drawJudgedCompare(view, out) : drawJudged(view, out))) return false;
    // The readout speaks for the panel's technique, as the compare view's labels do.
    out.readoutLine = wrong_line(out.judged.figures);
    const bool refined = view.soft == softTruth::refined && !out.judged.truth.visibility.empty();
    if (refined) out.rays = rays_line(out.judged.refinement);
    out.refining = refined && !out.judged.refinement.done();
    return true;
}

std::vector<unsigned char> compared_techniques(const drawnView& drawn) {
    std::vector<unsigned char> joined;
    join_parts(drawn.judged.technique, drawn.second.picture, view_w, view_h, drawn.splitX, joined);
    show_picture(joined, view_w, view_h);
    compareLabel left, right;
    compare_labels(shadow_mode, drawn.second.technique, left, right);
    draw_compare_overlay(drawn.splitX, left, right);
    return read_back_buffer(0, 0, view_w, view_h);
}

bool judge_display_frame(drawWorld& world, int w, int h, frameJudgement& out, secondJudgement* second,
                         softTruth soft) {
    static const judgedDrawing steps{display_frame, [] { return display_technique(0); }, display_second_technique};
    return judge_frame(world, w, h, steps, out, second, soft);
}
