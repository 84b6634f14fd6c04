#include "panel/panel_widgets.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "panel/panel_ball.h"

namespace {

// Spinner drag: value units per pixel, Shift ten times that, Alt a tenth.
constexpr float kSpinnerSpeed = 0.01f;

// A shaded disc, lit from the upper left, with the images of the matrix's three axes: those
// pointing away from the viewer drawn first and dimmer; the rim shows hover and drag.
void paintBall(ImVec2 c, float r, const float* m, bool active, bool hovered) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int rings = 12;
    for (int k = 0; k < rings; k++) {
        float t = float(k) / (rings - 1);
        int s = int(55 + 150 * t);
        dl->AddCircleFilled(ImVec2(c.x - 0.35f * r * t, c.y - 0.35f * r * t), r * (1.0f - 0.85f * t),
                            IM_COL32(s * 3 / 4, s * 4 / 5, s, 255), 40);
    }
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
}

// The text, or as much of it as fits in w followed by "...".
std::string cutToWidth(const std::string& text, float w) {
    if (ImGui::CalcTextSize(text.c_str()).x <= w) return text;
    std::string cut = text;
    while (!cut.empty() && ImGui::CalcTextSize((cut + "...").c_str()).x > w) cut.pop_back();
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    return cut + "...";
}

// The open list's highlighted row after this frame's keys: Up and Down, and the wheel over the
// list, a row at a time through every row in the list's order (from a column's foot on to the
// next column's head); a typed character on to the next row whose text starts with it.
int keyedRow(int cursor, const std::vector<std::pair<int, std::string>>& items) {
    const ImGuiIO& io = ImGui::GetIO();
    const int n = int(items.size());
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) cursor--;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow))) cursor++;
    if (ImGui::IsWindowHovered()) cursor -= int(io.MouseWheel);  // a notch up is a row up
    cursor = std::min(std::max(cursor, 0), n - 1);
    for (ImWchar c : io.InputQueueCharacters)
        for (int k = 1; k <= n; k++) {
            const std::string& text = items[size_t((cursor + k) % n)].second;
            if (!text.empty() && std::tolower((unsigned char)text[0]) == std::tolower(int(c))) {
                cursor = (cursor + k) % n;
                break;
            }
        }
    return cursor;
}

// The open list's rows at their places in the grid, the highlighted one drawn as ImGui draws a
// row under the pointer, which moves the highlight where it goes; a click or Enter chooses.
bool listRows(int* value, const std::vector<std::pair<int, std::string>>& items, const openListGrid& grid,
              listEntry& entry, const std::string& id, const placeReport& report) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImVec2 corner = ImGui::GetWindowPos();
    const int n = int(items.size());
    if (entry.cursor < 0)
        for (int i = 0; i < n; i++)
            if (items[size_t(i)].first == *value) entry.cursor = i;
    const int pointed = grid.rowAt(io.MousePos.x - corner.x, io.MousePos.y - corner.y, n);
    if (pointed >= 0 && (io.MouseDelta.x != 0 || io.MouseDelta.y != 0)) entry.cursor = pointed;
    entry.cursor = keyedRow(entry.cursor, items);

    const ImGuiStyle& style = ImGui::GetStyle();
    bool wrote = false;
    for (int i = 0; i < n; i++) {
        const auto& it = items[size_t(i)];
        const bool selected = it.first == *value, lit = i == entry.cursor;
        // Only the highlighted row shows the pointer's colour, so that keys and pointer agree.
        ImGui::PushStyleColor(ImGuiCol_Header, style.Colors[lit ? ImGuiCol_HeaderHovered : ImGuiCol_Header]);
        ImGui::PushStyleColor(ImGuiCol_HeaderHovered,
                              lit ? style.Colors[ImGuiCol_HeaderHovered] : selected ? style.Colors[ImGuiCol_Header] : ImVec4());
        const layoutRect r = grid.row(i);
        ImGui::SetCursorScreenPos(ImVec2(corner.x + r.x, corner.y + r.y));
        if (ImGui::Selectable(it.second.c_str(), selected || lit, 0, ImVec2(r.w, 0)) && !selected) {
            *value = it.first;
            wrote = true;
        }
        ImGui::PopStyleColor(2);
        report(id + "." + std::to_string(it.first), ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
               ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y);
        if (selected) ImGui::SetItemDefaultFocus();
    }
    if (n > 0 && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter))) {
        wrote = items[size_t(entry.cursor)].first != *value;
        *value = items[size_t(entry.cursor)].first;
        ImGui::CloseCurrentPopup();
    }
    return wrote;
}

}  // namespace

