// The control panel: a GLUT sub-window along the bottom edge of the drawing window, drawn with
// Dear ImGui. Controls are added once, column by column, each bound to a plain variable that the
// panel writes while the user works the control; every change redisplays the drawing window.
//
// The panel draws itself only on its own input events (and a couple of frames after them, for
// ImGui to settle hover and popup state), when a label changes and when its frame-time readout
// takes new figures (twice a second), never on the drawing window's frames, so the 3-D frame
// rate does not pay for it.
//
// Its columns take their comfortable widths when the window is wide enough and share a
// narrower window's width down to their smallest; below that, and in a window shorter than
// the panel, the panel scrolls.
#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "panel/panel_state.h"

class controlPanel;
struct contentOrigin;
struct panelLayout;

// A drop-down list bound to an int: the chosen item's identifier is stored. Open, it shows every
// item at once, in as many columns as the panel's height asks for, read down each column; Up,
// Down, the wheel over it and a typed first letter move through the items in order, and Enter
// or a click chooses one.
class panelListbox {
public:
    void add_item(int id, const char* text);
    // Shows the item with this identifier and stores it in the bound variable.
    void set_int_val(int id);

private:
    friend class controlPanel;
    panelListbox(const char* label, int* value) : label(label), value(value) {}
    std::string label;
    int* value;
    std::vector<std::pair<int, std::string>> items;
    listEntry entry;
};

// A check box bound to an int (0/1), with a label that can change. An empty label shows no
// text and dims the box, which stays and still writes its variable.
class panelCheckbox {
public:
    const char* get_name() const { return label.c_str(); }
    // Sets the label and redraws the panel.
    void set_name(const char* text);
    // The text shown while the pointer rests on the box or its label, asked for each time it
    // shows (so it can follow whatever the switch means at the moment); empty shows none.
    void set_tooltip(std::function<std::string()> text) { tooltip = std::move(text); }
    // Whether the switch has no effect at the moment, asked for each time it is drawn: a box
    // without effect is dimmed with its label, as an unlabelled one is, and still writes.
    void set_without_effect(std::function<bool()> test) { withoutEffect = std::move(test); }

private:
    friend class controlPanel;
    panelCheckbox(controlPanel* owner, const char* label, int* value)
        : owner(owner), label(label), value(value) {}
    controlPanel* owner;
    std::string label;
    int* value;
    std::function<std::string()> tooltip;
    std::function<bool()> withoutEffect;
};

// A float spinner: drag it sideways (Shift held: ten times faster, Alt held: ten times slower),
// turn the mouse wheel over it (its step a notch, 0.1 unless set), or double-click (or ctrl-click)
// it and type a number.
class panelSpinner {
public:
    // Keeps the bound value within [lo, hi] however it is entered; clamps it now.
    void set_float_limits(float lo, float hi);
    // What a wheel notch adds to the value.
    void set_step(float step);

private:
    friend class controlPanel;
    panelSpinner(const char* label, float* value) : label(label), value(value) {}
    std::string label;
    float* value;
    float lo = -1e30f, hi = 1e30f;
    float step = 0.1f;
    spinnerEntry entry;
};

// An arcball bound to a column-major 4x4 rotation (16 floats, as OpenGL takes it). A press inside
// the disc picks a point on the unit sphere; dragging turns the matrix held at the press by the
// rotation carrying that point to the current one, in the ball's screen frame (x right, y up, z
// toward the viewer). A double-click inside the disc puts back the matrix it had when added.
class panelRotation {
private:
    friend class controlPanel;
    panelRotation(const char* label, float* matrix);
    std::string label;
    float* matrix;
    float startMatrix[16];
    ballState drag;
};

