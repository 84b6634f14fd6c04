// The panel's settings and label protocol, and the drawing window's frame loop around them: start
// values, name tables, relabelling only on new text, the registry order, the empty drawing area
// and the fatal checkpoints.
#include <GL/glew.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/display.h"
#include "demo/settings.h"
#include "tests/scene_fixture.h"

namespace {

std::vector<std::string> names(const char** table) {
    std::vector<std::string> out;
    for (int i = 0; table[i]; i++) out.push_back(table[i]);
    return out;
}

std::vector<std::string> labels() { return {shadow_detail_name(0), shadow_detail_name(1), shadow_detail_name(2)}; }

int hookCalls = 0;
void countHook() { hookCalls++; }

// The globals as a fresh process holds them, each that differs named on standard error; the
// number that differ.
int startValuesThatDiffer() {
    int differ = 0;
    auto check = [&](bool same, const std::string& what) {
        if (same) return;
        fprintf(stderr, "%s\n", what.c_str());
        differ++;
    };
    check(shadow_mode == 4, "shadow_mode " + std::to_string(shadow_mode));
    check(shadow_detail1 + shadow_detail2 + shadow_detail3 == 0, "a detail switch is on");
    check(shadowmap_res == 0, "shadowmap_res " + std::to_string(shadowmap_res));
    check(model_mode == 0, "model_mode " + std::to_string(model_mode));
    check(model_anim == 0, "model_anim " + std::to_string(model_anim));
    check(cameraDist == 3.0f, "cameraDist " + std::to_string(cameraDist));
    check(cameraZoom == 0.5f, "cameraZoom " + std::to_string(cameraZoom));
    check(light_size == 0.0f, "light_size " + std::to_string(light_size));
    check(win_w + win_h + view_w + view_h == 0, "a window size is set");
    check(mainObject == nullptr, "mainObject is set");
    for (const float* m : {gui_modelMat, gui_viewMat, light1Mat})
        for (int i = 0; i < 16; i++)
            check(m[i] == ((i == 0 || i == 5 || i == 10 || i == 15) ? 1.0f : 0.0f),
                  "a ball's entry " + std::to_string(i) + " is " + std::to_string(m[i]));
    check(labels() == std::vector<std::string>{"Detail 1:", "Detail 2:", "Detail 3:"},
          std::string("labels ") + shadow_detail_name(0) + "|" + shadow_detail_name(1) + "|" + shadow_detail_name(2));
    return differ;
}

}  // namespace

// Read in a process of its own, started afresh from this binary, so that no case run before this
// one (in whatever order) has touched the globals.
TEST(Settings, StartValuesAreThoseThePanelShowsFirst) {
    EXPECT_EXIT(exit(startValuesThatDiffer()), testing::ExitedWithCode(0), "");
}

TEST(Settings, NameTablesListTheChoicesInIndexOrder) {
    EXPECT_EQ(names(shadow_mode_names),
              (std::vector<std::string>{"None", "Decal", "Projected (no stencil)", "Projected (stencil)",
                                        "Shadow Volumes", "Shadow Maps", "Penumbra Limit Maps",
                                        "Fitted Shadow Maps", "Mesh Shadow Volumes", "Soft Shadow Maps (PCSS)",
                                        "Variance Shadow Maps", "Soft Shadow Volumes"}));
    EXPECT_EQ(names(shadowmap_res_names), (std::vector<std::string>{"High", "Med", "Low"}));
    EXPECT_EQ(names(model_mode_names), (std::vector<std::string>{"Sphere", "Teapot", "Torus", "Plane"}));
    EXPECT_EQ(names(model_anim_names), (std::vector<std::string>{"Off", "Fast", "Slow"}));
}

// Each global the panel shows is one row, and the rows place the controls as the panel shows
// them: column by column, each label once, each variable and each trace name once.
TEST(Settings, EveryPanelSettingIsOneRowInThePanelsOrder) {
    struct Want {
        int column;
        const char* label;
        const void* variable;
        const char* trace;
    };
    const std::vector<Want> want = {
        {1, "Shadows:", &shadow_mode, "shadow_mode"},       {1, "Detail 1:", &shadow_detail1, "shadow_detail1"},
        {1, "Detail 2:", &shadow_detail2, "shadow_detail2"}, {1, "Detail 3:", &shadow_detail3, "shadow_detail3"},
        {1, "Resolution:", &shadowmap_res, "shadowmap_res"}, {2, "Model:", gui_modelMat, "gui_modelMat"},
        {2, "Type:", &model_mode, "model_mode"},             {2, "Animate:", &model_anim, "model_anim"},
        {3, "View:", gui_viewMat, "gui_viewMat"},            {3, "Distance:", &cameraDist, "cameraDist"},
        {3, "Zoom:", &cameraZoom, "cameraZoom"},             {4, "Light:", light1Mat, "light1Mat"},
        {4, "Size:", &light_size, "light_size"},
    };
    const std::vector<settingRow>& rows = setting_rows();
    ASSERT_EQ(rows.size(), want.size());
    for (size_t i = 0; i < rows.size(); i++) {
        SCOPED_TRACE(want[i].label);
        EXPECT_EQ(rows[i].column, want[i].column);
        EXPECT_STREQ(rows[i].label, want[i].label);
        EXPECT_EQ(setting_bytes(rows[i]), want[i].variable);
        EXPECT_STREQ(rows[i].trace, want[i].trace);
    }
    // The camera's spinners keep to the limits the options refuse beyond (and the mouse keeps to).
    for (const settingRow& row : rows)
        if (row.number == &cameraDist || row.number == &cameraZoom) {
            EXPECT_EQ(row.lo, camera_range_lo) << row.label;
            EXPECT_EQ(row.hi, camera_range_hi) << row.label;
        }
    // The light's size: degrees from a direction (0) to 10, a wheel notch a quarter of one.
    for (const settingRow& row : rows)
        if (row.number == &light_size) {
            EXPECT_EQ(row.lo, 0.0);
            EXPECT_EQ(row.hi, 10.0);
            EXPECT_EQ(row.step, 0.25);
            EXPECT_STREQ(row.option, "--light-size");
        }
}

