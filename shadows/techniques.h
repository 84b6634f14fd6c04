// The techniques in the order of the panel's "Shadows:" list: everything the demo, the renderer
// and the scripts know of one technique beyond its class. A new technique is one source unit
// here and one row of this table.
#pragma once

class shadowMethod;

struct shadowTechnique {
    const char* name;          // its name in the "Shadows:" list (as in shadow_mode_names)
    const char* tips[3];       // what each detail check box does under it: the panel's tooltips
    shadowMethod* (*make)();   // builds it; needs a current GL context
};

extern const shadowTechnique shadow_techniques[];
extern const int shadow_technique_count;

// The index of the technique with this list name, letter case aside; -1 if none.
int find_shadow_technique(const char* name);