// Observation of the panel for tests and tools; members left null are not called.
struct panelObserver {
    void (*changed)() = nullptr;  // a control wrote its variable
    void (*drawn)() = nullptr;    // the panel drew one frame
    void (*relabelled)(const char* before, const char* after) = nullptr;  // a check box's set_name
    // A control's (or an open list's item's) rectangle in panel pixels, top-left origin, each
    // time it first appears or moves. id is the control's number in adding order counted from
    // 1, column breaks included; a list item is "<control>.<item identifier>". The frame-time
    // readout is numbered after the controls; while there is no room for it, it is placed at
    // 0 0 0 0. Places may lie partly outside the panel while it is scrolled.
    void (*placed)(const char* id, int x, int y, int w, int h) = nullptr;
    // A check box's tooltip appeared (id as for placed) or changed its text.
    void (*tooltip)(const char* id, const char* text) = nullptr;
    // The frame-time readout took new figures: the technique last drawn (followed by ": " and
    // its remark, if any), the frames' own average drawing time in milliseconds over the last half second
    // (the last frame's when none came then; -1 before any; the technique's alone while frames
    // are judged) and their rate per second (-1 at rest).
    void (*readout)(const char* what, double ms, double fps) = nullptr;
    // The readout's lines as it shows them after each refresh, separated by tabs.
    void (*readoutText)(const char* lines) = nullptr;
    // The readout took its line below the frame time, or one it had changed (empty: none now).
    void (*readoutLine)(const char* line) = nullptr;
    // The readout's overlay in the drawing area, in its pixels from the top-left corner, each
    // time it appears, moves or goes (then 0 0 0 0).
    void (*overlaid)(int x, int y, int w, int h) = nullptr;
};

class controlPanel {
public:
    // The one panel of the process: a sub-window along the bottom edge of window mainWindow,
    // full width. The current GLUT window is left as it was.
    static controlPanel* create_subwindow(int mainWindow);

    // The window redisplayed after every change of a control.
    void set_main_gfx_window(int window) { gfxWindow = window; }
    // Registers the drawing window's reshape callback; the panel is re-placed after it returns.
    void set_reshape_func(void (*reshape)(int w, int h));
    // The drawing window minus the panel, in GL window coordinates (x, y from the bottom-left).
    void get_viewport_area(int* x, int* y, int* w, int* h) const;
    // The panel's height: its full strip, or the whole window when that is shorter (the panel
    // then scrolls).
    int height() const;

    // The drawing window has shown one more frame, drawn by the technique named what in
    // drawnMs of its own (the wait for the next frame left out); note, if not null, is a short
    // remark shown below the figures ("no map"). judgingMs, where the frame was judged against
    // the reference, is what the judging cost on top of the technique's drawnMs. The panel's
    // readout shows the frames' average drawing time (and judging time) and their rate over the
    // last half second, or "at rest" when none came then, refreshed twice a second; the frames
    // themselves cost only a clock reading.
    void note_frame(const char* what, double drawnMs, const char* note = nullptr, double judgingMs = -1);
    // The rate paced frames come at (per second): the readout says "(paced)" only while frames
    // come that fast. Unset, it never does.
    void set_paced_rate(double (*rate)()) { pacedRate = rate; }
    // The widest usual lines the readout shows (every technique's name): its width in the panel
    // is kept to the widest of them and of its usual figures, so that the columns beside it stay
    // where they are whatever line appears or goes; a longer line is shown in two.
    void set_readout_widest(const std::vector<std::string>& lines) { readoutWidest = lines; }
    // A line the readout shows below the frame time (empty: none), taken with the next figures;
    // the last one noted before a refresh holds.
    void note_readout_line(const std::string& line) { pendingLine = line; }

    panelListbox* add_listbox(const char* label, int* value);
    panelCheckbox* add_checkbox(const char* label, int* value);
    panelSpinner* add_spinner(const char* label, float* value);
    panelRotation* add_rotation(const char* label, float* matrix);
    // Starts a new column, with a vertical separator bar before it if asked.
    void add_column(bool separator);

    // Call with the drawing window current, after its frame and before the swap: where the
    // panel has no room for the frame-time readout, draws it as a small overlay in the drawing
    // area's top-right corner, unless the area's top is taken (the help box shown). Every GL
    // state touched is put back.
    void draw_readout_overlay(bool topTaken = false);
    // How to draw the drawing window once, frame and swap, outside its pacing: used for the
    // overlay's new figures when the window rests and draws no frames of its own.
    void set_overlay_redraw(void (*display)()) { redrawGfx = display; }

    // Asks for one more panel frame (used after a label change).
    void redraw();
    // After code outside the panel wrote bound variables (a key choosing the technique, say):
    // the controls show the new values, the drawing window is redisplayed and the observer is
    // told, exactly as after the user worked a control.
    void sync_live();

    panelObserver observer;

private:
    enum class kind { list, check, spin, ball, column };
    struct slot {
        kind what;
        panelListbox* list = nullptr;
        panelCheckbox* check = nullptr;
        panelSpinner* spin = nullptr;
        panelRotation* ball = nullptr;
        bool separator = false;
    };

