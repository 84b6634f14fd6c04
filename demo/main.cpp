// The demo's entry point: the drawing window, the world, the control panel along the bottom edge
// and the GLUT main loop.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "demo/compare.h"
#include "demo/display.h"
#include "demo/frame_view.h"
#include "demo/keys.h"
#include "demo/overlays.h"
#include "demo/pacing.h"
#include "demo/pointer.h"
#include "demo/picture.h"
#include "demo/scene_options.h"
#include "demo/settings.h"
#include "glutil/display.h"
#include "glutil/memory.h"
#include "panel/panel.h"
#include "scene/world.h"
#include "shadows/techniques.h"

// --- start options -------------------------------------------------------------------------------
// The renderer's scene options, read by the same table and parser, and GLUT's own options, which
// are handed on to glutInit as before.

// The panel's strip along the bottom edge: --size gives the drawing area above it.
static const int panel_strip = 150;

// Reads the command line into the panel's settings and the drawing area's size, before any
// window exists: --help and a mistake need no display, and the panel shows the values given.
// Returns GLUT's options for glutInit, program name first.
static std::vector<std::string> read_start_options(int argc, char** argv, drawingSize& size) {
    const std::string usage =
        "usage: lighting-demo [options]\n"
        "Starts the demo with the panel's controls set as given (a ball's double-click goes back to\n"
        "them). The window is the drawing area and the panel's " + std::to_string(panel_strip) + " pixels below it.\n";
    std::vector<std::string> glutArgs = {argv[0]};
    std::vector<commandOption> table = scene_options(size);
    auto handOn = [&glutArgs](const optionValue& v, const char* name, bool valued) {
        glutArgs.push_back(name);
        if (valued) glutArgs.push_back(v.text);
    };
    using K = optionKind;
    for (const char* name : {"-display", "-geometry"})
        table.push_back({name, K::text, 0, 0, {}, name[1] == 'd' ? "NAME" : "WxH+X+Y", "",
                         name[1] == 'd' ? "the X display (handed to GLUT)" : "the window's place and size (handed to GLUT)",
                         [=](const optionValue& v) { handOn(v, name, true); }});
    for (const char* name : {"-iconic", "-direct", "-indirect", "-gldebug", "-sync"})
        table.push_back({name, K::flag, 0, 0, {}, "", "", "handed to GLUT",
                         [=](const optionValue& v) { handOn(v, name, false); }});
    parse_command_line("lighting-demo", usage, table, argc, argv);
    return glutArgs;
}

panelCheckbox* check_detail1 = nullptr;
panelCheckbox* check_detail2 = nullptr;
panelCheckbox* check_detail3 = nullptr;

static controlPanel* glui = nullptr;

// A control a setting's row describes, in the panel's next place.
static void add_setting_control(controlPanel* panel, const settingRow& row) {
    panelCheckbox** details[3] = {&check_detail1, &check_detail2, &check_detail3};
    const int* switches[3] = {&shadow_detail1, &shadow_detail2, &shadow_detail3};
    switch (row.kind) {
        case settingKind::list:
            make_list(panel, row.label, row.whole, row.names);
            break;
        case settingKind::check: {
            panelCheckbox* box = panel->add_checkbox(row.label, row.whole);
            for (int i = 0; i < 3; i++)
                if (row.whole == switches[i]) *details[i] = box;
            break;
        }
        case settingKind::spinner: {
            panelSpinner* spinner = panel->add_spinner(row.label, row.number);
            spinner->set_float_limits(float(row.lo), float(row.hi));
            spinner->set_step(float(row.step));
            break;
        }
        case settingKind::ball:
            panel->add_rotation(row.label, row.number);
            break;
    }
}

// The panel's controls, a setting's row each, column by column; a bar parts the technique's
// column from the scene's.
static void add_setting_controls(controlPanel* panel) {
    int column = 1;
    for (const settingRow& row : setting_rows()) {
        for (; column < row.column; column++) panel->add_column(column == 1);
        add_setting_control(panel, row);
    }
}

