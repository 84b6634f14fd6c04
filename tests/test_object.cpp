// Scene objects: the seeded generation, the ballistic animation and the shapes the "Type:" list
// draws.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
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

namespace {

// The scene's sequence drawn from the C library's 48-bit generator, set to the same multiplier
// and addend and to seed 1's start state 0x5DEECE66C: each value the new state's top 24 bits
// over 2^24. An implementation of the sequence that shares nothing with vorn's.
class LibcSceneStream {
public:
    LibcSceneStream() {
        unsigned short param[7] = {0, 0, 0, 0xE66D, 0xDEEC, 0x0005, 0x000B};
        lcong48(param);
        const uint64_t start = 0x5DEECE66Cull;
        for (int i = 0; i < 3; i++) xsubi[i] = (unsigned short)((start >> (16 * i)) & 0xFFFF);
    }
    double f() {
        draws++;
        return double(float(uint32_t(jrand48(xsubi)) >> 8) / 16777216.0f);
    }
    int draws = 0;

private:
    unsigned short xsubi[3];
};

// What an object made from the stream holds, by the generation recipe: size, position,
// direction of flight (and the attempt that accepted it), colour and spin; the orientation's
// three tilt and twist draws are taken but not followed.
struct Expected {
    double size;
    vec3d pos, vel, color, spin;
    int attempts = 0;
};
Expected expectedObject(LibcSceneStream& r) {
    Expected e;
    e.size = 0.1 + 0.1 * r.f();
    e.pos.x = r.f();
    e.pos.y = r.f();
    e.pos.z = r.f() + 1 + e.size;
    vec3d d;
    do {
        d.x = r.f() - 0.5;
        d.y = r.f() - 0.5;
        d.z = r.f() - 0.5;
        e.attempts++;
    } while (!(dot(d, d) >= 0.04 && dot(d, d) <= 0.25));
    e.vel = d / std::sqrt(dot(d, d));
    e.color.x = r.f(), e.color.y = r.f(), e.color.z = r.f();
    e.spin.x = r.f(), e.spin.y = r.f(), e.spin.z = r.f();
    for (int i = 0; i < 3; i++) r.f();
    return e;
}

}  // namespace