bool listWidget(const std::string& label, int* value, const std::vector<std::pair<int, std::string>>& items,
                listEntry& entry, const placedItem& place, const contentOrigin& o, const std::string& id,
                const placeReport& report) {
    ImGui::SetCursorScreenPos(o.at(place.labelX, place.labelY));
    ImGui::TextUnformatted(label.c_str());
    const layoutRect& f = place.field;
    ImVec2 p = o.at(f.x, f.y);
    report(id, p.x, p.y, p.x + f.w, p.y + f.h);
    std::string preview;
    float widest = 0;
    for (auto& it : items) {
        if (it.first == *value) preview = it.second;
        widest = std::max(widest, ImGui::CalcTextSize(it.second.c_str()).x);
    }
    preview = cutToWidth(preview, f.w - ImGui::GetFrameHeight() - 2 * ImGui::GetStyle().FramePadding.x);
    ImGui::SetCursorScreenPos(p);
    ImGui::SetNextItemWidth(f.w);
    // Every item in view at once, as a click finds each where it is reported: the open list is
    // packed tight, its rows touching and no padding above or below them, in as many columns as
    // the panel's height asks for (ImGui keeps a popup inside its safe margins).
    const ImGuiStyle& style = ImGui::GetStyle();
    const openListGrid grid = openListLayout(int(items.size()), widest, f.w, ImGui::GetFontSize(), style.ItemSpacing.x,
                                             style.WindowPadding.x, ImGui::GetIO().DisplaySize.y,
                                             style.DisplaySafeAreaPadding.y);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.WindowPadding.x, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    const bool open = ImGui::BeginCombo("##list", preview.c_str(), ImGuiComboFlags_HeightLargest);
    ImGui::PopStyleVar(2);
    if (!open) {
        entry.cursor = -1;
        return false;
    }
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(style.ItemSpacing.x, 0.0f));
    const bool wrote = listRows(value, items, grid, entry, id, report);
    ImGui::PopStyleVar();
    ImGui::EndCombo();
    return wrote;
}

bool checkWidget(const std::string& label, int* value, bool dimmed, const placedItem& place, const contentOrigin& o,
                 bool* hovered) {
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::SetCursorScreenPos(o.at(place.field.x, place.field.y));
    bool on = *value != 0, wrote = false;
    if (dimmed) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, style.Alpha * 0.35f);
    if (ImGui::Checkbox("##check", &on)) {
        *value = on ? 1 : 0;
        wrote = true;
    }
    *hovered = ImGui::IsItemHovered();
    if (!label.empty()) {
        // Drawn apart from the box so that no label text is taken for an ImGui id.
        ImGui::SameLine(0, style.ItemInnerSpacing.x);
        ImGui::TextUnformatted(label.c_str());
        *hovered = *hovered || ImGui::IsItemHovered();
        if (ImGui::IsItemClicked()) {
            *value = *value ? 0 : 1;
            wrote = true;
        }
    }
    if (dimmed) ImGui::PopStyleVar();
    return wrote;
}

void tooltipWidget(const std::string& text) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetFontSize() * 24.0f);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

