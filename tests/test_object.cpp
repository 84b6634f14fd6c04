// Scene objects: the seeded generation, the ballistic animation and the shapes the "Type:" list
// draws.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "math/random.h"
#include "scene/object.h"
#include "tests/scene_fixture.h"

using vorn::Vector3dT;
typedef Vector3dT<double> vec3d;

namespace {

// Random48 that counts the raw draws, one per nextFloat.
class CountingRandom : public vorn::Random48 {
public:
    explicit CountingRandom(int seed) : vorn::Random48(seed) {}
    int next(int bits) override {
        ++draws;
        return vorn::Random48::next(bits);
    }
    int draws = 0;
};

void expectRotation(const vorn::Axes3d& a) {
    EXPECT_NEAR(a.x.mag(), 1.0, 1e-12);
    EXPECT_NEAR(a.y.mag(), 1.0, 1e-12);
    EXPECT_NEAR(a.z.mag(), 1.0, 1e-12);
    EXPECT_NEAR(dot(a.x, a.y), 0.0, 1e-12);
    EXPECT_NEAR(dot(a.y, a.z), 0.0, 1e-12);
    EXPECT_NEAR(dot(a.z, a.x), 0.0, 1e-12);
    vec3d c = cross(a.x, a.y);  // right-handed
    EXPECT_VEC_NEAR(c, a.z.x, a.z.y, a.z.z, 1e-12);
}

}  // namespace

// --- Generation -----------------------------------------------------------------------------

TEST(ObjectGeneration, FirstTwoSeededObjectsAreTheKnownOnes) {
    struct Known {
        double size;
        vec3d pos, vel;
        int attempts;
        bool colourKnown;
        vec3d color, spin;
    };
    const Known known[] = {
        {0.1730878, vec3d(0.1004732, 0.4100808, 1.5805276), vec3d(-0.0302589, -0.2409576, 0.9700638), 6, true,
         vec3d(0.3475180, 0.1593395, 0.2940570), vec3d(0.3690025, 0.5064836, 0.8644630)},
        {0.1583354, vec3d(0.6598927, 0.0422983, 1.3150822), vec3d(0.8330143, -0.3877313, 0.3946538), 1, false,
         vec3d(0, 0, 0), vec3d(0, 0, 0)},
    };
    CountingRandom rng(1);
    for (const Known& k : known) {
        SCOPED_TRACE(&k - known);
        int before = rng.draws;
        drawObject o(rng);
        int draws = rng.draws - before;
        EXPECT_EQ((draws - 13) % 3, 0) << draws << " draws";
        EXPECT_EQ((draws - 13) / 3, k.attempts) << "attempt that accepted the direction";
        EXPECT_NEAR(o.size, k.size, 5e-8);
        EXPECT_VEC_NEAR(o.pos, k.pos.x, k.pos.y, k.pos.z, 5e-8);
        EXPECT_VEC_NEAR(o.vel, k.vel.x, k.vel.y, k.vel.z, 5e-8);
        EXPECT_NEAR(o.vel.mag(), 1.0, 1e-12);
        if (k.colourKnown) {
            EXPECT_VEC_NEAR(o.color, k.color.x, k.color.y, k.color.z, 5e-8);
            EXPECT_VEC_NEAR(o.spin, k.spin.x, k.spin.y, k.spin.z, 5e-8);
        }
        expectRotation(o.orient);
    }
}