void main_reshape(int w, int h) {
    win_w = w;
    win_h = h;
    Check("Before glViewport");
    int x, y;
    glui->get_viewport_area(&x, &y, &view_w, &view_h);
    glViewport(x, y, view_w, view_h);
    Check("After glViewport");
    pacing_wake();
}

static void show_detail_names() {
    setname(check_detail1, shadow_detail_name(0));
    setname(check_detail2, shadow_detail_name(1));
    setname(check_detail3, shadow_detail_name(2));
}

// --- observation for whole-program tests --------------------------------------------------------
// With LIGHTING_DEMO_TRACE set, the demo reports on standard output what a test cannot read off
// the screen: the bound variables after every change, relabels, the drawing area after every
// reshape, the controls' places, a line per 3-D frame drawn (with its own drawing time, and for a
// judged frame's refined truth how far its rays have come, which the readout takes only every
// half second), a "rest"
// line after a frame that asked for no other (the window then waits for input), and a line per
// panel frame.

static bool tracing = false;
static std::chrono::steady_clock::time_point started;
static int frames = 0, panelFrames = 0;

static double ms_since_start() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

static std::string matrix_text(const float* m) {
    std::string s;
    char buf[32];
    for (int i = 0; i < 16; i++) {
        snprintf(buf, sizeof buf, i ? ",%.9g" : "%.9g", m[i]);
        s += buf;
    }
    return s;
}

// The integer settings first, then the spinners' numbers, then the balls' matrices, each kind in
// the rows' order.
static void trace_settings() {
    std::string line = "settings";
    char buf[32];
    for (const settingRow& row : setting_rows())
        if (row.whole) line += std::string(" ") + row.trace + "=" + std::to_string(*row.whole);
    for (const settingRow& row : setting_rows())
        if (row.kind == settingKind::spinner) {
            snprintf(buf, sizeof buf, "%.9g", *row.number);
            line += std::string(" ") + row.trace + "=" + buf;
        }
    for (const settingRow& row : setting_rows())
        if (row.kind == settingKind::ball) line += std::string(" ") + row.trace + "=" + matrix_text(row.number);
    printf("%s\n", line.c_str());
}

static void trace_relabel(const char* before, const char* after) {
    printf("relabel \"%s\" -> \"%s\"\n", before, after);
}

static void trace_placed(const char* id, int x, int y, int w, int h) {
    printf("placed %s %d %d %d %d\n", id, x, y, w, h);
}

static void trace_panel_frame() { printf("panel %d %.1f\n", ++panelFrames, ms_since_start()); }

static void trace_tooltip(const char* id, const char* text) { printf("tooltip %s %s\n", id, text); }

static void trace_overlay(int x, int y, int w, int h) { printf("overlay %d %d %d %d\n", x, y, w, h); }

static void trace_readout(const char* what, double ms, double fps) {
    printf("readout %.1f %.3f %.2f %s\n", ms_since_start(), ms, fps, what);
}

static void trace_readout_line(const char* line) { printf("readout-line %s\n", line); }

static void trace_readout_text(const char* lines) { printf("readout-text %s\n", lines); }

static void traced_reshape(int w, int h) {
    main_reshape(w, h);
    printf("reshape win=%dx%d view=%dx%d panel=%d\n", win_w, win_h, view_w, view_h, glui->height());
}

// -------------------------------------------------------------------------------------------------

// What the keys ask the drawing area to show: the compare view ('c') or the technique alone, each
// plain or judged ('e', 'g').
static frameView shown_view() {
    frameView view;
    const judgedView judged = judged_view();
    view.shown = judged == judgedView::errorMap           ? shownPicture::errorMap
                 : judged == judgedView::referencePicture ? shownPicture::referencePicture
                                                          : shownPicture::technique;
    const compareChoice& compare = compare_choice();
    if (compare.shown) view.compare = compare.right;
    view.at = compare.at;
    view.soft = softTruth::refined;
    view.hidden = hidden_geometry_choice();
    view.step = shown_pass();
    return view;
}