bool spinnerWidget(const std::string& label, float* value, float lo, float hi, float step, spinnerEntry& entry,
                   const placedItem& place, const contentOrigin& o) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetCursorScreenPos(o.at(place.labelX, place.labelY));
    ImGui::TextUnformatted(label.c_str());

    // The typed text is read as it is typed, and ImGui would silently drop a comma, making
    // "2,5" 25. A comma is taken for a decimal point the field does not know: the whole entry
    // is refused before ImGui sees the characters.
    const bool typing = ImGui::TempInputIsActive(ImGui::GetID("##spin"));
    if (typing && !entry.typing) entry.before = *value;
    entry.typing = typing;
    bool restored = false;
    if (typing && std::find(io.InputQueueCharacters.begin(), io.InputQueueCharacters.end(), ImWchar(',')) !=
                      io.InputQueueCharacters.end()) {
        ImGui::ClearActiveID();
        entry.typing = false;
        restored = *value != entry.before;
        *value = entry.before;
    }
    ImGui::SetCursorScreenPos(o.at(place.field.x, place.field.y));
    ImGui::SetNextItemWidth(place.field.w);
    // ImGui itself makes a drag ten times faster with Shift and a hundred times slower with
    // Alt; Alt here means ten.
    float v = *value, speed = io.KeyAlt ? kSpinnerSpeed * 10 : kSpinnerSpeed;
    bool moved = ImGui::DragFloat("##spin", &v, speed, lo, hi, "%.3f", ImGuiSliderFlags_AlwaysClamp);
    if (!moved && io.MouseWheel != 0 && ImGui::IsItemHovered() && !ImGui::IsItemActive()) {
        v = float(double(*value) + double(step) * io.MouseWheel);
        moved = true;
    }
    if (!moved) return restored;
    v = std::min(std::max(v, lo), hi);
    if (v == *value) return restored;
    *value = v;
    return true;
}

bool ballWidget(ballState& ball, float* matrix, const float startMatrix[16], const std::string& label,
                const placedItem& place, const contentOrigin& o) {
    const ImGuiIO& io = ImGui::GetIO();
    const float d = place.field.w, r = d * 0.5f;
    ImVec2 p = o.at(place.field.x, place.field.y);
    const ballDisc disc{p.x + r, p.y + r, r};
    ImGui::SetCursorScreenPos(p);
    ImGui::InvisibleButton("##ball", ImVec2(d, d));
    bool active = ImGui::IsItemActive(), hovered = ImGui::IsItemHovered();

    bool wrote = false;
    if (ImGui::IsItemActivated()) {
        ImVec2 m = io.MouseClickedPos[0];
        float dx = m.x - disc.cx, dy = m.y - disc.cy;
        ball.dragging = dx * dx + dy * dy <= r * r;  // the square's corners are not the ball
        if (ball.dragging) {
            // The second press of a double-click puts the start back; a drag from it turns that.
            // A press soon after a drag is a new drag, not a double-click.
            if (io.MouseDoubleClicked[0] && !ball.turnedLast && std::memcmp(matrix, startMatrix, 16 * sizeof(float)) != 0) {
                std::memcpy(matrix, startMatrix, 16 * sizeof(float));
                wrote = true;
            }
            ball.turnedLast = false;
            ballSpherePoint(disc, m.x, m.y, ball.pressPoint);
            std::memcpy(ball.pressMatrix, matrix, sizeof ball.pressMatrix);
        }
    }
    if (!active) ball.dragging = false;

    if (ball.dragging) {
        double now[3];
        ballSpherePoint(disc, io.MousePos.x, io.MousePos.y, now);
        float m[16];
        ballTurnMatrix(ball.pressPoint, now, ball.pressMatrix, m);
        if (std::memcmp(m, matrix, sizeof m) != 0) {
            std::memcpy(matrix, m, sizeof m);
            wrote = ball.turnedLast = true;
        }
    }
    paintBall(ImVec2(disc.cx, disc.cy), r, matrix, active, hovered);

    ImGui::SetCursorScreenPos(o.at(place.labelX, place.labelY));
    ImGui::TextUnformatted(label.c_str());
    return wrote;
}

void readoutWidget(const std::vector<std::string>& lines, const layoutRect& box, const contentOrigin& o) {
    const float right = box.x + box.w;
    float y = box.y;
    for (const std::string& line : lines) {
        ImGui::SetCursorScreenPos(o.at(right - ImGui::CalcTextSize(line.c_str()).x, y));
        ImGui::TextUnformatted(line.c_str());
        y += ImGui::GetTextLineHeightWithSpacing();
    }
}

void separatorWidgets(const panelLayout& layout, const contentOrigin& o) {
    for (float x : layout.separators)
        ImGui::GetWindowDrawList()->AddLine(o.at(x, layout.separatorTop), o.at(x, layout.separatorBottom),
                                            ImGui::GetColorU32(ImGuiCol_Separator), 1.0f);
}