TEST(ObjectGeneration, WorldBuildsTwentyObjectsFromOneSeededSequence) {
    drawWorld& world = scenetest::world();
    world.initObjects();
    ASSERT_EQ(world.objects.size(), 20u);

    CountingRandom rng(1);
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        int before = rng.draws;
        drawObject o(rng);
        int draws = rng.draws - before;
        EXPECT_GE(draws, 16);
        EXPECT_EQ((draws - 13) % 3, 0) << draws << " draws";

        const drawObject& w = world.objects[i];
        EXPECT_EQ(w.size, o.size);
        EXPECT_EQ(w.pos.x, o.pos.x);
        EXPECT_EQ(w.pos.y, o.pos.y);
        EXPECT_EQ(w.pos.z, o.pos.z);
        EXPECT_EQ(w.vel.z, o.vel.z);
        EXPECT_EQ(w.color.x, o.color.x);
        EXPECT_EQ(w.spin.z, o.spin.z);
        EXPECT_EQ(w.orient.x.x, o.orient.x.x);

        // Ranges the scene relies on.
        EXPECT_GE(w.size, 0.1);
        EXPECT_LT(w.size, 0.2);
        EXPECT_GE(w.pos.x, 0.0);
        EXPECT_LT(w.pos.x, 1.0);
        EXPECT_GE(w.pos.z, 1.0 + w.size);
        EXPECT_LT(w.pos.z, 2.0 + w.size);
        expectRotation(w.orient);
    }

    // A second build starts the sequence afresh.
    double firstSize = world.objects[0].size;
    world.objects[0].size = 0;
    world.initObjects();
    EXPECT_EQ(world.objects.size(), 20u);
    EXPECT_EQ(world.objects[0].size, firstSize);
}

// --- Animation ------------------------------------------------------------------------------

namespace {

drawObject makeObject(double size, vec3d pos, vec3d vel, vec3d spin) {
    vorn::Random48 rng(1);
    drawObject o(rng);
    o.size = size;
    o.pos = pos;
    o.vel = vel;
    o.spin = spin;
    o.orient = vorn::Axes3d();
    return o;
}

}  // namespace

TEST(ObjectAnimation, GravityMotionAndBounce) {
    struct Case {
        const char* what;
        double ground, size;
        vec3d pos, vel, spin;
        double dt;
        vec3d wantPos, wantVel, wantSpin;
    };
    const double g = 9.8;
    const Case cases[] = {
        // Free flight: gravity first, then the move with the new velocity.
        {"free flight", 0.0, 0.15, vec3d(0.3, 0.4, 1.5), vec3d(0.5, -0.25, 0.125), vec3d(0.3, 0.5, 0.7), 0.05,
         vec3d(0.3 + 0.05 * 0.5, 0.4 - 0.05 * 0.25, 1.5 + 0.05 * (0.125 - g * 0.05)),
         vec3d(0.5, -0.25, 0.125 - g * 0.05), vec3d(0.3, 0.5, 0.7)},
        // Falling below ground + size: back on that height, 0.93 then 0.98 of the speed,
        // spin.y flipped and all spin at 0.4.
        {"bounce", 0.0, 0.15, vec3d(0.3, 0.4, 0.16), vec3d(0.5, 0.25, -1.0), vec3d(0.3, 0.5, 0.7), 0.02,
         vec3d(0.3 + 0.02 * 0.5, 0.4 + 0.02 * 0.25, 0.15),
         vec3d(0.5 * 0.98, 0.25 * 0.98, (1.0 + g * 0.02) * 0.93 * 0.98), vec3d(0.12, -0.2, 0.28)},
        // Moving up through the same height is left alone.
        {"rising", 0.0, 0.15, vec3d(0.3, 0.4, 0.10), vec3d(0.0, 0.0, 2.0), vec3d(0.3, 0.5, 0.7), 0.02,
         vec3d(0.3, 0.4, 0.10 + 0.02 * (2.0 - g * 0.02)), vec3d(0.0, 0.0, 2.0 - g * 0.02), vec3d(0.3, 0.5, 0.7)},
        // The bounce height follows the world's ground.
        {"raised ground", 0.5, 0.1, vec3d(0.0, 0.0, 0.61), vec3d(0.0, 0.0, -1.0), vec3d(0.0, 0.0, 0.0), 0.02,
         vec3d(0.0, 0.0, 0.6), vec3d(0.0, 0.0, (1.0 + g * 0.02) * 0.93 * 0.98), vec3d(0.0, 0.0, 0.0)},
        // No walls: far outside the ground square the object keeps flying.
        {"no walls", 0.0, 0.15, vec3d(25.0, -30.0, 1.0), vec3d(3.0, -2.0, 0.0), vec3d(0.0, 0.0, 0.0), 0.1,
         vec3d(25.3, -30.2, 1.0 - 0.1 * g * 0.1), vec3d(3.0, -2.0, -g * 0.1), vec3d(0.0, 0.0, 0.0)},
    };
    drawWorld world = scenetest::world();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.ground = c.ground;
        drawObject o = makeObject(c.size, c.pos, c.vel, c.spin);
        o.animate(world, c.dt);
        EXPECT_VEC_NEAR(o.pos, c.wantPos.x, c.wantPos.y, c.wantPos.z, 1e-12);
        EXPECT_VEC_NEAR(o.vel, c.wantVel.x, c.wantVel.y, c.wantVel.z, 1e-12);
        EXPECT_VEC_NEAR(o.spin, c.wantSpin.x, c.wantSpin.y, c.wantSpin.z, 1e-12);
        EXPECT_EQ(o.size, c.size);
    }
}

