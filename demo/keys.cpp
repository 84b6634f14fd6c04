#include "demo/keys.h"

#include <GL/freeglut.h>

#include <cstring>
#include <map>
#include <string>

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

void keyboard(unsigned char key, int, int) {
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
    case 'z': overlays.magnifier = true; break;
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

const char* clock_note(const char* note) {
    if (!mainObject->paused) return note;
    if (!note) return "paused";
    // The panel tells remarks apart by their address: each gets one lasting text.
    static std::map<const char*, std::string> pausedNotes;
    return pausedNotes.emplace(note, std::string("paused; ") + note).first->second.c_str();
}

void install_drawing_keys(controlPanel* p) {
    panel = p;
    // Holding 'p' down writes one picture, not one per auto-repeat.
    glutIgnoreKeyRepeat(1);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboard_up);
    glutSpecialFunc(special);
}