TEST(ObjectGeneration, SeededObjectsFollowTheRecipeOverThePublishedSequence) {
    // The stream is the published one: its first three values are given with the generator.
    {
        LibcSceneStream r;
        EXPECT_EQ(r.f(), 0.7308781743049622);
        EXPECT_EQ(r.f(), 0.10047316551208496);
        EXPECT_EQ(r.f(), 0.41008079051971436);
    }
    LibcSceneStream stream;
    CountingRandom rng(1);
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE(i);
        const Expected want = expectedObject(stream);
        const drawObject o(rng);
        EXPECT_EQ(rng.draws, stream.draws) << "draws taken so far";
        EXPECT_DOUBLE_EQ(o.size, want.size);
        EXPECT_VEC_NEAR(o.pos, want.pos.x, want.pos.y, want.pos.z, 1e-15);
        EXPECT_VEC_NEAR(o.vel, want.vel.x, want.vel.y, want.vel.z, 1e-15);
        EXPECT_VEC_NEAR(o.color, want.color.x, want.color.y, want.color.z, 0);
        EXPECT_VEC_NEAR(o.spin, want.spin.x, want.spin.y, want.spin.z, 0);
        expectRotation(o.orient);
        // The first object's direction is accepted at the sixth attempt, the second's at the first.
        if (i < 2) {
            EXPECT_EQ(want.attempts, i == 0 ? 6 : 1);
        }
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

namespace {

const double g = 9.8;

// Runs o in steps of dt until its first bounce (the step that turns its fall upward) or until
// `seconds`; returns the time of that step (or -1) and leaves o just after it.
double untilBounce(const drawWorld& world, drawObject& o, double dt, double seconds, double* speedBefore = nullptr) {
    for (int n = 1; n * dt <= seconds; n++) {
        double vz = o.vel.z;
        o.animate(world, dt);
        if (vz <= 0 && o.vel.z > 0) {
            if (speedBefore) *speedBefore = -(vz - g * dt);
            return n * dt;
        }
    }
    return -1;
}

}  // namespace

TEST(ObjectAnimation, ADroppedObjectFallsUnderGravityAndMovesOnLevelWithoutWalls) {
    struct Case {
        const char* what;
        double ground, size, height;
        vec3d start, level;  // where it starts (x, y), its level velocity
    };
    const Case cases[] = {
        {"from rest", 0.0, 0.15, 2.0, vec3d(0.3, 0.4, 0), vec3d(0, 0, 0)},
        {"flying level", 0.0, 0.1, 1.2, vec3d(0.5, 0.5, 0), vec3d(0.6, -0.8, 0)},
        {"onto a raised ground", 0.5, 0.12, 1.5, vec3d(0, 0, 0), vec3d(0, 0.3, 0)},
        {"far beyond the ground square", 0.0, 0.15, 1.0, vec3d(25, -30, 0), vec3d(3, -2, 0)},
    };
    drawWorld world = scenetest::world();
    const double dt = 0.0005;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        world.ground = c.ground;
        drawObject o = makeObject(c.size, vec3d(c.start.x, c.start.y, c.height), c.level, vec3d(0, 0, 0));
        // Half a second in: fallen g t^2 / 2, falling at g t, moved level at its own speed.
        untilBounce(world, o, dt, 0.25);
        EXPECT_NEAR(o.pos.z, c.height - g * 0.25 * 0.25 / 2, g * dt * 0.25) << "fallen";
        EXPECT_NEAR(o.vel.z, -g * 0.25, 1e-9) << "falling";
        EXPECT_NEAR(o.pos.x, c.start.x + c.level.x * 0.25, 1e-9);
        EXPECT_NEAR(o.pos.y, c.start.y + c.level.y * 0.25, 1e-9);
        // It meets the ground (at the height of its size) when a free fall from there would.
        drawObject dropped = makeObject(c.size, vec3d(c.start.x, c.start.y, c.height), c.level, vec3d(0, 0, 0));
        double speed = 0;
        const double t = untilBounce(world, dropped, dt, 5, &speed);
        const double fall = c.height - c.ground - c.size;
        EXPECT_NEAR(t, std::sqrt(2 * fall / g), 2 * dt) << "time of the fall";
        EXPECT_NEAR(speed, std::sqrt(2 * g * fall), 0.01) << "speed at the ground";
        EXPECT_DOUBLE_EQ(dropped.pos.z, c.ground + c.size) << "put back on the ground";
    }
}

TEST(ObjectAnimation, EachBounceLeavesWithTheSameShareOfItsSpeedAndReachesThatShareSquaredOfItsHeight) {
    drawWorld world = scenetest::world();
    const double dt = 0.0002, size = 0.15, share = 0.93 * 0.98;
    drawObject o = makeObject(size, vec3d(0.5, 0.5, 2.0), vec3d(0.4, 0, 0), vec3d(0.5, 0.5, 0.5));
    double apex = 2.0 - size, lowest = 10, speedIn = 0;
    for (int bounce = 1; bounce <= 3; bounce++) {
        SCOPED_TRACE(testing::Message() << "bounce " << bounce);
        const double levelBefore = o.vel.x;
        ASSERT_GT(untilBounce(world, o, dt, 5, &speedIn), 0) << "no bounce";
        EXPECT_NEAR(o.vel.z, share * speedIn, 1e-9) << "upward speed";
        EXPECT_NEAR(o.vel.x, 0.98 * levelBefore, 1e-12) << "level speed";
        // Up to the top of the flight.
        double top = o.pos.z;
        while (o.vel.z > 0) {
            o.animate(world, dt);
            top = std::max(top, o.pos.z);
            lowest = std::min(lowest, o.pos.z);
        }
        const double height = top - size;
        EXPECT_NEAR(height / apex, share * share, 0.005) << "height after the bounce";
        apex = height;
    }
    EXPECT_GE(lowest, size - 1e-12) << "never below the ground";

    // Rising through the bounce height is left alone: no turn, no change of spin.
    drawObject rising = makeObject(size, vec3d(0.3, 0.4, 0.10), vec3d(0, 0, 2.0), vec3d(0.3, 0.5, 0.7));
    rising.animate(world, 0.02);
    EXPECT_GT(rising.vel.z, 0);
    EXPECT_LT(rising.pos.z, size) << "not put back on the bounce height";
    EXPECT_VEC_NEAR(rising.spin, 0.3, 0.5, 0.7, 0);
}

