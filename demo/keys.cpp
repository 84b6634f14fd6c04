#include "demo/keys.h"

#include <GL/freeglut.h>

#include <cstring>
#include <string>

#include "demo/cases.h"
#include "demo/overlays.h"
#include "demo/pacing.h"
#include "demo/settings.h"
#include "panel/panel.h"
#include "scene/world.h"
#include "shadows/techniques.h"

namespace {

controlPanel* panel = nullptr;
judgedView shownView = judgedView::off;
compareChoice comparing{false, compare_start_technique(), compare_at_start};
hiddenGeometry hidden;
// The pass view ('n'): the pass shown, from 1 (0: the whole frame), and the clock's pause as it
// was before the first press, given back after the last pass.
int passShown = 0;
bool pausedBefore = false;

// The characters GLUT hands over for Shift + 0 ... Shift + 9 on a US layout.
const char* const shiftedDigits = ")!@#$%^&*(";

// The technique `step` rows from `index` in the table, round from its end to its start.
int stepped(int index, int step) { return (index + step + shadow_technique_count) % shadow_technique_count; }

void choose_technique(int index) {
    // As the list does: picking the item already chosen changes nothing.
    if (index == shadow_mode) return;
    shadow_mode = index;
    panel->sync_live();
}

void choose_right_technique(int index) {
    comparing.right = index;
    comparing.shown = true;
}

// One of the two judged views, or back to the technique's own frame if it was on; turning one on
// turns the other off.
void toggle_view(judgedView view) { shownView = shownView == view ? judgedView::off : view; }

// The next pass of the frame, the first holding the world's clock.
void next_pass() {
    if (passShown == 0) pausedBefore = mainObject->paused;
    mainObject->paused = true;
    passShown++;
}

// The left technique's keys (a digit, '[', ']'): true if the key was one.
bool technique_key(unsigned char key) {
    const int digit = key - '0';
    if (digit >= 0 && digit <= 9 && digit < shadow_technique_count) choose_technique(digit);
    else if (key == '[' || key == ']') choose_technique(stepped(shadow_mode, key == '[' ? -1 : 1));
    else return false;
    return true;
}

// The right technique's keys, the same keys shifted: true if the key was one.
bool right_technique_key(unsigned char key) {
    const char* shifted = key ? std::strchr(shiftedDigits, key) : nullptr;
    if (shifted && shifted - shiftedDigits < shadow_technique_count) choose_right_technique(int(shifted - shiftedDigits));
    else if (key == '{' || key == '}') choose_right_technique(stepped(comparing.right, key == '{' ? -1 : 1));
    else return false;
    return true;
}

// The next case that breaks a technique, after the last the first again: its controls on the
// panel, the objects where they start and its sentence over the picture.
void next_case() {
    static int shown = -1;
    shown = (shown + 1) % int(shadow_cases().size());
    const shadowCase& c = shadow_cases()[size_t(shown)];
    apply_case(c);
    mainObject->reset();
    panel->sync_live();
    overlay_choice().caseShown = &c;
}

// The fitted maps' bias keys: '-', '=' the slope-bias factor down, up; ';', the quote the normal
// offset. True if the key was one.
bool bias_key(unsigned char key) {
    const char* keys = "-=;'";
    const char* at = key ? std::strchr(keys, key) : nullptr;
    if (!at) return false;
    const int steps = (at - keys) % 2 ? 1 : -1;
    if (at - keys < 2)
        map_slope_bias = stepped_bias(map_slope_bias, steps, map_slope_bias_lo, map_slope_bias_hi, map_slope_bias_step);
    else
        map_normal_offset = stepped_bias(map_normal_offset, steps, map_normal_offset_lo, map_normal_offset_hi,
                                         map_normal_offset_step);
    return true;
}

void keyboard(unsigned char key, int, int) {
    // A case's sentence stays until the next input, whatever key that is.
    if (overlay_choice().caseShown) {
        overlay_choice().caseShown = nullptr;
        pacing_wake();
    }
    if (bias_key(key)) {
        pacing_wake();
        return;
    }
    if (technique_key(key)) {
        glutPostRedisplay();
        return;
    }
    if (right_technique_key(key)) {
        pacing_wake();
        return;
    }
    // Caps Lock hands over capitals; GLUT counts it as Shift, so only Ctrl and Alt tell a chord.
    if (key >= 'A' && key <= 'Z') key = static_cast<unsigned char>(key - 'A' + 'a');
    overlayChoice& overlays = overlay_choice();
    switch (key) {
    case 'c': comparing.shown = !comparing.shown; break;
    case 27:
        // X delivers Ctrl+3 and Ctrl+[ as this character too: only the Esc key itself quits.
        if (glutGetModifiers() & (GLUT_ACTIVE_CTRL | GLUT_ACTIVE_ALT)) return;
        glutLeaveMainLoop();
        break;
    case 'q': glutLeaveMainLoop(); break;
    case 'm': overlays.depthMap = !overlays.depthMap; break;
    case 'e': toggle_view(judgedView::errorMap); break;
    case 'g': toggle_view(judgedView::referencePicture); break;
    case 'p': overlays.savePicture = true; break;
    case 'r': mainObject->reset(); break;
    case 'h': overlays.help = !overlays.help; break;
    case 'x': next_case(); break;
    case 'z': overlays.magnifier = true; break;
    case 'b': hidden.boxes = !hidden.boxes; break;
    case 'l': hidden.silhouettes = !hidden.silhouettes; break;
    case 'k': hidden.counts = !hidden.counts; break;
    case 'n': next_pass(); break;
    case ' ': mainObject->paused = !mainObject->paused; break;
    case '.':
        // One frame of the paced rate later, as the next frame would have found the world.
        mainObject->paused = true;
        mainObject->step(1.0 / pacing_rate());
        break;
    default: return;
    }
    pacing_wake();
}

// The magnifier is shown while its key is held: its release, in either case, hides it.
void keyboard_up(unsigned char key, int, int) {
    if (key != 'z' && key != 'Z') return;
    overlay_choice().magnifier = false;
    pacing_wake();
}

void special(int key, int, int) {
    if (key != GLUT_KEY_F1) return;
    overlay_choice().help = !overlay_choice().help;
    pacing_wake();
}

}  // namespace

judgedView judged_view() { return shownView; }

compareChoice& compare_choice() { return comparing; }

hiddenGeometry& hidden_geometry_choice() { return hidden; }

int shown_pass() { return passShown; }

bool passes_drawn(int passes) {
    if (passShown <= passes) return false;
    passShown = 0;
    mainObject->paused = pausedBefore;
    return true;
}

void install_drawing_keys(controlPanel* p) {
    panel = p;
    // Holding 'p' down writes one picture, not one per auto-repeat.
    glutIgnoreKeyRepeat(1);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboard_up);
    glutSpecialFunc(special);
}