    static controlPanel* instance;  // the one panel, for GLUT's callbacks
    // The frame-time readout: the span it averages over, which is also how often it refreshes.
    static constexpr int kReadoutMs = 500;

    controlPanel(int mainWindow);
    void place();
    // One ImGui frame; presented unless mayKeep and it would look exactly as the one shown.
    void frame(bool mayKeep);
    // The steps of a frame, in order.
    void beginFrame();
    panelLayout layout();
    void drawControls(const panelLayout& layout, const contentOrigin& o);
    void drawReadout(const panelLayout& layout, const contentOrigin& o);
    void reportTooltip();
    void present(bool mayKeep);

    void changed();
    void report(const std::string& id, float x0, float y0, float x1, float y1);
    void refreshReadout();
    std::vector<std::string> readoutFiguresText(double ms, double judgingMs, double fps) const;
    void redrawOverlay();
    static void readoutTimerCB(int);

    static void displayCB();
    static void reshapeCB(int w, int h);
    static void mainReshapeCB(int w, int h);
    static void mouseCB(int button, int state, int x, int y);
    static void motionCB(int x, int y);
    static void wheelCB(int wheel, int dir, int x, int y);
    static void keyboardCB(unsigned char c, int x, int y);
    static void keyboardUpCB(unsigned char c, int x, int y);
    static void specialCB(int key, int x, int y);
    static void specialUpCB(int key, int x, int y);
    static void entryCB(int state);
    static void statusCB(int state);
    void beforeInput(int key);
    void afterInput(int key);

    int mainWindow, window, gfxWindow;
    int winW = 0, winH = 0;
    void (*userReshape)(int, int) = nullptr;
    int settleFrames = 0;
    bool asked = false;        // the pending redisplay was requested by the panel itself
    int mustPresent = 2;       // frames to present whatever ImGui draws (new size, exposure)
    unsigned long long shownPrint = 0;
    // Buttons, keys and pointer motion changed since the last panel frame. ImGui of this
    // version sees only the state at each frame, so a second change of the same one, or a
    // button after a move, draws a frame first: a fast click or the last step of a drag is not
    // lost between two frames.
    std::vector<bool> unseen;
    std::vector<slot> slots;
    std::vector<std::unique_ptr<panelListbox>> lists;
    std::vector<std::unique_ptr<panelCheckbox>> checks;
    std::vector<std::unique_ptr<panelSpinner>> spins;
    std::vector<std::unique_ptr<panelRotation>> balls;
    std::vector<std::pair<std::string, std::vector<int>>> placedRects;
    std::string tipId, tipText;  // the tooltip of this frame, if any
    std::string shownTip;        // id and text of the tooltip last reported
    // The readout: end times and drawing times of recent 3-D frames (one kept from before the
    // last half second, so the first interval in it is whole), what drew the last one, and the
    // figures shown.
    struct drawnFrame {
        std::chrono::steady_clock::time_point end;
        double ms, judgingMs;  // judgingMs < 0: not judged
    };
    std::deque<drawnFrame> frameEnds;
    const char* lastDrawnPtr = nullptr;
    const char* lastNotePtr = nullptr;
    bool readoutInPanel = true;  // the last panel frame had room for the readout
    int overlayShown[4] = {0, 0, 0, 0};
    bool overlayFrame = false;  // the 3-D frame being drawn only shows the overlay's new figures
    void (*redrawGfx)() = nullptr;
    double (*pacedRate)() = nullptr;
    std::vector<std::string> readoutWidest;
    std::string lastDrawn, lastNote, readoutName, readoutNote;
    std::vector<std::string> readoutFigures;
    std::string pendingLine, readoutLine;
    // The readout's lines as shown: the technique, the figures, the remark and the line below.
    std::vector<std::string> readoutLines() const;
    // Those lines as the panel shows them this frame, a long one broken in two.
    std::vector<std::string> readoutShown;
};

// Adds a list box bound to *value with one item per entry of the null-terminated names (item
// identifier = index) and shows the variable's current value.
void make_list(controlPanel* panel, const char* label, int* value, const char** names);

// Relabels a check box only when its text differs from label (compared as text).
void setname(panelCheckbox* box, const char* label);
