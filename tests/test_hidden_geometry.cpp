// The hidden geometry drawn over a view through draw_view, as both programs draw it: the box
// fitted to the objects where its corners project, and the silhouettes the volumes are swept
// from where the shape's outline seen from the light lies, each worked out from the placed
// geometry, not from the code that draws them.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "demo/frame_view.h"
#include "shadows/techniques.h"
#include "tests/scene_fixture.h"

typedef vorn::Vector3dT<double> vec3d;
using namespace scenetest;

namespace {

const int W = 400, H = 300;
const std::array<int, 3> kCyan = {0, 255, 255}, kMagenta = {255, 0, 255};

class HiddenGeometry : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        saved = world().objects;
        openWindow(W, H);
        win_w = view_w = W;
        win_h = view_h = H;
    }
    void TearDown() override {
        world().objects = saved;
        resetSettings();
    }
    // The view of the technique shown with the geometry asked for drawn over it.
    drawnView drawn(const hiddenGeometry& asked) {
        frameView view;
        view.hidden = asked;
        drawnView out;
        EXPECT_TRUE(draw_view(view, out));
        return out;
    }

    std::vector<drawObject> saved;
};

// Whether a pixel of the colour lies within `reach` pixels of window point p.
bool colourNear(const vec3d& p, const std::array<int, 3>& colour, int reach = 1) {
    const int x0 = int(std::floor(p.x)), y0 = int(std::floor(p.y));
    for (int y = y0 - reach; y <= y0 + reach; y++)
        for (int x = x0 - reach; x <= x0 + reach; x++) {
            if (x < 0 || y < 0 || x >= W || y >= H) continue;
            const std::array<int, 4> px = gltest::pixel(x, y);
            if (std::abs(px[0] - colour[0]) <= 2 && std::abs(px[1] - colour[1]) <= 2 && std::abs(px[2] - colour[2]) <= 2)
                return true;
        }
    return false;
}

// One ball, moving sideways, under a light straight above: the box fitted to it spans the ball's
// square across the light, widened by two texels of the 512 map either side, and reaches from
// the ball's top down to the ground. Its twelve edges are drawn cyan where the corners of the
// ball as the frame drew it project, before the frame's animation step moved it, and not a few
// pixels off them, under a view turned from above.
TEST_F(HiddenGeometry, FittedBoxEdgesLieWhereTheBoxCornersProject) {
    shadow_mode = find_shadow_technique("Fitted Shadow Maps");
    ASSERT_GE(shadow_mode, 0);
    // Turned from straight above about x, so that the box's sides are seen slanted.
    gui_viewMat[5] = gui_viewMat[10] = float(std::cos(0.8));
    gui_viewMat[6] = float(std::sin(0.8));
    gui_viewMat[9] = -gui_viewMat[6];
    cameraZoom = 1.5f;  // the box fills the window
    model_anim = 1;
    drawn({});  // starts the animation clock
    const double size = 0.2;
    const vec3d centre(0.3, 0.6, 0.8);
    world().objects = {placedObject(size, centre)};
    world().objects[0].vel = vec3d(1.5, 0.0, 0.0);
    now += 0.1;
    const drawnView out = drawn({true, false});
    EXPECT_EQ(out.hidden, "boxes: fixed orange, fitted cyan");
    ASSERT_GT(world().objects[0].pos.x - centre.x, 0.1) << "the frame's step did not move the ball";

    const double across = size + 4.0 * size / 512.0;
    struct segment {
        vec3d a, b;
    };
    std::vector<segment> edges;
    for (int k = 0; k < 8; k++)
        for (int bit = 1; bit < 8; bit <<= 1) {
            if (k & bit) continue;
            auto corner = [&](int i) {
                return toPixel(world(), vec3d(centre.x + (i & 1 ? across : -across), centre.y + (i & 2 ? across : -across),
                                              i & 4 ? 0.0 : centre.z + size));
            };
            edges.push_back({corner(k), corner(k | bit)});
        }
    // How far window point p lies from the nearest projected edge, in pixels.
    auto nearestEdge = [&](const vec3d& p) {
        double nearest = HUGE_VAL;
        for (const segment& e : edges) {
            const vec3d d = e.b - e.a;
            const double t = std::clamp(((p.x - e.a.x) * d.x + (p.y - e.a.y) * d.y) / (d.x * d.x + d.y * d.y), 0.0, 1.0);
            nearest = std::min(nearest, std::hypot(p.x - e.a.x - t * d.x, p.y - e.a.y - t * d.y));
        }
        return nearest;
    };
    int offChecked = 0;
    for (const segment& e : edges) {
        const double length = std::hypot(e.b.x - e.a.x, e.b.y - e.a.y);
        ASSERT_GT(length, 20.0) << "an edge seen end on";
        const vec3d across(-(e.b.y - e.a.y) / length * 5.0, (e.b.x - e.a.x) / length * 5.0, 0.0);
        for (double t : {0.3, 0.5, 0.7}) {
            const vec3d on = e.a + (e.b - e.a) * t;
            EXPECT_TRUE(colourNear(on, kCyan)) << "no edge at " << on.x << ", " << on.y;
            for (const vec3d& off : {on + across, on - across}) {
                if (nearestEdge(off) < 4.0) continue;  // another edge passes there
                offChecked++;
                EXPECT_FALSE(colourNear(off, kCyan)) << "an edge at " << off.x << ", " << off.y;
            }
        }
    }
    EXPECT_GT(offChecked, 36) << "too few points beside the edges were clear of the others";
}

