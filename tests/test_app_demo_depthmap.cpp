// The 'm' key: the light's depth map as a grey square in the drawing area's lower left corner,
// read back from the real program's window and compared with the depths the scene's geometry
// gives (the same seeded objects, the same light box).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "demo/settings.h"
#include "scene/world.h"
#include "shadows/shadows.h"
#include "shadows/techniques.h"
#include "tests/demo_runner.h"
#include "tests/gl_fixture.h"

namespace {

using namespace demotest;

bool white(const std::array<int, 3>& p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// What the last readout line names: the technique, and any remark after it.
std::string lastReadout(const std::vector<std::string>& ls) {
    for (auto it = ls.rbegin(); it != ls.rend(); ++it) {
        char what[64] = "";
        double t, ms, fps;
        if (sscanf(it->c_str(), "readout %lf %lf %lf %63[^\n]", &t, &ms, &fps, what) == 4) return what;
    }
    return "";
}

Image settled(Demo& demo) {
    EXPECT_TRUE(demo.waitFramesOrRest(3));
    demo.waitPanelIdle();
    return screenshot(demo.window());
}

}  // namespace

TEST(DemoDepthMap, MKeyShowsTheLightsDepthsGreyInTheLowerLeftCorner) {
    // The scene as the demo starts it, and the light box of the maps for the overhead light.
    drawWorld world;
    const shadowMapParameters params(vorn::Vector3dT<float>(0, 0, 1), vorn::Vector3dT<float>(1.5f, 1.5f, 3.0f), 0.0);
    auto mapCoords = [&](double x, double y, double z) {
        vorn::Vector4dT<float> p = params.texFmWorld * vorn::Vector4dT<float>(float(x), float(y), float(z), 1.0f);
        return std::array<double, 3>{p.x, p.y, p.z};
    };

    char dir[] = "/tmp/depthmapXXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    Demo demo({"LIGHTING_DEMO_TRACE=1"}, true, dir);
    std::string win = demo.window();
    ASSERT_TRUE(demo.waitPlaced("15"));
    int saved = 0;
    struct Case {
        int winH, size;  // window height; the square's side: 256, or a third of the area's height
    };
    for (Case c : {Case{750, 200}, Case{1000, 256}}) {
        SCOPED_TRACE("window height " + std::to_string(c.winH));
        gltest::commandOutput("xdotool windowsize " + win + " 900 " + std::to_string(c.winH));
        ASSERT_TRUE(demo.waitCount("reshape win=900x" + std::to_string(c.winH), 1));
        const int viewH = c.winH - kPanelHeight, S = c.size;

        demo.key("5");  // "Shadow Maps"
        ASSERT_TRUE(demo.waitSettings([](auto& s) { return s["shadow_mode"] == "5"; }));
        const Image plain = settled(demo);
        demo.key("m");
        const Image shown = settled(demo);
        ASSERT_EQ(shown.h, c.winH);

        // The square is exactly S x S in the corner: white (nothing drawn: depth 1) to its own
        // corners, the scene just beyond them; the scene elsewhere is as without it.
        EXPECT_TRUE(white(shown.at(0, viewH - 1)));
        EXPECT_TRUE(white(shown.at(S - 1, viewH - S)));
        EXPECT_FALSE(white(shown.at(S, viewH - S)));
        EXPECT_FALSE(white(shown.at(S - 1, viewH - S - 1)));
        const Image shownArea = drawingArea(shown, 900, viewH), plainArea = drawingArea(plain, 900, viewH);
        const Rect square = {0, viewH - S, S, viewH};
        EXPECT_EQ(differing(shownArea, plainArea, square, false), 0) << "changed the scene outside the square";
        EXPECT_GT(differing(shownArea, plainArea, square, true), S * S / 2);

        // Grey throughout; over the centre of each object that no other covers there, as dark as
        // the depth of its top (black near the light, white far): the facetted sphere's top lies
        // between its radius and nine tenths of it above its centre.
        for (int y = viewH - S; y < viewH; y += 7)
            for (int x = 0; x < S; x += 7) {
                auto p = shown.at(x, y);
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]) << "not grey at " << x << "," << y;
            }
        int checked = 0;
        for (size_t i = 0; i < world.objects.size(); i++) {
            const drawObject& o = world.objects[i];
            bool alone = true;
            for (size_t j = 0; j < world.objects.size(); j++) {
                const drawObject& q = world.objects[j];
                if (j != i && std::hypot(q.pos.x - o.pos.x, q.pos.y - o.pos.y) < q.size + 0.03) alone = false;
            }
            if (!alone) continue;
            auto top = mapCoords(o.pos.x, o.pos.y, o.pos.z + o.size);
            auto low = mapCoords(o.pos.x, o.pos.y, o.pos.z + 0.9 * o.size);
            int px = int(top[0] * S), py = viewH - 1 - int(top[1] * S);
            int grey = shown.at(px, py)[0];
            EXPECT_GE(grey, 255.0 * top[2] - 3) << "object " << i;
            EXPECT_LE(grey, 255.0 * low[2] + 3) << "object " << i;
            EXPECT_LT(grey, 200) << "object " << i << " not darker than the ground";
            checked++;
        }
        EXPECT_GE(checked, 3);

        // 'p' saves the picture as shown, the square in it.
        std::string name = std::string(dir) + "/lighting-demo-" + std::to_string(++saved) + ".png";
        demo.key("p");
        ASSERT_TRUE(demo.waitFor([&](auto& ls) {
            return std::find(ls.begin(), ls.end(), "Wrote lighting-demo-" + std::to_string(saved) + ".png (900 x " +
                                                       std::to_string(viewH) + ")") != ls.end();
        }));
        Image file = readImage(name);
        ASSERT_EQ(file.h, viewH);
        EXPECT_EQ(differing(file, shownArea), 0);

        demo.key("m");
        settled(demo);
    }
    for (int n = 1; n <= saved; n++) unlink((std::string(dir) + "/lighting-demo-" + std::to_string(n) + ".png").c_str());
    rmdir(dir);
}

TEST(DemoDepthMap, OtherTechniquesDrawNothingMoreForM) {
    Demo demo;
    demo.window();
    ASSERT_TRUE(demo.waitPlaced("15"));
    for (int technique : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE("technique " + std::to_string(technique));
        demo.key(std::to_string(technique));
        ASSERT_TRUE(demo.waitSettings([&](auto& s) { return s["shadow_mode"] == std::to_string(technique); }));
        const Image plain = settled(demo);
        demo.key("m");
        const Image withM = settled(demo);
        EXPECT_EQ(differing(drawingArea(withM, 900, 600), drawingArea(plain, 900, 600)), 0);
        // The readout says why nothing shows.
        const std::string name = shadow_techniques[technique].name;
        EXPECT_TRUE(demo.waitFor([&](auto& ls) { return !ls.empty() && lastReadout(ls) == name + ": no map"; }, 5))
            << lastReadout(demo.output());
        demo.key("m");
        settled(demo);
        EXPECT_TRUE(demo.waitFor([&](auto& ls) { return lastReadout(ls) == name; }, 5)) << lastReadout(demo.output());
    }
    // Under a technique with a map, no remark.
    demo.key("5");
    demo.key("m");
    settled(demo);
    EXPECT_TRUE(demo.waitFor([&](auto& ls) { return lastReadout(ls) == "Shadow Maps"; }, 5)) << lastReadout(demo.output());
}