// What the readout names: the technique, or the compare view's two parts (the right one the
// reference while 'g' shows it there).
static const char* frame_name(const frameView& view) {
    if (view.compare < 0 || view.step > 0) return shadow_techniques[shadow_mode].name;
    if (view.shown == shownPicture::referencePicture) return compare_reference_name(shadow_mode);
    return compare_name(shadow_mode, view.compare);
}

// The readout keeps a note by its pointer: one lasting text for each note made.
static const char* lasting(const std::string& note) {
    static std::set<std::string>& kept = *new std::set<std::string>;
    return kept.insert(note).first->c_str();
}

// The readout's remark on the frame (null for none), its parts in this order: "paused" while
// the world's clock is (Space, '.'), the depth map asked for and not made, in the compare view
// that its right part's technique draws without the panel's switches, the stencil's counts
// asked for and not drawn (a technique that counts nothing, or a view other than the plain one),
// the fitted maps' bias while one of them is shown, how far a judged view's truth under a light
// with a size has come, and what hidden geometry is drawn over it.
static const char* frame_note(const frameView& view, const drawnView& drawn) {
    std::string note;
    const auto add = [&note](const std::string& part) {
        if (!part.empty()) note += (note.empty() ? "" : "; ") + part;
    };
    if (mainObject->paused) add("paused");
    if (depth_map_missing()) add("no map");
    if (view.compare >= 0 && view.step == 0 && view.shown != shownPicture::referencePicture) add("right: switches off");
    if (view.hidden.counts && view.step == 0 && !drawn.countsShown) add("no counts");
    if (shadow_techniques[shadow_mode].biased) {
        // The fitted maps' bias, as --bias takes it, while a technique using it is shown.
        char bias[48];
        snprintf(bias, sizeof bias, "bias %g,%g", double(map_slope_bias), double(map_normal_offset));
        add(bias);
    }
    add(drawn.rays);
    add(drawn.hidden);
    return note.empty() ? nullptr : lasting(note);
}

// The drawing window's display callback: the view the keys ask for, then what only
// the demo does after it (a saved picture, the help overlay and the readout's overlay, the
// frame's time for the panel's readout, the trace line), and the swap.
void main_display() {
    static drawnView& drawn = *new drawnView;
    const frameView view = shown_view();
    const bool drew = draw_view(view, drawn);
    if (drew || view.shown == shownPicture::technique) glui->note_readout_line(drawn.readoutLine);
    if (drawn.refining) pacing_more_frames();
    // Past the last pass the frame runs on, its clock as it was.
    if (drew && view.step > 0 && passes_drawn(drawn.passes.passes)) pacing_more_frames();
    if (drew) {
        after_world_frame();
        glui->draw_readout_overlay(help_shown());
        // A judged frame's time is the technique's own and the judging's beside it (the compare
        // view's two techniques are timed as one frame).
        const double frameMs = pacing_frame_drawn();
        const double drawnMs = drawn.techniqueMs >= 0 ? drawn.techniqueMs : frameMs;
        const double judgingMs = drawn.techniqueMs >= 0 ? frameMs - drawn.techniqueMs : -1;
        glui->note_frame(frame_name(view), drawnMs, frame_note(view, drawn), judgingMs);
        if (tracing && judgingMs >= 0)
            printf("frame %d %.1f %.3f judging %.3f\n", ++frames, ms_since_start(), drawnMs, judgingMs);
        else if (tracing)
            printf("frame %d %.1f %.3f\n", ++frames, ms_since_start(), drawnMs);
        if (tracing && !drawn.rays.empty()) printf("judged %d %s\n", frames, drawn.rays.c_str());
        if (tracing && pacing_frame_is_last()) printf("rest %d\n", frames);
    }
    glutSwapBuffers();
}

