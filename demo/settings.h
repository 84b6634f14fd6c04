// The control panel's settings: plain globals that the panel writes between frames and the
// world, the objects and the techniques read during a frame. Also the detail-label protocol.
#pragma once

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
extern int win_w, win_h;        // the whole window
extern int view_w, view_h;      // the drawing area (window minus panel)
extern drawWorld* mainObject;

extern const char* shadow_mode_names[];
extern const char* shadowmap_res_names[];
extern const char* model_mode_names[];
extern const char* model_anim_names[];

// Relabels the three detail check boxes; called by the techniques at the start of every frame.
// The labels are recorded here (copied, so a caller may pass a temporary) and the panel is told
// only when one of them differs from what it shows.
void set_shadow_detail_names(const char* d1, const char* d2, const char* d3);

// The label recorded for detail check box i (0..2): "Detail 1:" ... until a technique relabels.
const char* shadow_detail_name(int i);

// Installed by the panel: called after set_shadow_detail_names changed at least one label.
extern void (*shadow_detail_names_changed)();