TEST(Settings, DetailLabelsAreRecordedAndReportedOnlyWhenTheTextDiffers) {
    // From labels none of the calls below gives, whatever ran before.
    set_shadow_detail_names("Detail 1:", "Detail 2:", "Detail 3:");
    shadow_detail_names_changed = countHook;
    struct Call {
        std::vector<std::string> given;
        bool reported;
    };
    const std::vector<Call> calls = {
        {{"Show shadow volumes", "Use Carmack depth-flip", "Skip back faces"}, true},
        {{"Show shadow volumes", "Use Carmack depth-flip", "Skip back faces"}, false},  // every frame
        {{"Show shadow map", "Show light-source view", "Show shadow-map coordinates"}, true},
        {{"Show shadow map", "Show light-source view", "Show shadow-map coordinates"}, false},
        {{"Show shadow centerline", "", ""}, true},  // empty labels are ordinary labels
        {{"Show shadow centerline", "", ""}, false},
        {{"", "", "Enable depth writes"}, true},  // one box keeps its text, two change
    };
    for (const Call& c : calls) {
        // Text, not pointers: every call passes fresh copies, overwritten after the call.
        std::vector<std::vector<char>> copies;
        for (auto& s : c.given) copies.emplace_back(s.begin(), s.end() + 1);
        int before = hookCalls;
        set_shadow_detail_names(copies[0].data(), copies[1].data(), copies[2].data());
        for (auto& copy : copies) std::memset(copy.data(), 'x', copy.size() - 1);
        EXPECT_EQ(hookCalls - before, c.reported ? 1 : 0) << c.given[0] << "|" << c.given[1] << "|" << c.given[2];
        EXPECT_EQ(labels(), c.given);
    }
    shadow_detail_names_changed = nullptr;
}

TEST(DisplayLoop, EmptyDrawingAreaDrawsNothingUntilItGrows) {
    scenetest::resetSettings();
    gltest::window(160, 120);
    scenetest::world();
    win_w = 160, win_h = 120;
    struct Case {
        int w, h;
    };
    for (Case c : {Case{160, 0}, Case{0, 120}, Case{0, 0}}) {
        glViewport(0, 120, c.w, c.h);
        view_w = c.w, view_h = c.h;
        glClearColor(1, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_FALSE(display_frame()) << c.w << "x" << c.h;
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
        EXPECT_RGB_NEAR(gltest::pixel(2, 2), 255, 0, 255, 0);
        EXPECT_RGB_NEAR(gltest::pixel(80, 60), 255, 0, 255, 0);
    }
    // Given its area back, the frame is drawn over it again, from finite matrices.
    glViewport(0, 0, 160, 120);
    view_w = 160, view_h = 120;
    EXPECT_TRUE(display_frame());
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
    EXPECT_FALSE(gltest::pixel(80, 60) == (std::array<int, 4>{255, 0, 255, 255}));
    for (int i = 0; i < 16; i++) {
        EXPECT_TRUE(std::isfinite(mainObject->projMat[i])) << i;
        EXPECT_TRUE(std::isfinite(mainObject->viewMat[i])) << i;
    }
}

TEST(Checkpoints, PendingErrorEndsTheProgramAtTheCheckpointThatFindsIt) {
    gltest::window(32, 32);
    Check("Nothing pending");  // returns quietly
    struct Case {
        const char* where;
        GLenum error;
        const char* text;
    };
    const Case cases[] = {
        {"Before glViewport", GL_INVALID_ENUM, "invalid enumerant"},
        {"After glViewport", GL_INVALID_VALUE, "invalid value"},
        {"Done drawing", GL_INVALID_OPERATION, "invalid operation"},
    };
    for (const Case& c : cases) {
        std::string line = std::string("^FATALITY: OpenGL Error in ") + c.where + ": " + c.text + "\n$";
        EXPECT_DEATH(
            {
                if (c.error == GL_INVALID_ENUM) glEnable(0x7fff);
                if (c.error == GL_INVALID_VALUE) glViewport(0, 0, -1, -1);
                if (c.error == GL_INVALID_OPERATION) glEnd();
                Check(c.where);
            },
            line);
    }
    EXPECT_DEATH(Exit("somewhere", "something"), "^FATALITY: OpenGL Error in somewhere: something\n$");
}

TEST(Checkpoints, ErrorLeftBeforeTheFrameIsFoundOnEnteringTheDisplay) {
    scenetest::resetSettings();
    gltest::window(64, 48);
    scenetest::world();
    win_w = view_w = 64;
    win_h = view_h = 48;
    display_frame();  // the registry exists before the error is made
    EXPECT_DEATH(
        {
            glEnable(0x7fff);
            display_frame();
        },
        "^FATALITY: OpenGL Error in Entering display routine: invalid enumerant\n$");
}