// One shape under a light straight above: its silhouette, drawn magenta, lies on its outline seen
// from the light, within the 16-sided circle's step inside the true one: the circle of radius
// size about the centre for the techniques that sweep circles, the plane's square border for the
// mesh volumes' own edges. Nothing is drawn well inside or outside the outline; a technique that
// sweeps none draws none and the readout says so.
TEST_F(HiddenGeometry, SilhouettesLieOnTheOutlineSeenFromTheLight) {
    struct Case {
        const char* technique;
        const char* type;
        bool circleSwitch;  // the third detail switch
        bool square;        // the outline is the plane's square, not the circle
        bool drawn;
    } cases[] = {
        {"Shadow Volumes", "Sphere", false, false, true},
        {"Shadow Volumes", "Plane", false, false, true},
        {"Mesh Shadow Volumes", "Sphere", true, false, true},
        {"Mesh Shadow Volumes", "Plane", false, true, true},
        {"Fitted Shadow Maps", "Sphere", false, false, false},
    };
    const double size = 0.2;
    const vec3d centre(0.45, 0.55, 0.9);
    cameraZoom = 2.5f;  // the ball some 70 pixels across, the circle's step inside it under 2
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.technique) + ", " + c.type);
        shadow_mode = find_shadow_technique(c.technique);
        ASSERT_GE(shadow_mode, 0);
        model_mode = typeNamed(c.type);
        shadow_detail3 = c.circleSwitch;
        world().objects = {placedObject(size, centre)};
        const drawnView out = drawn({false, true});
        EXPECT_EQ(out.hidden, c.drawn ? "silhouettes magenta" : "no silhouettes under this technique");
        for (int step = 0; step < 24; step++) {
            const double phi = (step + 0.5) * M_PI / 12.0;
            vec3d d(std::cos(phi), std::sin(phi), 0.0);
            if (c.square) d = d / std::max(std::fabs(d.x), std::fabs(d.y));
            auto at = [&](double scale) { return toPixel(world(), centre + d * (size * scale)); };
            bool onOutline = false;
            for (double scale = 0.97; scale <= 1.015; scale += 0.01) onOutline = onOutline || colourNear(at(scale), kMagenta);
            EXPECT_EQ(onOutline, c.drawn) << "at " << phi;
            EXPECT_FALSE(colourNear(at(0.7), kMagenta)) << "inside, at " << phi;
            EXPECT_FALSE(colourNear(at(1.3), kMagenta)) << "outside, at " << phi;
        }
    }
}

}  // namespace
