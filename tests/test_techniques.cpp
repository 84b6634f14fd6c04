// The table of techniques: its rows are the panel's list in order, each row makes the technique
// the list names, and its tooltips speak of the switches the technique labels.
#include <GL/glew.h>

#include <cctype>
#include <map>
#include <string>
#include <typeindex>
#include <vector>

#include "demo/settings.h"
#include "shadows/shadows.h"
#include "shadows/techniques.h"
#include "tests/scene_fixture.h"

namespace {

std::string withCase(std::string s, int (*change)(int)) {
    for (char& c : s) c = char(change((unsigned char)c));
    return s;
}

bool saysNoEffect(const char* tip) { return std::string(tip).rfind("No effect", 0) == 0; }

}  // namespace

TEST(Techniques, RowsAreTheShadowsListInOrder) {
    std::vector<std::string> rows, list;
    for (int i = 0; i < shadow_technique_count; i++) rows.push_back(shadow_techniques[i].name);
    for (int i = 0; shadow_mode_names[i]; i++) list.push_back(shadow_mode_names[i]);
    EXPECT_EQ(rows, list);
}

TEST(Techniques, FindByNameGivesTheRowLetterCaseAsideAndMinusOneForAnythingElse) {
    for (int i = 0; i < shadow_technique_count; i++) {
        const std::string name = shadow_techniques[i].name;
        for (const std::string& given : {name, withCase(name, ::tolower), withCase(name, ::toupper)})
            EXPECT_EQ(find_shadow_technique(given.c_str()), i) << given;
    }
    for (const char* other : {"", "Shadow", "Shadow Volumes ", " Shadow Volumes", "Shadow Volume", "ShadowVolumes",
                              "Nonee", "4", "Projected"})
        EXPECT_EQ(find_shadow_technique(other), -1) << '"' << other << '"';
}

TEST(Techniques, EachRowMakesTheTechniqueItsNameStandsFor) {
    gltest::window(64, 48);
    // "Penumbra Limit Maps" draws what "Shadow Maps" draws, so only its class tells the rows apart.
    const std::map<std::string, std::type_index> kinds = {
        {"None", typeid(noShadows)},
        {"Decal", typeid(decalShadows)},
        {"Projected (no stencil)", typeid(projectedShadows)},
        {"Projected (stencil)", typeid(projectedStencilShadows)},
        {"Shadow Volumes", typeid(shadowVolumes)},
        {"Shadow Maps", typeid(shadowMaps)},
        {"Penumbra Limit Maps", typeid(penumbraLimitMaps)},
        {"Fitted Shadow Maps", typeid(fittedShadowMaps)},
        {"Mesh Shadow Volumes", typeid(meshShadowVolumes)},
        {"Soft Shadow Maps (PCSS)", typeid(softShadowMaps)},
        {"Variance Shadow Maps", typeid(varianceShadowMaps)},
        {"Soft Shadow Volumes", typeid(softShadowVolumes)},
    };
    for (int i = 0; i < shadow_technique_count; i++) {
        const shadowTechnique& row = shadow_techniques[i];
        SCOPED_TRACE(row.name);
        ASSERT_EQ(kinds.count(row.name), 1u);
        shadowMethod* made = row.make();
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(typeid(*made).name(), kinds.at(row.name).name());
        delete made;
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
    }
}

// A switch the technique leaves unlabelled (or a technique that labels none) does nothing, and
// its tooltip says so; a labelled one is explained.
TEST(Techniques, TooltipsSayNoEffectExactlyWhereTheTechniqueLeavesASwitchUnlabelled) {
    scenetest::resetSettings();
    scenetest::world();
    for (int i = 0; i < shadow_technique_count; i++) {
        const shadowTechnique& row = shadow_techniques[i];
        SCOPED_TRACE(row.name);
        shadowMethod* made = row.make();
        set_shadow_detail_names("?", "?", "?");
        scenetest::drawFrame(*made, 64, 48);
        for (int box = 0; box < 3; box++) {
            ASSERT_NE(row.tips[box], nullptr) << box;
            const std::string label = shadow_detail_name(box);
            EXPECT_EQ(saysNoEffect(row.tips[box]), label.empty() || label == "?")
                << "box " << box << " labelled \"" << label << "\": " << row.tips[box];
        }
        delete made;
    }
}
