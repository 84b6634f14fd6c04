// The techniques in the order of the panel's "Shadows:" list: everything the demo, the renderer
// and the scripts know of one technique beyond its class. A new technique is one source unit
// here and one row of this table.
#pragma once

class shadowMethod;

struct shadowTechnique {
    const char* name;          // its name in the "Shadows:" list (as in shadow_mode_names)
    const char* tips[3];       // what each detail check box does under it: the panel's tooltips
    shadowMethod* (*make)();   // builds it; needs a current GL context
    // What a shadowed pixel keeps, for judging the technique's pictures: only the ambient term
    // (it relights the scene itself), or else 0.2 of its lit colour (it darkens the lit scene).
    bool ambientInShadow;
    // The detail switches (bit 0 for the first) that show a view other than the shadowed scene;
    // no picture drawn with one of them on is judged.
    unsigned views;
    // Its light pass and lookups take the fitted maps' bias (map_slope_bias, map_normal_offset),
    // which the demo's readout then shows.
    bool biased = false;
};

extern const shadowTechnique shadow_techniques[];
extern const int shadow_technique_count;

// The index of the technique with this list name, letter case aside; -1 if none.
int find_shadow_technique(const char* name);