// The drawing window, after the start options: GLUT's own are handed to glutInit.
static int open_drawing_window(int argc, char** argv) {
    drawingSize size;
    std::vector<std::string> glutArgs = read_start_options(argc, argv, size);
    std::vector<char*> glutArgv;
    for (std::string& a : glutArgs) glutArgv.push_back(&a[0]);
    int glutArgc = int(glutArgv.size());
    glutArgv.push_back(nullptr);
    oglKeepFreedMemory();
    install_picture_signals();

    // GLUT ends the process on its own when it cannot open the display; say why first, in one line.
    oglDisplayProbe display = oglRequireDisplay("lighting-demo", glutArgc, glutArgv.data());
    glutInitWindowSize(size.w, size.h + panel_strip);
    glutInit(&glutArgc, glutArgv.data());
    oglCloseDisplayProbe(display);
    glutInitDisplayMode(0x32);  // double-buffered RGBA with depth and stencil
    const int window = glutCreateWindow("GLSL Lighting Demo");
    glewInit();
    return window;
}

// The panel's sub-window along the drawing window's bottom edge, its readout as wide as its widest
// line, and the drawing window's display, keys, overlays, mouse and reshape.
static void open_panel(int mainWindow) {
    glui = controlPanel::create_subwindow(mainWindow);
    glui->set_overlay_redraw(main_display);
    glui->set_paced_rate(pacing_rate);
    // Every technique's name on one line; the compare view's names, the judging's figures and
    // the wrong: line are longer and take two, so that the balls keep their size at 900 pixels.
    std::vector<std::string> widest;
    for (int i = 0; i < shadow_technique_count; i++) widest.push_back(shadow_techniques[i].name);
    glui->set_readout_widest(widest);
    glui->set_main_gfx_window(mainWindow);
    glutSetWindow(mainWindow);
    pacing_start(mainWindow, main_display);
    install_drawing_keys(glui);
    install_overlays(glui);
    install_picture_mouse(glui);
    glui->set_reshape_func(tracing ? traced_reshape : main_reshape);
}

// The detail boxes follow the technique shown: its labels, its tooltips, and under "None", which
// keeps the labels of the technique before it (they stay what they last meant) but draws no
// shadows, none of them does anything.
static void follow_the_technique() {
    shadow_detail_names_changed = show_detail_names;
    panelCheckbox* details[3] = {check_detail1, check_detail2, check_detail3};
    for (int i = 0; i < 3; i++) details[i]->set_tooltip([i] { return std::string(shadow_techniques[shadow_mode].tips[i]); });
    for (panelCheckbox* box : details)
        box->set_without_effect([] { return std::strcmp(shadow_techniques[shadow_mode].name, "None") == 0; });
}

static void trace_the_panel() {
    glui->observer.changed = trace_settings;
    glui->observer.drawn = trace_panel_frame;
    glui->observer.relabelled = trace_relabel;
    glui->observer.placed = trace_placed;
    glui->observer.tooltip = trace_tooltip;
    glui->observer.overlaid = trace_overlay;
    glui->observer.readout = trace_readout;
    glui->observer.readoutLine = trace_readout_line;
    glui->observer.readoutText = trace_readout_text;
    trace_settings();
}

int main(int argc, char** argv) {
    started = std::chrono::steady_clock::now();
    tracing = std::getenv("LIGHTING_DEMO_TRACE") != nullptr;
    if (tracing) setvbuf(stdout, nullptr, _IOLBF, 0);
    const int mainWindow = open_drawing_window(argc, argv);
    mainObject = new drawWorld;
    mainObject->nextFrame = pacing_next_frame;
    open_panel(mainWindow);
    add_setting_controls(glui);
    follow_the_technique();
    if (tracing) trace_the_panel();
    glutMainLoop();
    return 0;
}