TEST(ObjectAnimation, SpinTiltsAxesTowardZ) {
    struct Case {
        vec3d spin;
        vec3d x, y, z;  // before normalising
    };
    const double s = 0.4 * 0.1;
    const Case cases[] = {
        {vec3d(0.4, 0, 0), vec3d(1, 0, s), vec3d(0, 1, 0), vec3d(-s, 0, 1)},   // x toward z
        {vec3d(0, 0.4, 0), vec3d(1, 0, 0), vec3d(0, 1, s), vec3d(0, -s, 1)},   // y toward z
        {vec3d(0, -0.4, 0), vec3d(1, 0, 0), vec3d(0, 1, -s), vec3d(0, s, 1)},  // the other way
        {vec3d(0, 0, 0.4), vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1)},    // spin.z only decays
    };
    drawWorld world = scenetest::world();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spin.x << "," << c.spin.y << "," << c.spin.z);
        drawObject o = makeObject(0.15, vec3d(0, 0, 5), vec3d(0, 0, 0), c.spin);
        o.animate(world, 0.1);
        vec3d x = c.x / c.x.mag(), y = c.y / c.y.mag(), z = c.z / c.z.mag();
        EXPECT_VEC_NEAR(o.orient.x, x.x, x.y, x.z, 1e-12);
        EXPECT_VEC_NEAR(o.orient.y, y.x, y.y, y.z, 1e-12);
        EXPECT_VEC_NEAR(o.orient.z, z.x, z.y, z.z, 1e-12);
    }
}

TEST(ObjectAnimation, RepeatedBouncesShrinkSpinAndAlternateItsTilt) {
    drawWorld world = scenetest::world();
    drawObject o = makeObject(0.15, vec3d(0.5, 0.5, 0.4), vec3d(0, 0, 0), vec3d(0.5, 0.5, 0.5));
    int bounces = 0;
    for (int step = 0; step < 2000 && bounces < 4; step++) {
        double before = o.spin.z;
        o.animate(world, 0.01);
        EXPECT_GE(o.pos.z, world.ground + o.size - 1e-12) << "never left below the ground";
        if (o.spin.z != before) {
            bounces++;
            double k = std::pow(0.4, bounces);
            EXPECT_NEAR(o.spin.x, 0.5 * k, 1e-15) << "bounce " << bounces;
            EXPECT_NEAR(o.spin.y, 0.5 * k * (bounces % 2 ? -1 : 1), 1e-15) << "bounce " << bounces;
            EXPECT_NEAR(o.spin.z, 0.5 * k, 1e-15) << "bounce " << bounces;
        }
    }
    EXPECT_EQ(bounces, 4);
}

// --- Shapes ---------------------------------------------------------------------------------

namespace {

const int W = 900, H = 600;
const double groundGrey = 255 * 0.6 * (0.1 + 0.8);

// Direction from the eye to a world point, for the untouched view.
vec3d viewRay(const drawWorld& world, const vec3d& p) {
    vec3d eye(0.5, 0.5, 0.7 + world.projMat(3, 3));
    vec3d d = p - eye;
    return d / d.mag();
}

// World direction of an object's local axis: the rotation's rows are the object's axes.
vec3d localToWorld(const drawObject& o, const vec3d& v) {
    return vec3d(dot(o.orient.x, v), dot(o.orient.y, v), dot(o.orient.z, v));
}

bool isGround(const std::array<int, 4>& px) {
    return std::abs(px[0] - groundGrey) <= 2 && std::abs(px[1] - groundGrey) <= 2 &&
           std::abs(px[2] - groundGrey) <= 2;
}

std::vector<bool> objectMask() {
    std::string rgb = gltest::pixelsRGB(W, H);
    std::vector<bool> mask(size_t(W) * H);
    for (size_t i = 0; i < mask.size(); i++) {
        bool ground = true;
        for (int c = 0; c < 3; c++) ground = ground && std::abs((unsigned char)rgb[3 * i + c] - groundGrey) <= 2;
        mask[i] = !ground;
    }
    return mask;
}

class Shapes : public GLTest {
protected:
    void SetUp() override {
        scenetest::resetSettings();
        scenetest::world().initObjects();
        scenetest::spreadObjects(scenetest::world());
    }
    void draw(int type) {
        model_mode = type;
        scenetest::drawFrame(none, W, H);
    }
    noShadows none;
};

}  // namespace

