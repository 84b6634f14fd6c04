#include "demo/panel.h"

#include <GL/freeglut.h>
#include <backends/imgui_impl_glut.h>
#include <backends/imgui_impl_opengl2.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

controlPanel* thePanel = nullptr;

// Sized so that the tallest column (a ball, its label and two rows) fits with ImGui's default
// font and spacing.
constexpr int kPanelHeight = 150;
// The columns share a narrow panel's width between their comfortable and their smallest sizes:
// labels no longer aligned, narrower gaps, spinners and balls. Lists never narrow, so that
// every item shows whole beside the arrow. Below the smallest sizes the panel scrolls sideways.
constexpr float kBallDiameter = 66.0f, kBallDiameterMin = 44.0f;
constexpr float kSpinnerWidth = 80.0f, kSpinnerWidthMin = 56.0f;
constexpr float kColumnGap = 24.0f, kColumnGapMin = 10.0f;
// Spinner drag: value units per pixel, Shift ten times that, Alt a tenth. A wheel notch: 0.1.
constexpr float kSpinnerSpeed = 0.01f;
constexpr float kSpinnerWheelStep = 0.1f;
// The frame-time readout: the span it averages over, which is also how often it refreshes.
constexpr int kReadoutMs = 500;

// Slots of unseen[]: the three mouse buttons, then GLUT's character codes, then its special
// keys offset by 256, as the GLUT back end files them in io.KeysDown; the last is pointer motion.
constexpr int kKeySlots = 3;
constexpr int kMotionSlot = kKeySlots + 512;
constexpr int kSlotCount = kMotionSlot + 1;

// A panel pixel seen on the ball of centre c and radius r: the point of the unit sphere under
// it, or the nearest point of the rim when it lies outside the disc.
void spherePoint(ImVec2 c, float r, ImVec2 m, double p[3]) {
    double x = (m.x - c.x) / r, y = (c.y - m.y) / r, d2 = x * x + y * y;
    if (d2 > 1.0) {
        double s = 1.0 / std::sqrt(d2);
        p[0] = x * s, p[1] = y * s, p[2] = 0.0;
    } else {
        p[0] = x, p[1] = y, p[2] = std::sqrt(1.0 - d2);
    }
}

