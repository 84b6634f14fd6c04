// The panel's glue to GLUT and ImGui: its sub-window and ImGui context, the input callbacks
// that hand GLUT's events to ImGui without losing fast ones, and the presenting of a frame only
// when it differs from the one on the screen.
#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "panel/panel.h"

controlPanel* controlPanel::instance = nullptr;

namespace {

// Slots of unseen[]: the three mouse buttons, then GLUT's character codes, then its special
// keys offset by 256, as the GLUT back end files them in io.KeysDown; the last is pointer motion.
constexpr int kKeySlots = 3;
constexpr int kMotionSlot = kKeySlots + 512;
constexpr int kSlotCount = kMotionSlot + 1;

// A fingerprint of everything ImGui asks to draw: equal prints give equal pixels.
uint64_t fingerprint(const ImDrawData* dd) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&dd->DisplaySize, sizeof dd->DisplaySize);
    for (int l = 0; l < dd->CmdListsCount; l++) {
        const ImDrawList* list = dd->CmdLists[l];
        mix(list->VtxBuffer.Data, size_t(list->VtxBuffer.Size) * sizeof(ImDrawVert));
        mix(list->IdxBuffer.Data, size_t(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            mix(&cmd.ClipRect, sizeof cmd.ClipRect);
            mix(&cmd.TextureId, sizeof cmd.TextureId);
            mix(&cmd.VtxOffset, sizeof cmd.VtxOffset);
            mix(&cmd.IdxOffset, sizeof cmd.IdxOffset);
            mix(&cmd.ElemCount, sizeof cmd.ElemCount);
        }
    }
    return h;
}

}  // namespace

controlPanel* controlPanel::create_subwindow(int mainWindow) {
    if (!instance) instance = new controlPanel(mainWindow);
    return instance;
}

controlPanel::controlPanel(int mainWin)
    : mainWindow(mainWin), window(0), gfxWindow(mainWin), unseen(kSlotCount, false) {
    int previous = glutGetWindow();
    glutSetWindow(mainWindow);
    winW = glutGet(GLUT_WINDOW_WIDTH);
    winH = glutGet(GLUT_WINDOW_HEIGHT);

    // The panel needs neither depth nor stencil.
    unsigned int mode = glutGet(GLUT_INIT_DISPLAY_MODE);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
    window = glutCreateSubWindow(mainWindow, 0, std::max(0, winH - height()), std::max(1, winW), height());
    glutInitDisplayMode(mode);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // the demo writes no files
    io.LogFilename = nullptr;
    io.ConfigInputTextCursorBlink = false;  // a blinking cursor would need frames without input
    ImGui::StyleColorsDark();
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w = 1.0f;
    ImGui::GetStyle().Colors[ImGuiCol_PopupBg].w = 1.0f;
    ImGui::GetStyle().WindowBorderSize = 0.0f;  // the window is the whole sub-window
    ImGui_ImplGLUT_Init();
    ImGui_ImplOpenGL2_Init();
    ImGui_ImplGLUT_ReshapeFunc(std::max(1, winW), height());

    glutDisplayFunc(displayCB);
    glutReshapeFunc(reshapeCB);
    glutMouseFunc(mouseCB);
    glutMotionFunc(motionCB);
    glutPassiveMotionFunc(motionCB);
    glutMouseWheelFunc(wheelCB);
    glutKeyboardFunc(keyboardCB);
    glutKeyboardUpFunc(keyboardUpCB);
    glutSpecialFunc(specialCB);
    glutSpecialUpFunc(specialUpCB);
    glutEntryFunc(entryCB);
    glutWindowStatusFunc(statusCB);
    settleFrames = 2;
    glutTimerFunc(kReadoutMs, readoutTimerCB, 0);

    glutSetWindow(previous ? previous : mainWindow);
}

void controlPanel::set_reshape_func(void (*reshape)(int, int)) {
    userReshape = reshape;
    int previous = glutGetWindow();
    glutSetWindow(mainWindow);
    glutReshapeFunc(mainReshapeCB);
    glutSetWindow(previous);
}

void controlPanel::place() {
    // X refuses windows of no size. A window shorter than the panel gets a panel as tall as
    // itself, which scrolls to its lower rows.
    int previous = glutGetWindow();
    glutSetWindow(window);
    glutPositionWindow(0, std::max(0, winH - height()));
    glutReshapeWindow(std::max(1, winW), height());
    glutSetWindow(previous);
}
void controlPanel::beginFrame() {
    std::fill(unseen.begin(), unseen.end(), false);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();  // also starts the ImGui frame
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    // The wheel belongs to the spinners; the scroll bars are dragged.
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_HorizontalScrollbar);
}

void controlPanel::present(bool mayKeep) {
    // Pointer moves that change no highlight leave the picture as it is; presenting it again
    // would only cost the drawing window time.
    uint64_t print = fingerprint(ImGui::GetDrawData());
    if (mayKeep && print == shownPrint) return;
    shownPrint = print;
    if (mustPresent > 0) mustPresent--;

    const ImGuiIO& io = ImGui::GetIO();
    glViewport(0, 0, int(io.DisplaySize.x), int(io.DisplaySize.y));
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glutSwapBuffers();
    if (observer.drawn) observer.drawn();
}