TEST(ObjectAnimation, SpinTiltsTheAxesTowardZAtItsRateAndKeepsInFlight) {
    struct Case {
        vec3d spin;
        double xTilt, yTilt;  // radians after one second: x toward z, y toward z
    };
    const Case cases[] = {
        {vec3d(0.2, 0, 0), 0.2, 0},
        {vec3d(0, 0.3, 0), 0, 0.3},
        {vec3d(0, -0.3, 0), 0, -0.3},
        {vec3d(0.1, 0.25, 0), 0.1, 0.25},
        {vec3d(0, 0, 0.4), 0, 0},  // spin.z turns nothing
    };
    drawWorld world = scenetest::world();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spin.x << "," << c.spin.y << "," << c.spin.z);
        drawObject o = makeObject(0.15, vec3d(0, 0, 50), vec3d(0, 0, 0), c.spin);  // far above the ground
        for (int i = 0; i < 1000; i++) o.animate(world, 0.001);
        // The small-angle rates: the tilt is the rate times the time (the two tilts together
        // turn each other's axis a little too).
        const double tol = c.spin.x != 0 && c.spin.y != 0 ? 3e-3 : 1e-4;
        EXPECT_NEAR(std::asin(o.orient.x.z), c.xTilt, tol) << "x toward z";
        EXPECT_NEAR(std::asin(o.orient.y.z), c.yTilt, 1e-2) << "y toward z";
        if (c.spin.y == 0) {
            EXPECT_NEAR(o.orient.x.y, 0, 1e-12) << "x stays in its upright plane";
        }
        expectRotation(o.orient);
        SCOPED_TRACE("the spin keeps in flight");
        EXPECT_VEC_NEAR(o.spin, c.spin.x, c.spin.y, c.spin.z, 0);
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

// Each shape's mesh is the surface it draws, welded into one piece: its vertex count and its
// Euler characteristic (vertices - edges + triangles that kept three corners) follow from how the
// shape is made, closed or not as the shape is, and it reaches as far as the shape's reach says
// (within the GL's rounding) and no farther than the bound for every shape. The type outside the
// list has no mesh.
TEST_F(Shapes, EachShapesMeshIsTheSurfaceItDrawsReachingAsFarAsItsReach) {
    struct meshCase {
        const char* type;
        bool closed;
        int vertices;  // 0: not checked
        int euler;     // the surface's Euler characteristic; 99: not checked
    } cases[] = {
        // 10 slices and 5 stacks: 4 rings of 10 and the two poles; a sphere's surface.
        {"Sphere", true, 42, 2},
        // The teapot's spout and handle stand on its body without sharing its edges.
        {"Teapot", false, 0, 99},
        // 40 sides by 60 rings of quadrilaterals; a torus's surface.
        {"Torus", true, 2400, 0},
        // One square: a disc.
        {"Plane", false, 4, 1},
    };
    openWindow(W, H);
    for (const meshCase& c : cases) {
        SCOPED_TRACE(c.type);
        int type = 0;
        while (model_mode_names[type] && std::string(model_mode_names[type]) != c.type) type++;
        ASSERT_TRUE(model_mode_names[type]);
        const objectShape& shape = shapeOf(type);
        const shapeMesh& m = shape.mesh();
        EXPECT_EQ(m.closed, c.closed);
        if (c.vertices) {
            EXPECT_EQ(int(m.vertices()), c.vertices);
        }
        int kept = 0;
        for (size_t t = 0; t < m.triangles.size(); t += 3)
            kept += m.triangles[t] != m.triangles[t + 1] && m.triangles[t + 1] != m.triangles[t + 2] &&
                    m.triangles[t] != m.triangles[t + 2];
        if (c.euler != 99) {
            EXPECT_EQ(int(m.vertices()) - int(m.edges.size() / 2) + kept, c.euler);
        }
        EXPECT_NEAR(m.radius, shape.reach, 0.005 * shape.reach);
        EXPECT_LE(shape.reach, anyShapeReach);
        EXPECT_EQ(&shapeOf(type).mesh(), &m) << "taken once and kept";
    }
    EXPECT_TRUE(shapeOf(4).mesh().triangles.empty());
}
