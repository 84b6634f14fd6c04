#include "panel/panel.h"

#include <GL/freeglut.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "panel/panel_layout.h"
#include "panel/panel_widgets.h"

namespace {

// Sized so that the tallest column (a ball, its label and two rows) fits with ImGui's default
// font and spacing.
constexpr int kPanelHeight = 150;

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

void panelSpinner::set_step(float s) { step = s; }

void make_list(controlPanel* panel, const char* label, int* value, const char** names) {
    panelListbox* list = panel->add_listbox(label, value);
    for (int i = 0; names[i]; i++) list->add_item(i, names[i]);
    list->set_int_val(*value);
}

void setname(panelCheckbox* box, const char* label) {
    if (std::strcmp(box->get_name(), label) != 0) box->set_name(label);
}


// --- the panel --------------------------------------------------------------------------------

int controlPanel::height() const { return std::max(1, std::min(kPanelHeight, winH)); }

void controlPanel::get_viewport_area(int* x, int* y, int* w, int* h) const {
    *x = 0;
    *w = std::max(0, winW);
    *h = std::max(0, winH - kPanelHeight);
    *y = std::max(0, winH) - *h;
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

void controlPanel::frame(bool mayKeep) {
    beginFrame();
    const panelLayout L = layout();
    // Panel pixels of a point in the panel's content, which scrolls when it does not fit.
    const contentOrigin o{ImGui::GetWindowPos().x - ImGui::GetScrollX(), ImGui::GetWindowPos().y - ImGui::GetScrollY()};
    drawControls(L, o);
    drawReadout(L, o);
    separatorWidgets(L, o);
    // The content's extent, for the scroll bars: the last column's right edge, the lowest row.
    ImGui::SetCursorScreenPos(o.at(L.contentRight, L.contentBottom));
    ImGui::Dummy(ImVec2(0, 0));
    reportTooltip();
    ImGui::End();
    ImGui::Render();
    present(mayKeep);
}

// The panel's look and its controls' sizes as plain numbers, placed by the layout.
panelLayout controlPanel::layout() {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    auto textW = [](const std::string& s) { return ImGui::CalcTextSize(s.c_str()).x; };
    panelMetrics m;
    m.frameH = ImGui::GetFrameHeight();
    m.fontH = ImGui::GetFontSize();
    m.framePadX = style.FramePadding.x, m.framePadY = style.FramePadding.y;
    m.itemSpacingY = style.ItemSpacing.y;
    m.innerSpacingX = style.ItemInnerSpacing.x;
    m.padX = style.WindowPadding.x, m.padY = style.WindowPadding.y;
    m.scrollbar = style.ScrollbarSize;

    std::vector<layoutColumn> columns(1);
    for (size_t k = 0; k < slots.size(); k++) {
        const slot& s = slots[k];
        switch (s.what) {
        case kind::list: {
            float widest = 0;
            for (auto& it : s.list->items) widest = std::max(widest, textW(it.second));
            columns.back().items.push_back({layoutKind::list, textW(s.list->label), widest});
            break;
        }
        case kind::check: columns.back().items.push_back({layoutKind::check, textW(s.check->label)}); break;
        case kind::spin: columns.back().items.push_back({layoutKind::spin, textW(s.spin->label)}); break;
        case kind::ball: columns.back().items.push_back({layoutKind::ball, textW(s.ball->label)}); break;
        case kind::column:
            columns.back().separator = s.separator;
            if (k + 1 < slots.size()) columns.emplace_back();
            break;
        }
    }
    if (slots.empty()) columns.clear();

    // As wide as its widest usual line, whichever it shows now, so that the columns stay where
    // they are: a longer line takes two.
    float readoutW = textW("00.00 ms  00 fps (paced)");
    for (const std::string& l : readoutWidest) readoutW = std::max(readoutW, textW(l));
    readoutShown.clear();
    for (const std::string& l : readoutLines())
        for (const std::string& part : wrapReadoutLine(l, readoutW, textW)) {
            readoutShown.push_back(part);
            readoutW = std::max(readoutW, textW(part));
        }
    return layoutPanel(columns, m, io.DisplaySize.x, io.DisplaySize.y, ImGui::GetCurrentWindow()->ScrollbarY,
                       std::ceil(readoutW), int(std::max<size_t>(2, readoutShown.size())));
}

void controlPanel::drawControls(const panelLayout& L, const contentOrigin& o) {
    tipId.clear(), tipText.clear();
    size_t column = 0, row = 0;
    for (size_t k = 0; k < slots.size(); k++) {
        const slot& s = slots[k];
        if (s.what == kind::column) {
            column++, row = 0;
            continue;
        }
        const placedItem& p = L.items[column][row++];
        const std::string id = std::to_string(k + 1);
        const ImVec2 at = o.at(p.field.x, p.field.y);
        bool wrote = false;
        ImGui::PushID(int(k));
        switch (s.what) {
        case kind::list:
            wrote = listWidget(s.list->label, s.list->value, s.list->items, s.list->entry, p, o, id,
                               [this](const std::string& i, float x0, float y0, float x1, float y1) { report(i, x0, y0, x1, y1); });
            break;
        case kind::check: {
            panelCheckbox& b = *s.check;
            report(id, at.x, at.y, at.x + p.field.w, at.y + p.field.h);
            bool hovered = false;
            // A box without a label or without effect means nothing under the current technique:
            // dimmed, yet it still works, so its value is there for the next one.
            const bool dimmed = b.label.empty() || (b.withoutEffect && b.withoutEffect());
            wrote = checkWidget(b.label, b.value, dimmed, p, o, &hovered);
            std::string tip = hovered && b.tooltip ? b.tooltip() : std::string();
            if (!tip.empty()) {
                tooltipWidget(tip);
                tipId = id, tipText = tip;
            }
            break;
        }
        case kind::spin:
            report(id, at.x, at.y, at.x + p.field.w, at.y + p.field.h);
            wrote = spinnerWidget(s.spin->label, s.spin->value, s.spin->lo, s.spin->hi, s.spin->step, s.spin->entry, p, o);
            break;
        case kind::ball:
            report(id, at.x, at.y, at.x + p.field.w, at.y + p.field.h);
            wrote = ballWidget(s.ball->drag, s.ball->matrix, s.ball->startMatrix, s.ball->label, p, o);
            break;
        case kind::column: break;
        }
        ImGui::PopID();
        if (wrote) changed();
    }
}

// In the panel's free right end while there is room for it; the observer learns either way.
void controlPanel::drawReadout(const panelLayout& L, const contentOrigin& o) {
    if (L.share.readoutShown != readoutInPanel) {
        // The overlay in the drawing area comes or goes with it.
        readoutInPanel = L.share.readoutShown;
        glutPostWindowRedisplay(gfxWindow);
    }
    const std::string id = std::to_string(slots.size() + 1);
    if (!L.share.readoutShown || readoutName.empty()) {
        report(id, 0, 0, 0, 0);
        return;
    }
    readoutWidget(readoutShown, L.readout, o);
    const ImVec2 p = o.at(L.readout.x, L.readout.y);
    report(id, p.x, p.y, p.x + L.readout.w, p.y + L.readout.h);
}

void controlPanel::reportTooltip() {
    if (tipId + "\n" + tipText == shownTip) return;
    shownTip = tipId + "\n" + tipText;
    if (!tipId.empty() && observer.tooltip) observer.tooltip(tipId.c_str(), tipText.c_str());
}

// --- the frame-time readout -----------------------------------------------------------------------

std::vector<std::string> controlPanel::readoutLines() const {
    if (readoutName.empty()) return {};
    std::vector<std::string> lines = {readoutName};
    lines.insert(lines.end(), readoutFigures.begin(), readoutFigures.end());
    if (!readoutNote.empty()) lines.push_back(readoutNote);
    if (!readoutLine.empty()) lines.push_back(readoutLine);
    return lines;
}

void controlPanel::note_frame(const char* what, double drawnMs, const char* note, double judgingMs) {
    if (overlayFrame) {
        overlayFrame = false;
        return;
    }
    frameEnds.push_back({std::chrono::steady_clock::now(), drawnMs, judgingMs});
    if (what != lastDrawnPtr || note != lastNotePtr) {
        lastDrawnPtr = what;
        lastNotePtr = note;
        lastDrawn = what;
        lastNote = note ? note : "";
    }
}

// The figures' lines: the frames' own drawing time (with the judging's beside it, where they
// were judged) and their rate; "(paced)" only while they come as fast as they are paced, not
// merely as fast as they can be drawn.
std::vector<std::string> controlPanel::readoutFiguresText(double ms, double judgingMs, double fps) const {
    char rate[48] = "at rest";
    if (fps >= 0) {
        const bool paced = pacedRate && fps >= 0.9 * pacedRate();
        snprintf(rate, sizeof rate, "%.0f fps%s", fps, paced ? " (paced)" : "");
    }
    char line[80];
    if (ms < 0) return {rate};
    if (judgingMs < 0) {
        snprintf(line, sizeof line, "%.2f ms  %s", ms, rate);
        return {line};
    }
    snprintf(line, sizeof line, "%.2f ms + judging %.2f ms", ms, judgingMs);
    return {line, rate};
}

void controlPanel::refreshReadout() {
    const auto now = std::chrono::steady_clock::now(), from = now - std::chrono::milliseconds(controlPanel::kReadoutMs);
    size_t i = 0;
    while (i < frameEnds.size() && frameEnds[i].end < from) i++;
    const size_t inSpan = frameEnds.size() - i;
    // Keep the last frame before the span: the first interval in it starts there.
    frameEnds.erase(frameEnds.begin(), frameEnds.begin() + std::ptrdiff_t(i > 0 ? i - 1 : 0));
    const size_t intervals = inSpan > 0 ? frameEnds.size() - 1 : 0;
    // The judging time is the mean over the judged frames of the span (the last frame's at rest),
    // shown while the last frame was judged.
    double ms = -1, fps = -1, judgingMs = -1;
    if (inSpan > 0) {
        double sum = 0, judgingSum = 0;
        int judged = 0;
        for (size_t k = frameEnds.size() - inSpan; k < frameEnds.size(); k++) {
            sum += frameEnds[k].ms;
            if (frameEnds[k].judgingMs >= 0) judgingSum += frameEnds[k].judgingMs, judged++;
        }
        ms = sum / double(inSpan);
        if (frameEnds.back().judgingMs >= 0) judgingMs = judgingSum / judged;
    } else if (!frameEnds.empty()) {
        ms = frameEnds.back().ms;
        judgingMs = frameEnds.back().judgingMs;
    }
    if (intervals > 0) {
        double span = std::chrono::duration<double>(frameEnds.back().end - frameEnds.front().end).count();
        fps = span > 0 ? double(intervals) / span : 0;
    }
    const std::vector<std::string> figures = readoutFiguresText(ms, judgingMs, fps);
    if (observer.readout) observer.readout((lastNote.empty() ? lastDrawn : lastDrawn + ": " + lastNote).c_str(), ms, fps);
    bool changedText = false;
    if (pendingLine != readoutLine) {
        readoutLine = pendingLine;
        if (observer.readoutLine) observer.readoutLine(readoutLine.c_str());
        changedText = true;
    }
    if (lastDrawn != readoutName || figures != readoutFigures || lastNote != readoutNote) {
        readoutName = lastDrawn;
        readoutNote = lastNote;
        readoutFigures = figures;
        changedText = true;
    }
    if (observer.readoutText) {
        std::string text;
        for (const std::string& l : readoutLines()) text += (text.empty() ? "" : "\t") + l;
        observer.readoutText(text.c_str());
    }
    if (!changedText) return;
    redraw();
    // The overlay shows new figures with the drawing window's next frame. While frames come
    // that is soon enough; at rest the window is drawn once more here.
    if (!readoutInPanel && fps < 0) redrawOverlay();
}

// One frame of the drawing window for the overlay's sake, kept out of the figures; drawn here
// because a redisplay request would count as input and start half a second of frames.
void controlPanel::redrawOverlay() {
    if (!redrawGfx) return;
    const int previous = glutGetWindow();
    glutSetWindow(gfxWindow);
    overlayFrame = true;
    redrawGfx();
    overlayFrame = false;
    if (previous) glutSetWindow(previous);
}

void controlPanel::readoutTimerCB(int) {
    instance->refreshReadout();
    glutTimerFunc(controlPanel::kReadoutMs, readoutTimerCB, 0);
}