// --- GLUT callbacks of the panel window -----------------------------------------------------------

namespace {

// The modifiers held at a mouse button or wheel event, as GLUT reports them with it. The ImGui
// back end reads them only at key events, where X reports the state from before the key: a press
// of Shift alone would count only from the next key on, and stay counted after its release.
// GLUT reports none with pointer motion, so during a drag the modifier keys' own events
// (modifierKey) keep them up to date.
void takeModifiers() {
    int m = glutGetModifiers();
    ImGuiIO& io = ImGui::GetIO();
    io.KeyShift = (m & GLUT_ACTIVE_SHIFT) != 0;
    io.KeyCtrl = (m & GLUT_ACTIVE_CTRL) != 0;
    io.KeyAlt = (m & GLUT_ACTIVE_ALT) != 0;
}

// A modifier key itself going down or up.
void modifierKey(int key, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    switch (key) {
    case GLUT_KEY_SHIFT_L: case GLUT_KEY_SHIFT_R: io.KeyShift = down; break;
    case GLUT_KEY_CTRL_L: case GLUT_KEY_CTRL_R: io.KeyCtrl = down; break;
    case GLUT_KEY_ALT_L: case GLUT_KEY_ALT_R: io.KeyAlt = down; break;
    default: break;
    }
}

}  // namespace

void controlPanel::beforeInput(int key) {
    if (key >= 0 && unseen[key]) frame(mustPresent == 0);
}

void controlPanel::afterInput(int key) {
    if (key >= 0) unseen[key] = true;
    settleFrames = 1;  // lets a popup opened in this frame appear, sized, in the next
    asked = true;
    glutPostRedisplay();
}

void controlPanel::displayCB() {
    // Redisplays that the panel did not ask for come from the window system (exposure) and
    // must present a picture even when it has not changed.
    instance->frame(instance->asked && instance->mustPresent == 0);
    instance->asked = false;
    if (instance->settleFrames > 0) {
        instance->settleFrames--;
        instance->asked = true;
        glutPostRedisplay();
    }
}

void controlPanel::reshapeCB(int w, int h) {
    ImGui_ImplGLUT_ReshapeFunc(w, h);
    // The GL drawable may take the new size only from the second frame on.
    instance->mustPresent = 2;
    instance->afterInput(-1);
}

void controlPanel::statusCB(int) {
    // Mapped again, uncovered or covered: whatever was on screen may be gone.
    instance->mustPresent = 2;
    instance->afterInput(-1);
}

void controlPanel::mainReshapeCB(int w, int h) {
    instance->winW = w;
    instance->winH = h;
    if (instance->userReshape) instance->userReshape(w, h);
    instance->place();
}

void controlPanel::mouseCB(int button, int state, int x, int y) {
    int key = (button >= 0 && button < kKeySlots) ? button : -1;
    // A release right after a move would end a drag before the frame that sees the move.
    instance->beforeInput(kMotionSlot);
    instance->beforeInput(key);
    takeModifiers();
    if (button == 3 || button == 4) {
        // Wheel notches that GLUT hands over as buttons (when the pointer has that many).
        if (state == GLUT_DOWN) ImGui_ImplGLUT_MouseWheelFunc(0, button == 3 ? 1 : -1, x, y);
    } else {
        ImGui_ImplGLUT_MouseFunc(button, state, x, y);
    }
    instance->afterInput(key);
}

void controlPanel::motionCB(int x, int y) {
    // A press not yet seen by a frame is taken where it happened, not where the pointer went.
    for (int b = 0; b < kKeySlots; b++) instance->beforeInput(b);
    ImGui_ImplGLUT_MotionFunc(x, y);
    instance->afterInput(kMotionSlot);
}

void controlPanel::wheelCB(int wheel, int dir, int x, int y) {
    takeModifiers();
    ImGui_ImplGLUT_MouseWheelFunc(wheel, dir, x, y);
    instance->afterInput(-1);
}

void controlPanel::keyboardCB(unsigned char c, int x, int y) {
    instance->beforeInput(kKeySlots + c);
    ImGui_ImplGLUT_KeyboardFunc(c, x, y);
    instance->afterInput(kKeySlots + c);
}

void controlPanel::keyboardUpCB(unsigned char c, int x, int y) {
    instance->beforeInput(kKeySlots + c);
    ImGui_ImplGLUT_KeyboardUpFunc(c, x, y);
    instance->afterInput(kKeySlots + c);
}

void controlPanel::specialCB(int key, int x, int y) {
    int k = (key >= 0 && key < 256) ? kKeySlots + 256 + key : -1;
    instance->beforeInput(k);
    ImGui_ImplGLUT_SpecialFunc(key, x, y);
    modifierKey(key, true);
    instance->afterInput(k);
}

void controlPanel::specialUpCB(int key, int x, int y) {
    int k = (key >= 0 && key < 256) ? kKeySlots + 256 + key : -1;
    instance->beforeInput(k);
    ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
    modifierKey(key, false);
    instance->afterInput(k);
}

void controlPanel::entryCB(int state) {
    // Leaving the panel ends hover highlights; a drag in progress keeps following the pointer.
    if (state == GLUT_LEFT && !ImGui::IsAnyMouseDown())
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    instance->afterInput(-1);
}