// The rotation R (row-major, b = R a) carrying unit vector a to unit vector b along the great
// circle, through the unit quaternion of half the angle, which stays exact for tiny drags.
void rotationBetween(const double a[3], const double b[3], double R[3][3]) {
    double w = 1.0 + a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    double v[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    if (w < 1e-12) {
        // Opposite points: a half turn about any axis perpendicular to a.
        w = 0.0;
        if (std::fabs(a[2]) < 0.9) v[0] = -a[1], v[1] = a[0], v[2] = 0.0;
        else v[0] = 0.0, v[1] = -a[2], v[2] = a[1];
    }
    double n = std::sqrt(w * w + v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    w /= n, v[0] /= n, v[1] /= n, v[2] /= n;
    double x = v[0], y = v[1], z = v[2];
    R[0][0] = 1 - 2 * (y * y + z * z), R[0][1] = 2 * (x * y - w * z), R[0][2] = 2 * (x * z + w * y);
    R[1][0] = 2 * (x * y + w * z), R[1][1] = 1 - 2 * (x * x + z * z), R[1][2] = 2 * (y * z - w * x);
    R[2][0] = 2 * (x * z - w * y), R[2][1] = 2 * (y * z + w * x), R[2][2] = 1 - 2 * (x * x + y * y);
}

// out = R * m0 on the upper 3x3 of a column-major matrix, made exactly orthonormal again
// (Gram-Schmidt on the columns, the third their cross product) so rounding never accumulates
// over many drags; the rest is the identity's.
void turn(const double R[3][3], const float m0[16], float out[16]) {
    double c[3][3];
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            c[j][i] = R[i][0] * m0[4 * j] + R[i][1] * m0[4 * j + 1] + R[i][2] * m0[4 * j + 2];
    auto normalise = [](double* v) {
        double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        v[0] /= n, v[1] /= n, v[2] /= n;
    };
    normalise(c[0]);
    double d = c[0][0] * c[1][0] + c[0][1] * c[1][1] + c[0][2] * c[1][2];
    for (int i = 0; i < 3; i++) c[1][i] -= d * c[0][i];
    normalise(c[1]);
    c[2][0] = c[0][1] * c[1][2] - c[0][2] * c[1][1];
    c[2][1] = c[0][2] * c[1][0] - c[0][0] * c[1][2];
    c[2][2] = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    for (int j = 0; j < 4; j++)
        for (int i = 0; i < 4; i++) out[4 * j + i] = (i < 3 && j < 3) ? float(c[j][i]) : (i == j ? 1.0f : 0.0f);
}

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

// --- controls ---------------------------------------------------------------------------------

void panelListbox::add_item(int id, const char* text) { items.emplace_back(id, text); }

void panelListbox::set_int_val(int id) { *value = id; }

void panelCheckbox::set_name(const char* text) {
    std::string before = label;
    label = text;
    owner->redraw();
    if (owner->observer.relabelled) owner->observer.relabelled(before.c_str(), label.c_str());
}

panelRotation::panelRotation(const char* label, float* matrix) : label(label), matrix(matrix) {
    std::memcpy(startMatrix, matrix, sizeof startMatrix);
}

void panelSpinner::set_float_limits(float l, float h) {
    lo = l, hi = h;
    *value = std::min(std::max(*value, lo), hi);
}

void make_list(controlPanel* panel, const char* label, int* value, const char** names) {
    panelListbox* list = panel->add_listbox(label, value);
    for (int i = 0; names[i]; i++) list->add_item(i, names[i]);
    list->set_int_val(*value);
}

void setname(panelCheckbox* box, const char* label) {
    if (std::strcmp(box->get_name(), label) != 0) box->set_name(label);
}

// --- the panel --------------------------------------------------------------------------------

controlPanel* controlPanel::create_subwindow(int mainWindow) {
    if (!thePanel) thePanel = new controlPanel(mainWindow);
    return thePanel;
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

int controlPanel::height() const { return std::max(1, std::min(kPanelHeight, winH)); }

void controlPanel::set_reshape_func(void (*reshape)(int, int)) {
    userReshape = reshape;
    int previous = glutGetWindow();
    glutSetWindow(mainWindow);
    glutReshapeFunc(mainReshapeCB);
    glutSetWindow(previous);
}

void controlPanel::get_viewport_area(int* x, int* y, int* w, int* h) const {
    *x = 0;
    *w = std::max(0, winW);
    *h = std::max(0, winH - kPanelHeight);
    *y = std::max(0, winH) - *h;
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

panelListbox* controlPanel::add_listbox(const char* label, int* value) {
    lists.emplace_back(new panelListbox(label, value));
    slots.push_back({kind::list, lists.back().get()});
    redraw();
    return lists.back().get();
}

panelCheckbox* controlPanel::add_checkbox(const char* label, int* value) {
    checks.emplace_back(new panelCheckbox(this, label, value));
    slot s{kind::check};
    s.check = checks.back().get();
    slots.push_back(s);
    redraw();
    return checks.back().get();
}

panelSpinner* controlPanel::add_spinner(const char* label, float* value) {
    spins.emplace_back(new panelSpinner(label, value));
    slot s{kind::spin};
    s.spin = spins.back().get();
    slots.push_back(s);
    redraw();
    return spins.back().get();
}

panelRotation* controlPanel::add_rotation(const char* label, float* matrix) {
    balls.emplace_back(new panelRotation(label, matrix));
    slot s{kind::ball};
    s.ball = balls.back().get();
    slots.push_back(s);
    redraw();
    return balls.back().get();
}

void controlPanel::add_column(bool separator) {
    slot s{kind::column};
    s.separator = separator;
    slots.push_back(s);
    redraw();
}

void controlPanel::redraw() {
    mustPresent = std::max(mustPresent, 1);
    glutPostWindowRedisplay(window);
}

void controlPanel::sync_live() {
    redraw();
    changed();
}

void controlPanel::changed() {
    glutPostWindowRedisplay(gfxWindow);
    if (observer.changed) observer.changed();
}

void controlPanel::report(const std::string& id, float x0, float y0, float x1, float y1) {
    if (!observer.placed) return;
    std::vector<int> r = {int(std::lround(x0)), int(std::lround(y0)), int(std::lround(x1 - x0)),
                          int(std::lround(y1 - y0))};
    for (auto& p : placedRects)
        if (p.first == id) {
            if (p.second == r) return;
            p.second = r;
            observer.placed(id.c_str(), r[0], r[1], r[2], r[3]);
            return;
        }
    placedRects.emplace_back(id, r);
    observer.placed(id.c_str(), r[0], r[1], r[2], r[3]);
}

// --- one frame of the panel ---------------------------------------------------------------------

bool controlPanel::drawBall(panelRotation& ball, float d) {
    const ImGuiIO& io = ImGui::GetIO();
    const float r = d * 0.5f;
    ImVec2 p = ImGui::GetCursorScreenPos();
    ImVec2 c(p.x + r, p.y + r);
    ImGui::InvisibleButton("##ball", ImVec2(d, d));
    bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();

    bool wrote = false;
    if (ImGui::IsItemActivated()) {
        ImVec2 m = io.MouseClickedPos[0];
        float dx = m.x - c.x, dy = m.y - c.y;
        ball.dragging = dx * dx + dy * dy <= r * r;  // the square's corners are not the ball
        if (ball.dragging) {
            // The second press of a double-click puts the start back; a drag from it turns that.
            // A press soon after a drag is a new drag, not a double-click.
            if (io.MouseDoubleClicked[0] && !ball.turnedLast &&
                std::memcmp(ball.matrix, ball.startMatrix, sizeof ball.startMatrix) != 0) {
                std::memcpy(ball.matrix, ball.startMatrix, sizeof ball.startMatrix);
                wrote = true;
            }
            ball.turnedLast = false;
            spherePoint(c, r, m, ball.pressPoint);
            std::memcpy(ball.pressMatrix, ball.matrix, sizeof ball.pressMatrix);
        }
    }
    if (!active) ball.dragging = false;

    if (ball.dragging) {
        double now[3], R[3][3];
        spherePoint(c, r, io.MousePos, now);
        float m[16];
        if (std::memcmp(now, ball.pressPoint, sizeof now) == 0) {
            // Not moved (yet): the matrix stays exactly as pressed, not even renormalised.
            std::memcpy(m, ball.pressMatrix, sizeof m);
        } else {
            rotationBetween(ball.pressPoint, now, R);
            turn(R, ball.pressMatrix, m);
        }
        if (std::memcmp(m, ball.matrix, sizeof m) != 0) {
            std::memcpy(ball.matrix, m, sizeof m);
            wrote = ball.turnedLast = true;
        }
    }

    // A shaded disc, lit from the upper left, with the images of the matrix's three axes:
    // those pointing away from the viewer drawn first and dimmer.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int rings = 12;
    for (int k = 0; k < rings; k++) {
        float t = float(k) / (rings - 1);
        int s = int(55 + 150 * t);
        dl->AddCircleFilled(ImVec2(c.x - 0.35f * r * t, c.y - 0.35f * r * t), r * (1.0f - 0.85f * t),
                            IM_COL32(s * 3 / 4, s * 4 / 5, s, 255), 40);
    }
    const float* m = ball.matrix;
    int order[3] = {0, 1, 2};
    std::sort(order, order + 3, [m](int a, int b) { return m[4 * a + 2] < m[4 * b + 2]; });
    for (int i : order) {
        bool away = m[4 * i + 2] < 0.0f;
        int hi = away ? 130 : 255, lo = away ? 40 : 30;
        ImU32 col = i == 0 ? IM_COL32(hi, lo, lo, 255) : i == 1 ? IM_COL32(lo, hi, lo, 255)
                                                               : IM_COL32(lo + 30, lo + 60, hi, 255);
        ImVec2 e(c.x + 0.9f * r * m[4 * i], c.y - 0.9f * r * m[4 * i + 1]);
        dl->AddLine(c, e, col, away ? 1.5f : 2.5f);
        dl->AddCircleFilled(e, away ? 2.0f : 3.0f, col);
    }
    ImGuiCol edge = active ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Border;
    dl->AddCircle(c, r, ImGui::GetColorU32(edge), 40, 1.5f);
    return wrote;
}

void controlPanel::frame(bool mayKeep) {
    std::fill(unseen.begin(), unseen.end(), false);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplGLUT_NewFrame();  // also starts the ImGui frame

    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(io.DisplaySize);
    // The wheel belongs to the spinners; the scroll bars are dragged.
    ImGui::Begin("panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                     ImGuiWindowFlags_HorizontalScrollbar);

    const float frameH = ImGui::GetFrameHeight();
    const float rowStep = frameH + style.ItemSpacing.y;
    const float gap = style.ItemInnerSpacing.x * 2;
    const float pad = style.WindowPadding.x;
    auto textW = [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; };
    auto comboW = [&](const panelListbox& l) {
        float w = 0;
        for (auto& it : l.items) w = std::max(w, textW(it.second));
        return w + style.FramePadding.x * 2 + frameH;
    };
    // Where a list's or spinner's field starts: beside the column's widest label when there is
    // room, else right after its own.
    auto fieldX = [&](float colX, float colW, float labelW, const std::string& label, float w) {
        return colX + std::max(textW(label) + gap, std::min(labelW + gap, colW - w));
    };

    // The columns' widths at ease (labels aligned, full-size balls and spinners) and at their
    // smallest.
    struct column {
        size_t first, end;
        float labelW = 0, wide = 0, narrow = 0, w = 0;
    };
    std::vector<column> cols;
    for (size_t first = 0; first < slots.size();) {
        column c{first, first};
        while (c.end < slots.size() && slots[c.end].what != kind::column) c.end++;
        for (size_t k = first; k < c.end; k++) {
            if (slots[k].what == kind::list) c.labelW = std::max(c.labelW, textW(slots[k].list->label));
            if (slots[k].what == kind::spin) c.labelW = std::max(c.labelW, textW(slots[k].spin->label));
        }
        for (size_t k = first; k < c.end; k++) {
            const slot& s = slots[k];
            float wide = 0, narrow = 0;
            switch (s.what) {
            case kind::list:
                wide = c.labelW + gap + comboW(*s.list);
                narrow = textW(s.list->label) + gap + comboW(*s.list);
                break;
            case kind::spin:
                wide = c.labelW + gap + kSpinnerWidth;
                narrow = textW(s.spin->label) + gap + kSpinnerWidthMin;
                break;
            case kind::check: wide = narrow = frameH + style.ItemInnerSpacing.x + textW(s.check->label); break;
            case kind::ball:
                wide = std::max(kBallDiameter, textW(s.ball->label));
                narrow = std::max(kBallDiameterMin, textW(s.ball->label));
                break;
            case kind::column: break;
            }
            c.wide = std::max(c.wide, wide);
            c.narrow = std::max(c.narrow, std::ceil(narrow));
        }
        cols.push_back(c);
        first = c.end < slots.size() ? c.end + 1 : c.end;
    }

    // Share the width: at ease if it all fits with the readout, else shrunk towards the
    // smallest sizes; the readout gives way only when even those leave it no room.
    const float avail = io.DisplaySize.x - 2 * pad - (ImGui::GetCurrentWindow()->ScrollbarY ? style.ScrollbarSize : 0);
    float wideSum = 0, narrowSum = 0;
    for (size_t i = 0; i < cols.size(); i++) {
        wideSum += cols[i].wide + (i ? kColumnGap : 0);
        narrowSum += cols[i].narrow + (i ? kColumnGapMin : 0);
    }
    if (textW(readoutName) > textW(widestName)) widestName = readoutName;
    const float readoutW = std::ceil(std::max(textW(widestName), textW("0000.00 ms  0000.0 fps")));
    float t = 1;
    bool readoutShown = true;
    auto share = [&](float room) {
        return wideSum > narrowSum ? std::min(1.0f, std::max(0.0f, (room - narrowSum) / (wideSum - narrowSum))) : 1.0f;
    };
    if (avail < wideSum + kColumnGap + readoutW) {
        if (avail >= narrowSum + kColumnGapMin + readoutW) {
            t = (avail - readoutW - narrowSum - kColumnGapMin) / (wideSum + kColumnGap - narrowSum - kColumnGapMin);
        } else {
            readoutShown = false;
            t = share(avail);
        }
    }
    auto mix = [t](float narrow, float wide) { return std::floor(narrow + t * (wide - narrow)); };
    const float ball = mix(kBallDiameterMin, kBallDiameter), spinW = mix(kSpinnerWidthMin, kSpinnerWidth),
                colGap = mix(kColumnGapMin, kColumnGap);
    for (column& c : cols) c.w = std::max(c.narrow, mix(c.narrow, c.wide));

    // Panel pixels of a point in the panel's content, which scrolls when it does not fit.
    const ImVec2 origin(ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY());
    auto at = [&origin](float x, float y) { return ImVec2(origin.x + x, origin.y + y); };
    std::string tipId, tipText;

    float colX = pad, bottom = style.WindowPadding.y;
    std::vector<float> separators;
    for (size_t ci = 0; ci < cols.size(); ci++) {
        const column& col = cols[ci];
        const float colW = col.w;
        float y = style.WindowPadding.y;
        for (size_t k = col.first; k < col.end; k++) {
            const slot& s = slots[k];
            std::string id = std::to_string(k + 1);
            ImGui::PushID(int(k));
            switch (s.what) {
            case kind::list: {
                panelListbox& l = *s.list;
                ImGui::SetCursorScreenPos(at(colX, y + style.FramePadding.y));
                ImGui::TextUnformatted(l.label.c_str());
                float w = comboW(l), x = fieldX(colX, colW, col.labelW, l.label, w);
                ImVec2 p = at(x, y);
                report(id, p.x, p.y, p.x + w, p.y + frameH);
                const char* preview = "";
                for (auto& it : l.items)
                    if (it.first == *l.value) preview = it.second.c_str();
                ImGui::SetCursorScreenPos(p);
                ImGui::SetNextItemWidth(w);
                if (ImGui::BeginCombo("##list", preview)) {
                    for (auto& it : l.items) {
                        bool selected = it.first == *l.value;
                        if (ImGui::Selectable(it.second.c_str(), selected) && !selected) {
                            *l.value = it.first;
                            changed();
                        }
                        report(id + "." + std::to_string(it.first), ImGui::GetItemRectMin().x,
                               ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y);
                        if (selected) ImGui::SetItemDefaultFocus();
                    }
                    ImGui::EndCombo();
                }
                y += rowStep;
                break;
            }
            case kind::check: {
                panelCheckbox& b = *s.check;
                ImVec2 p = at(colX, y);
                ImGui::SetCursorScreenPos(p);
                report(id, p.x, p.y, p.x + frameH, p.y + frameH);
                bool on = *b.value != 0;
                // A box without a label means nothing under the current technique: dimmed, yet
                // it still works, so its value is there for the next one.
                if (b.label.empty()) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, style.Alpha * 0.35f);
                if (ImGui::Checkbox("##check", &on)) {
                    *b.value = on ? 1 : 0;
                    changed();
                }
                if (b.label.empty()) ImGui::PopStyleVar();
                bool hovered = ImGui::IsItemHovered();
                if (!b.label.empty()) {
                    // Drawn apart from the box so that no label text is taken for an ImGui id.
                    ImGui::SameLine(0, style.ItemInnerSpacing.x);
                    ImGui::TextUnformatted(b.label.c_str());
                    hovered = hovered || ImGui::IsItemHovered();
                    if (ImGui::IsItemClicked()) {
                        *b.value = *b.value ? 0 : 1;
                        changed();
                    }
                }
                if (hovered && b.tooltip) {
                    std::string tip = b.tooltip();
                    if (!tip.empty()) {
                        ImGui::BeginTooltip();
                        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
                        ImGui::TextUnformatted(tip.c_str());
                        ImGui::PopTextWrapPos();
                        ImGui::EndTooltip();
                        tipId = id, tipText = tip;
                    }
                }
                y += rowStep;
                break;
            }
            case kind::spin: {
                panelSpinner& sp = *s.spin;
                ImGui::SetCursorScreenPos(at(colX, y + style.FramePadding.y));
                ImGui::TextUnformatted(sp.label.c_str());
                ImVec2 p = at(fieldX(colX, colW, col.labelW, sp.label, spinW), y);
                report(id, p.x, p.y, p.x + spinW, p.y + frameH);
                ImGui::SetCursorScreenPos(p);
                ImGui::SetNextItemWidth(spinW);
                // ImGui itself makes a drag ten times faster with Shift and a hundred times
                // slower with Alt; Alt here means ten.
                float v = *sp.value, speed = io.KeyAlt ? kSpinnerSpeed * 10 : kSpinnerSpeed;
                bool moved = ImGui::DragFloat("##spin", &v, speed, sp.lo, sp.hi, "%.3f", ImGuiSliderFlags_AlwaysClamp);
                if (!moved && io.MouseWheel != 0 && ImGui::IsItemHovered() && !ImGui::IsItemActive()) {
                    v = float(double(*sp.value) + double(kSpinnerWheelStep) * io.MouseWheel);
                    moved = true;
                }
                if (moved) {
                    v = std::min(std::max(v, sp.lo), sp.hi);
                    if (v != *sp.value) {
                        *sp.value = v;
                        changed();
                    }
                }
                y += rowStep;
                break;
            }
            case kind::ball: {
                panelRotation& b = *s.ball;
                ImVec2 p = at(colX + std::floor((colW - ball) * 0.5f), y);
                report(id, p.x, p.y, p.x + ball, p.y + ball);
                ImGui::SetCursorScreenPos(p);
                if (drawBall(b, ball)) changed();
                y += ball + style.ItemSpacing.y;
                ImGui::SetCursorScreenPos(at(colX + std::floor((colW - textW(b.label)) * 0.5f), y));
                ImGui::TextUnformatted(b.label.c_str());
                y += ImGui::GetFontSize() + style.ItemSpacing.y;
                break;
            }
            case kind::column: break;
            }
            ImGui::PopID();
        }
        bottom = std::max(bottom, y - style.ItemSpacing.y);
        colX += colW;
        if (ci + 1 < cols.size()) {
            if (slots[col.end].separator) separators.push_back(std::floor(colX + colGap * 0.5f) + 0.5f);
            colX += colGap;
        }
    }
    const std::string readoutId = std::to_string(slots.size() + 1);
    if (readoutShown && !readoutName.empty()) {
        // Right-aligned in the panel's free right end.
        float right = pad + avail, y = style.WindowPadding.y;
        for (const std::string* line : {&readoutName, &readoutFigures}) {
            ImGui::SetCursorScreenPos(at(right - textW(*line), y));
            ImGui::TextUnformatted(line->c_str());
            y += ImGui::GetTextLineHeightWithSpacing();
        }
        ImVec2 p = at(right - readoutW, style.WindowPadding.y);
        report(readoutId, p.x, p.y, p.x + readoutW, p.y + y - style.ItemSpacing.y - style.WindowPadding.y);
    } else {
        report(readoutId, 0, 0, 0, 0);
    }
    float contentBottom = std::max(io.DisplaySize.y, bottom + style.WindowPadding.y);
    for (float x : separators)
        ImGui::GetWindowDrawList()->AddLine(at(x, style.WindowPadding.y),
                                            at(x, contentBottom - style.WindowPadding.y),
                                            ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
    // The content's extent, for the scroll bars: the last column's right edge, the lowest row.
    ImGui::SetCursorScreenPos(at(colX, bottom));
    ImGui::Dummy(ImVec2(0, 0));

    if (tipId + "\n" + tipText != shownTip) {
        shownTip = tipId + "\n" + tipText;
        if (!tipId.empty() && observer.tooltip) observer.tooltip(tipId.c_str(), tipText.c_str());
    }
    ImGui::End();
    ImGui::Render();

    // Pointer moves that change no highlight leave the picture as it is; presenting it again
    // would only cost the drawing window time.
    uint64_t print = fingerprint(ImGui::GetDrawData());
    if (mayKeep && print == shownPrint) return;
    shownPrint = print;
    if (mustPresent > 0) mustPresent--;

    glViewport(0, 0, int(io.DisplaySize.x), int(io.DisplaySize.y));
    const ImVec4 bg = style.Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    glutSwapBuffers();
    if (observer.drawn) observer.drawn();
}

// --- the frame-time readout -----------------------------------------------------------------------

void controlPanel::note_frame(const char* what) {
    frameEnds.push_back(std::chrono::steady_clock::now());
    if (what != lastDrawnPtr) {
        lastDrawnPtr = what;
        lastDrawn = what;
    }
}

void controlPanel::refreshReadout() {
    const auto now = std::chrono::steady_clock::now(), from = now - std::chrono::milliseconds(kReadoutMs);
    size_t i = 0;
    while (i < frameEnds.size() && frameEnds[i] < from) i++;
    const bool any = i < frameEnds.size();
    // Keep the last frame before the span: the first interval in it starts there.
    frameEnds.erase(frameEnds.begin(), frameEnds.begin() + std::ptrdiff_t(i > 0 ? i - 1 : 0));
    const size_t intervals = any ? frameEnds.size() - 1 : 0;
    double ms = -1, fps = -1;
    char figures[64] = "no frames";
    if (intervals > 0) {
        ms = std::chrono::duration<double, std::milli>(frameEnds.back() - frameEnds.front()).count() / double(intervals);
        fps = ms > 0 ? 1000.0 / ms : 0;
        snprintf(figures, sizeof figures, "%.2f ms  %.1f fps", ms, fps);
    }
    if (observer.readout) observer.readout(lastDrawn.c_str(), ms, fps);
    if (lastDrawn != readoutName || figures != readoutFigures) {
        readoutName = lastDrawn;
        readoutFigures = figures;
        redraw();
    }
}

void controlPanel::readoutTimerCB(int) {
    thePanel->refreshReadout();
    glutTimerFunc(kReadoutMs, readoutTimerCB, 0);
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
    thePanel->frame(thePanel->asked && thePanel->mustPresent == 0);
    thePanel->asked = false;
    if (thePanel->settleFrames > 0) {
        thePanel->settleFrames--;
        thePanel->asked = true;
        glutPostRedisplay();
    }
}

void controlPanel::reshapeCB(int w, int h) {
    ImGui_ImplGLUT_ReshapeFunc(w, h);
    // The GL drawable may take the new size only from the second frame on.
    thePanel->mustPresent = 2;
    thePanel->afterInput(-1);
}

void controlPanel::statusCB(int) {
    // Mapped again, uncovered or covered: whatever was on screen may be gone.
    thePanel->mustPresent = 2;
    thePanel->afterInput(-1);
}

void controlPanel::mainReshapeCB(int w, int h) {
    thePanel->winW = w;
    thePanel->winH = h;
    if (thePanel->userReshape) thePanel->userReshape(w, h);
    thePanel->place();
}

void controlPanel::mouseCB(int button, int state, int x, int y) {
    int key = (button >= 0 && button < kKeySlots) ? button : -1;
    // A release right after a move would end a drag before the frame that sees the move.
    thePanel->beforeInput(kMotionSlot);
    thePanel->beforeInput(key);
    takeModifiers();
    if (button == 3 || button == 4) {
        // Wheel notches that GLUT hands over as buttons (when the pointer has that many).
        if (state == GLUT_DOWN) ImGui_ImplGLUT_MouseWheelFunc(0, button == 3 ? 1 : -1, x, y);
    } else {
        ImGui_ImplGLUT_MouseFunc(button, state, x, y);
    }
    thePanel->afterInput(key);
}

void controlPanel::motionCB(int x, int y) {
    // A press not yet seen by a frame is taken where it happened, not where the pointer went.
    for (int b = 0; b < kKeySlots; b++) thePanel->beforeInput(b);
    ImGui_ImplGLUT_MotionFunc(x, y);
    thePanel->afterInput(kMotionSlot);
}

void controlPanel::wheelCB(int wheel, int dir, int x, int y) {
    takeModifiers();
    ImGui_ImplGLUT_MouseWheelFunc(wheel, dir, x, y);
    thePanel->afterInput(-1);
}

void controlPanel::keyboardCB(unsigned char c, int x, int y) {
    thePanel->beforeInput(kKeySlots + c);
    ImGui_ImplGLUT_KeyboardFunc(c, x, y);
    thePanel->afterInput(kKeySlots + c);
}

void controlPanel::keyboardUpCB(unsigned char c, int x, int y) {
    thePanel->beforeInput(kKeySlots + c);
    ImGui_ImplGLUT_KeyboardUpFunc(c, x, y);
    thePanel->afterInput(kKeySlots + c);
}

void controlPanel::specialCB(int key, int x, int y) {
    int k = (key >= 0 && key < 256) ? kKeySlots + 256 + key : -1;
    thePanel->beforeInput(k);
    ImGui_ImplGLUT_SpecialFunc(key, x, y);
    modifierKey(key, true);
    thePanel->afterInput(k);
}

void controlPanel::specialUpCB(int key, int x, int y) {
    int k = (key >= 0 && key < 256) ? kKeySlots + 256 + key : -1;
    thePanel->beforeInput(k);
    ImGui_ImplGLUT_SpecialUpFunc(key, x, y);
    modifierKey(key, false);
    thePanel->afterInput(k);
}

void controlPanel::entryCB(int state) {
    // Leaving the panel ends hover highlights; a drag in progress keeps following the pointer.
    if (state == GLUT_LEFT && !ImGui::IsAnyMouseDown())
        ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    thePanel->afterInput(-1);
}
