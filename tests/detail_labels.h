// The detail check boxes' labels under each technique, as the panel shows them, and the tour of
// the techniques that the tests of every way of choosing one (the panel's list, the digit keys,
// the display path the renderer shares) walk through. A new technique is one row here.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "shadows/techniques.h"

namespace demotest {

using Labels = std::array<std::string, 3>;

// The labels before any technique has drawn.
inline Labels startLabels() { return {"Detail 1:", "Detail 2:", "Detail 3:"}; }

struct TechniqueLabels {
    std::string technique;  // its list name
    Labels labels;
};

// "None" has no row: it relabels nothing and leaves the last labels shown.
inline const std::vector<TechniqueLabels>& techniqueLabels() {
    static const std::vector<TechniqueLabels> table = {
        {"Decal", {"Show shadow centerline", "", ""}},
        {"Projected (no stencil)", {"", "", "Enable depth writes"}},
        {"Projected (stencil)", {"Show double-shadow locations", "Show stencil buffer", "Enable depth writes"}},
        {"Shadow Volumes", {"Show shadow volumes", "Use Carmack depth-flip", "Skip back faces"}},
        {"Shadow Maps", {"Show shadow map", "Show light-source view", "Show shadow-map coordinates"}},
        {"Penumbra Limit Maps", {"Show shadow map", "Show light-source view", "Show shadow-map coordinates"}},
        {"Fitted Shadow Maps", {"Use the fixed box", "No slope bias", "No filtering"}},
        {"Mesh Shadow Volumes", {"Show shadow volumes", "Depth-pass counting", "Circle silhouettes"}},
        {"Soft Shadow Maps (PCSS)", {"Fixed filter size", "Show penumbra width", "Unrotated samples"}},
        {"Variance Shadow Maps", {"No bleeding reduction", "No blur", "Show moments"}},
        {"Soft Shadow Volumes", {"Show wedges", "Hard shadow only", "Add overlapping penumbrae"}},
    };
    return table;
}

inline int techniqueNamed(const std::string& name) {
    for (int i = 0; i < shadow_technique_count; i++)
        if (name == shadow_techniques[i].name) return i;
    ADD_FAILURE() << "no technique \"" << name << "\"";
    return -1;
}

// The labels shown once technique `index` has drawn, after `shown`.
inline Labels labelsAfter(const Labels& shown, int index) {
    const std::string name = shadow_techniques[index].name;
    if (name == "None") return shown;
    for (const TechniqueLabels& row : techniqueLabels())
        if (row.technique == name) return row.labels;
    ADD_FAILURE() << "no detail labels listed for \"" << name << "\"";
    return shown;
}

// The trace's relabel lines (without "relabel ") for going from `shown` to technique `index`:
// one per box whose text changes.
inline std::vector<std::string> relabelLines(const Labels& shown, int index) {
    const Labels next = labelsAfter(shown, index);
    std::vector<std::string> lines;
    for (int i = 0; i < 3; i++)
        if (shown[i] != next[i]) lines.push_back("\"" + shown[i] + "\" -> \"" + next[i] + "\"");
    return lines;
}

// The start technique ("Shadow Volumes"), then every technique of the table in an order that
// shows each way the labels go: to the same labels ("Shadow Maps" to "Penumbra Limit Maps"),
// through "None" (nothing changes), to empty labels and from them, and back to the start
// technique, twice (the second time the one already chosen).
inline std::vector<int> labelTour() {
    const int start = techniqueNamed("Shadow Volumes"), maps = techniqueNamed("Shadow Maps"),
              limits = techniqueNamed("Penumbra Limit Maps"), none = techniqueNamed("None");
    std::vector<int> tour = {start, maps, limits, none};
    for (int i = 0; i < shadow_technique_count; i++)
        if (i != start && i != maps && i != limits && i != none) tour.push_back(i);
    tour.push_back(start);
    tour.push_back(start);
    return tour;
}

}  // namespace demotest