TEST_F(Shapes, TypeListChoosesTheShapeOfEveryObject) {
    const drawWorld& world = scenetest::world();
    const vec3d up(0, 0, 1);
    std::vector<std::vector<bool>> masks;
    for (int type = 0; type < 4; type++) {
        SCOPED_TRACE(model_mode_names[type]);
        draw(type);
        masks.push_back(objectMask());
        int checked = 0;
        for (int i = 0; i < int(world.objects.size()); i++) {
            const drawObject& o = world.objects[i];
            vec3d c = scenetest::objectCentre(world, o);
            vec3d ray = viewRay(world, c);
            auto px = scenetest::pixelAt(world, c);
            if (type == 0) {
                // A sphere covers its centre with a surface facing the eye, nearly straight up.
                if (!scenetest::clearOfObjects(world, c, i, true)) continue;
                for (int ch = 0; ch < 3; ch++) {
                    EXPECT_LE(px[ch], scenetest::litValue(o.color[ch], up, up) + 2) << "object " << i;
                    EXPECT_GE(px[ch], 255 * o.color[ch] * (0.1 + 0.8 * 0.75) - 2) << "object " << i;
                }
                checked++;
            } else if (type == 1) {
                // The teapot's body holds its origin.
                if (!scenetest::clearOfObjects(world, c, i, true)) continue;
                EXPECT_FALSE(isGround(px)) << "object " << i;
                checked++;
            } else if (type == 2) {
                // Looking down the axis the torus shows the ground through its hole.
                vec3d axis = localToWorld(o, up);
                if (std::fabs(dot(axis, ray)) < 0.8 || !scenetest::clearOfObjects(world, c, i)) continue;
                SCOPED_TRACE(testing::Message() << "object " << i);
                EXPECT_RGB_NEAR(px, groundGrey, groundGrey, groundGrey, 2);
                checked++;
            } else {
                // The square is flat: its centre shows the colour lit through its one normal.
                vec3d n = localToWorld(o, up);
                if (std::fabs(dot(n, ray)) < 0.3 || !scenetest::clearOfObjects(world, c, i, true)) continue;
                SCOPED_TRACE(testing::Message() << "object " << i);
                EXPECT_RGB_NEAR(px, scenetest::litValue(o.color.x, n, up), scenetest::litValue(o.color.y, n, up),
                                scenetest::litValue(o.color.z, n, up), 2);
                checked++;
            }
        }
        EXPECT_GE(checked, type == 2 ? 8 : 16) << "too few objects in the clear to check";
    }
    for (int a = 0; a < 4; a++)
        for (int b = a + 1; b < 4; b++) {
            size_t differ = 0;
            for (size_t i = 0; i < masks[a].size(); i++) differ += masks[a][i] != masks[b][i];
            EXPECT_GT(differ, 1000u) << model_mode_names[a] << " and " << model_mode_names[b] << " cover the same pixels";
        }
}

TEST_F(Shapes, TypeOutsideTheListDrawsNoObjects) {
    for (int type : {4, -1, 1000}) {
        SCOPED_TRACE(type);
        draw(type);
        std::vector<bool> mask = objectMask();
        EXPECT_EQ(std::count(mask.begin(), mask.end(), true), 0) << "pixels other than the lit ground";
    }
    // The same check finds the objects once the type is back in the list.
    draw(0);
    std::vector<bool> mask = objectMask();
    EXPECT_GT(std::count(mask.begin(), mask.end(), true), 10000);
}
