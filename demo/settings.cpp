/*
 * Defines the panel's globals with their starting values, the null-terminated name lists and the
 * store behind the three detail labels. A relabelling compares each new text with the stored
 * string, copies those that differ, then calls the installed hook at most once.
 */
#include "demo/settings.h"

#include <string>

// Index 4 selects "Shadow Volumes", counting "None" as 0.
int shadow_mode = 4;
int shadow_detail1 = 0;
int shadow_detail2 = 0;
int shadow_detail3 = 0;
int shadowmap_res = 0;
int model_mode = 0;
int model_anim = 0;

// Constant-initialised, so the balls read as the identity before any dynamic initialiser runs.
float gui_modelMat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float gui_viewMat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float light1Mat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float cameraDist = 3.0f;
float cameraZoom = 0.5f;
int win_w = 0, win_h = 0;
int view_w = 0, view_h = 0;
drawWorld* mainObject = nullptr;

// An entry's position is its shadow_mode value, so inserting or reordering names changes what an
// existing index means.
const char* shadow_mode_names[] = {"None",           "Decal",       "Projected (no stencil)",
                                   "Projected (stencil)", "Shadow Volumes", "Shadow Maps",
                                   "Penumbra Limit Maps", "Fitted Shadow Maps",
                                   "Mesh Shadow Volumes", nullptr};
const char* shadowmap_res_names[] = {"High", "Med", "Low", nullptr};
const char* model_mode_names[] = {"Sphere", "Teapot", "Torus", "Plane", nullptr};
const char* model_anim_names[] = {"Off", "Fast", "Slow", nullptr};

void (*shadow_detail_names_changed)() = nullptr;

static std::string& detail_label(int i) {
    // Function-local so that a technique relabelling during another unit's static
    // initialisation still finds the labels constructed.
    static std::string labels[3] = {"Detail 1:", "Detail 2:", "Detail 3:"};
    return labels[i];
}

const char* shadow_detail_name(int i) { return detail_label(i).c_str(); }

void set_shadow_detail_names(const char* d1, const char* d2, const char* d3) {
    const char* names[3] = {d1, d2, d3};
    bool changed = false;
    for (int i = 0; i < 3; i++) {
        // Compares contents, not addresses, so passing equal text every frame triggers nothing.
        if (detail_label(i) != names[i]) {
            detail_label(i) = names[i];
            changed = true;
        }
    }
    // Runs after the loop, so the hook finds all three labels updated.
    if (changed && shadow_detail_names_changed) shadow_detail_names_changed();
}
