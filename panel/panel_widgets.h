// The panel's controls drawn with Dear ImGui, one function a kind, each at the place the layout
// gave it and bound to a plain variable. Each returns whether it wrote its variable, so that the
// panel can redisplay the drawing window and tell its observer.
#pragma once
#include <imgui.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "panel/panel_state.h"
#include "panel/panel_layout.h"

// Panel pixels of the content's origin: the window's corner less the scrolling.
struct contentOrigin {
    float x = 0, y = 0;
    ImVec2 at(float cx, float cy) const { return ImVec2(x + cx, y + cy); }
};

// Tells where something was placed, in panel pixels (the observer's places).
using placeReport = std::function<void(const std::string& id, float x0, float y0, float x1, float y1)>;

// A drop-down list storing the chosen item's identifier; while it is open, its items' places are
// reported as "<id>.<item identifier>". The open list takes as many columns as the window's
// height asks for (openListLayout); a click on a row, or Enter on the row the keys moved to,
// chooses it.
bool listWidget(const std::string& label, int* value, const std::vector<std::pair<int, std::string>>& items,
                listEntry& entry, const placedItem& place, const contentOrigin& o, const std::string& id,
                const placeReport& report);

// A check box (0/1) with its label beside it; clicking the label toggles it too. A dimmed box
// still works. *hovered says whether the pointer rests on the box or its label.
bool checkWidget(const std::string& label, int* value, bool dimmed, const placedItem& place, const contentOrigin& o,
                 bool* hovered);

// The text shown while the pointer rests on a control, wrapped to a readable width.
void tooltipWidget(const std::string& text);

// A float spinner held within [lo, hi]: dragged sideways (Shift ten times faster, Alt ten times
// slower), stepped by the wheel (`step` a notch), or typed after a double-click. A typed comma
// refuses the entry: the value goes back to what it was before it and the field closes.
bool spinnerWidget(const std::string& label, float* value, float lo, float hi, float step, spinnerEntry& entry,
                   const placedItem& place, const contentOrigin& o);

// A rotation ball turning matrix (see panel_ball.h), its label below it; a double-click inside
// the disc puts startMatrix back.
bool ballWidget(ballState& state, float* matrix, const float startMatrix[16], const std::string& label,
                const placedItem& place, const contentOrigin& o);

// The frame-time readout's lines, right-aligned to the box's right edge.
void readoutWidget(const std::vector<std::string>& lines, const layoutRect& box, const contentOrigin& o);

// The separator bars between columns.
void separatorWidgets(const panelLayout& layout, const contentOrigin& o);
