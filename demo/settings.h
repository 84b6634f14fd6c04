// The control panel's settings: plain globals that the panel writes between frames and the
// world, the objects and the techniques read during a frame; the detail-label protocol; and one
// row per setting, which the panel, the start options and the trace line follow.
#pragma once
#include <vector>

class drawWorld;

extern int shadow_mode;     // "Shadows:" list, index into shadow_mode_names
extern int shadow_detail1;  // "Detail 1:" check box (0/1)
extern int shadow_detail2;  // "Detail 2:"
extern int shadow_detail3;  // "Detail 3:"
extern int shadowmap_res;   // "Resolution:" list
extern int model_mode;      // "Type:" list
extern int model_anim;      // "Animate:" list
extern float gui_modelMat[16];  // "Model:" rotation ball, column-major
extern float gui_viewMat[16];   // "View:" rotation ball
extern float light1Mat[16];     // "Light:" rotation ball
extern float cameraDist;        // "Distance:" spinner
extern float cameraZoom;        // "Zoom:" spinner
extern float light_size;        // the light's angular radius in degrees: a disc about lightDir
extern int win_w, win_h;        // the whole window
extern int view_w, view_h;      // the drawing area (window minus panel)
extern drawWorld* mainObject;

extern const char* shadow_mode_names[];
extern const char* shadowmap_res_names[];
extern const char* model_mode_names[];
extern const char* model_anim_names[];

// The limits of the "Distance:" and "Zoom:" spinners, which --distance and --zoom keep to: a
// value beyond them is refused (the spinners clamp what is typed into them instead).
// The options compare the decimal number given with the decimal limits, so that "0.1" itself is
// taken; the settings hold them in single precision.
constexpr double camera_range_lo = 0.1, camera_range_hi = 10.0;
constexpr float camera_limit_lo = float(camera_range_lo), camera_limit_hi = float(camera_range_hi);

// The limits of the "Size:" spinner and --light-size, in degrees: 0 is a direction, a point.
constexpr double light_size_lo = 0.0, light_size_hi = 10.0;

// --- one row per setting ---------------------------------------------------------------------
// Each setting the panel shows is one row of setting_rows(): its variable, its control (column,
// label, choices or range and step), its start option with the words --help gives it, and its
// name in the demo's trace line. The panel, the start options, the trace line and the pacing's
// check for changed settings all follow the rows, so a new setting is its variable above and one
// row in settings.cpp. The trace line names the integer settings first, then the spinners', then
// the balls', each kind in row order.

enum class settingKind {
    list,     // a drop-down list of names; the variable holds the chosen index
    check,    // a check box (0/1)
    spinner,  // a float within [lo, hi]
    ball,     // a rotation ball: 16 floats, column-major
};

struct settingRow {
    settingKind kind;
    int column;           // the panel's column, 1-4; a column's rows go from top to bottom
    const char* label;    // the control's label
    int* whole;           // list, check: the variable
    float* number;        // spinner: the variable; ball: its 16 floats
    const char** names;   // list: the items, null-terminated
    double lo, hi, step;  // spinner: the limits (clamped by the panel, refused beyond as an
                          // option) and a wheel notch's step
    const char* option;   // the start option; check boxes sharing one are read as 0/1 digits
    int helpAt;           // where --help lists it, options sorted by this
    // What --help calls it ("object type"). A list without one also takes an index, and --help
    // numbers its names; a ball's names its second option, direction, which gives the ball's z
    // column as X,Y,Z. A ball's own option says "the <label> ball's".
    const char* about;
    const char* valueWord;  // spinner: its value in --help ("D")
    const char* direction;
    const char* trace;      // the variable's name in the trace line
};

// The rows, in the panel's order: column by column, top to bottom.
const std::vector<settingRow>& setting_rows();

// The bytes of a row's variable, for comparing one state of the settings with another.
const void* setting_bytes(const settingRow& row);
unsigned setting_byte_count(const settingRow& row);

// Relabels the three detail check boxes; called by the techniques at the start of every frame.
// The labels are recorded here (copied, so a caller may pass a temporary) and the panel is told
// only when one of them differs from what it shows.
void set_shadow_detail_names(const char* d1, const char* d2, const char* d3);

// The label recorded for detail check box i (0..2): "Detail 1:" ... until a technique relabels.
const char* shadow_detail_name(int i);

// Installed by the panel: called after set_shadow_detail_names changed at least one label.
extern void (*shadow_detail_names_changed)();
