// The reference under matrices and light directions far beyond any camera's or light's: the rays
// it cannot cast are not cast, their pixels are not counted, and nothing aborts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "reference/capture.h"
#include "reference/reference.h"
#include "tests/scene_fixture.h"

using vorn::Vector3dT;
using namespace scenetest;

namespace {

const int W = 120, H = 80;

class ReferenceRays : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
    }
    void TearDown() override { resetSettings(); }
};

// The view ball tilted by `degrees` about the world's x axis: far enough, the sky shows above the
// ground.
void tiltView(double degrees) {
    const double a = degrees * M_PI / 180.0;
    for (int i = 0; i < 16; i++) gui_viewMat[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    gui_viewMat[5] = float(std::cos(a));
    gui_viewMat[6] = float(-std::sin(a));
    gui_viewMat[9] = float(std::sin(a));
    gui_viewMat[10] = float(std::cos(a));
}

vorn::mat4 scaled(float s) {
    vorn::mat4 m = vorn::mat4::identity();
    for (int i = 0; i < 3; i++) m(i, i) = s;
    return m;
}

vorn::mat4 filled(float v) {
    vorn::mat4 m;
    for (int i = 0; i < 16; i++) m[i] = v;
    return m;
}

// Where only the shadow rays are out of reach, the eye rays still find the background; where the
// eye rays are, no pixel is anything but not counted.
TEST_F(ReferenceRays, RaysOutOfReachLeaveTheirPixelsUncounted) {
    static noShadows none;
    tiltView(75);
    drawFrame(none, W, H);
    const std::vector<float> depth = read_depth(W, H);
    const capturedTriangles tris = capture_triangles(world());
    const vorn::mat4 clip = world().projMat * world().viewMat;
    const vorn::Vector3dT<float> L = world().lightDir;
    referenceFrame usual;
    cast_reference(clip, L, tris, W, H, depth, usual);
    size_t background = 0, counted = 0;
    for (truthState s : usual.state) {
        background += s == truthState::background;
        counted += s == truthState::lit || s == truthState::shadowed;
    }
    ASSERT_GT(background, 0u);
    ASSERT_GT(counted, 0u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        vorn::mat4 clipFmWorld;
        vorn::Vector3dT<float> light;
        bool eyeInReach;
    } cases[] = {
        {"a light direction of length 1e19", clip, {0.0f, 0.0f, 1e19f}, true},
        {"a light direction of 3e38 each", clip, {3e38f, 3e38f, 3e38f}, true},
        {"a light direction that is not a number", clip, {nan, 0.0f, 1.0f}, true},
        {"eyes 1e20 away (the world shrunk by 1e-20)", clip * scaled(1e-20f), L, false},
        {"a view of sixteen 3e38 (infinite products)", world().projMat * filled(3e38f), L, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        referenceFrame f;
        cast_reference(k.clipFmWorld, k.light, tris, W, H, depth, f);
        ASSERT_EQ(f.state.size(), usual.state.size());
        size_t wrong = 0;
        for (size_t i = 0; i < f.state.size(); i++) {
            const bool background = k.eyeInReach && usual.state[i] == truthState::background;
            wrong += f.state[i] != (background ? truthState::background : truthState::uncounted);
        }
        EXPECT_EQ(wrong, 0u) << "pixels neither not counted nor the usual background";
    }
}

}  // namespace
