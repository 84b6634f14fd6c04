/*
 * Holds the panel's settings as plain globals and ties them to controls, start options and trace
 * names through one table. The rows store pointers to the globals, not values, so reading or
 * writing through a row works on the live setting. Small builders fill the rows, and setting_bytes
 * with setting_byte_count turn a row back into raw storage. Detail labels take a separate path:
 * set_shadow_detail_names records them, then calls the installed hook.
 */
#include "demo/settings.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Counting from 0, index 4 is "Shadow Volumes" in shadow_mode_names.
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
float light_size = 0.0f;
float map_slope_bias = map_slope_bias_start;
float map_normal_offset = map_normal_offset_start;
int win_w = 0, win_h = 0;
int view_w = 0, view_h = 0;
drawWorld* mainObject = nullptr;

// A name's position is the value shadow_mode takes, so inserting or moving one changes what the
// start value 4 selects.
const char* shadow_mode_names[] = {"None",           "Decal",       "Projected (no stencil)",
                                   "Projected (stencil)", "Shadow Volumes", "Shadow Maps",
                                   "Penumbra Limit Maps", "Fitted Shadow Maps",
                                   "Mesh Shadow Volumes", "Soft Shadow Maps (PCSS)",
                                   "Variance Shadow Maps", "Soft Shadow Volumes", nullptr};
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

// The pointer leads into the stored string, so fetch it again after a relabelling, which may move
// the text.
const char* shadow_detail_name(int i) { return detail_label(i).c_str(); }

void set_shadow_detail_names(const char* d1, const char* d2, const char* d3) {
    const char* names[3] = {d1, d2, d3};
    bool changed = false;
    for (int i = 0; i < 3; i++) {
        // Compares the text, not the pointers, so the same words from another buffer count as
        // unchanged.
        if (detail_label(i) != names[i]) {
            detail_label(i) = names[i];
            changed = true;
        }
    }
    // Runs after the loop, so the hook is called at most once and finds all three labels recorded.
    if (changed && shadow_detail_names_changed) shadow_detail_names_changed();
}

// Counts the value in whole steps from lo, adds steps and clamps to lo..hi. With lo 0, hi 10 and
// step 0.5, a value of 1.3 is 2.6 steps, which rounds to 3; one step up makes 4, so 2.0. Rounding
// first keeps single-precision error from building up over repeated calls. step must not be 0.
float stepped_bias(float value, int steps, double lo, double hi, double step) {
    const double k = std::round((double(value) - lo) / step) + steps;
    return float(std::min(hi, std::max(lo, lo + k * step)));
}

// --- the rows --------------------------------------------------------------------------------

namespace {

// The builders fill settingRow by position, so a field added or moved there must be matched in all
// four.
settingRow list(int column, const char* label, int* variable, const char** names, const char* option, int helpAt,
                const char* about, const char* trace) {
    return {settingKind::list, column, label, variable, nullptr, names, 0, 0, 0, option, helpAt, about, nullptr,
            nullptr, trace};
}

settingRow check(int column, const char* label, int* variable, const char* option, int helpAt, const char* about,
                 const char* trace) {
    return {settingKind::check, column, label, variable, nullptr, nullptr, 0, 0, 0, option, helpAt, about, nullptr,
            nullptr, trace};
}

settingRow spinner(int column, const char* label, float* variable, double lo, double hi, double step,
                   const char* option, int helpAt, const char* valueWord, const char* about, const char* trace) {
    return {settingKind::spinner, column, label, nullptr, variable, nullptr, lo, hi, step, option, helpAt, about,
            valueWord, nullptr, trace};
}

// The matrix goes into number, which a spinner uses for a single float; only kind tells the two
// apart.
settingRow ball(int column, const char* label, float* matrix, const char* option, int helpAt, const char* direction,
                const char* about, const char* trace) {
    return {settingKind::ball, column, label, nullptr, matrix, nullptr, 0, 0, 0, option, helpAt, about, nullptr,
            direction, trace};
}

}  // namespace

// Row order and helpAt are independent: the model ball comes before "Type:" here but has place 8
// against 4. The three detail checks share one option and one place.
const std::vector<settingRow>& setting_rows() {
    // column, label, variable, [names | limits and step], option, its place in --help, [value word],
    // what --help calls it, trace name
    static const std::vector<settingRow> rows = {
        list(1, "Shadows:", &shadow_mode, shadow_mode_names, "--technique", 1, nullptr, "shadow_mode"),
        check(1, "Detail 1:", &shadow_detail1, "--details", 2, "detail switches", "shadow_detail1"),
        check(1, "Detail 2:", &shadow_detail2, "--details", 2, "detail switches", "shadow_detail2"),
        check(1, "Detail 3:", &shadow_detail3, "--details", 2, "detail switches", "shadow_detail3"),
        list(1, "Resolution:", &shadowmap_res, shadowmap_res_names, "--resolution", 3, "shadow-map resolution",
             "shadowmap_res"),
        ball(2, "Model:", gui_modelMat, "--model-matrix", 8, nullptr, nullptr, "gui_modelMat"),
        list(2, "Type:", &model_mode, model_mode_names, "--type", 4, "object type", "model_mode"),
        list(2, "Animate:", &model_anim, model_anim_names, "--animate", 5, "animation", "model_anim"),
        ball(3, "View:", gui_viewMat, "--view-matrix", 7, nullptr, nullptr, "gui_viewMat"),
        spinner(3, "Distance:", &cameraDist, camera_range_lo, camera_range_hi, 0.1, "--distance", 9, "D",
                "camera distance", "cameraDist"),
        spinner(3, "Zoom:", &cameraZoom, camera_range_lo, camera_range_hi, 0.1, "--zoom", 10, "Z", "camera zoom",
                "cameraZoom"),
        ball(4, "Light:", light1Mat, "--light-matrix", 6, "--light", "light direction", "light1Mat"),
        spinner(4, "Size:", &light_size, light_size_lo, light_size_hi, 0.25, "--light-size", 11, "DEG",
                "the light's size in degrees", "light_size"),
    };
    return rows;
}

// The builders set exactly one of whole and number, so a null whole means the variable is float.
const void* setting_bytes(const settingRow& row) {
    return row.whole ? static_cast<const void*>(row.whole) : static_cast<const void*>(row.number);
}

unsigned setting_byte_count(const settingRow& row) {
    switch (row.kind) {
        case settingKind::list:
        case settingKind::check:
            return sizeof(int);
        case settingKind::spinner:
            return sizeof(float);
        case settingKind::ball:
            break;
    }
    // Reached by a ball; a new kind without its own case would also be taken for 16 floats.
    return 16 * sizeof(float);
}
