// Silhouette loops as the shadow volumes receive them: 17 points of a circle of radius size
// about the object's world centre, perpendicular to the light, clockwise seen from the light.
#include <cmath>
#include <vector>

#include "demo/settings.h"
#include "math/random.h"
#include "scene/object.h"
#include "scene/silhouette.h"
#include "scene/world.h"
#include "tests/scene_fixture.h"

namespace {

typedef vorn::Vector3dT<float> vec3f;
typedef vorn::Vector3dT<double> vec3d;

const double kPi = 3.14159265358979323846;

// A world of its own: the demo's world copied, with the given model matrix and no objects.
drawWorld makeWorld(const vorn::mat4& model = vorn::mat4::identity()) {
    gltest::window(64, 64);
    drawWorld w = scenetest::world();
    w.modelMat = model;
    w.objects.clear();
    return w;
}

drawObject makeObject(double size, const vec3d& pos) {
    vorn::Random48 rng(5);
    drawObject obj(rng);
    obj.size = size;
    obj.pos = pos;
    return obj;
}

vorn::mat4 rotationZ(double degrees) {
    vorn::mat4 m = vorn::mat4::identity();
    double a = degrees * kPi / 180.0;
    m(0, 0) = float(std::cos(a));
    m(0, 1) = float(-std::sin(a));
    m(1, 0) = float(std::sin(a));
    m(1, 1) = float(std::cos(a));
    return m;
}

vec3d toDouble(const vec3f& v) { return vec3d(v.x, v.y, v.z); }

// Records the order of the calls as well as the points.
class recordingConsumer : public silhoutteConsumer {
public:
    void silhoutte_first(const vec3f& p) override {
        calls += 'F';
        points.push_back(p);
    }
    void silhoutte_next(const vec3f& p) override {
        calls += 'N';
        points.push_back(p);
    }
    std::string calls;
    std::vector<vec3f> points;
};

TEST(Silhouette, UnitSphereUnderOverheadLightGivesTheListedLoop) {
    drawWorld w = makeWorld();
    drawObject obj = makeObject(1.0, vec3d(0, 0, 0));
    silhoutteAccum acc;
    obj.getSilhouette(w, vec3f(0, 0, 1), acc);

    ASSERT_EQ(acc.starts, std::vector<int>{0});
    ASSERT_EQ(acc.points.size(), 17u);
    for (int k = 0; k < 17; k++) {
        double theta = (k % 16) * kPi / 8;
        SCOPED_TRACE(k);
        EXPECT_NEAR(acc.points[k].x, -std::sin(theta), 1e-7);
        EXPECT_NEAR(acc.points[k].y, -std::cos(theta), 1e-7);
        EXPECT_EQ(acc.points[k].z, 0.0f);
    }
    EXPECT_EQ(acc.points[16].x, acc.points[0].x);
    EXPECT_EQ(acc.points[16].y, acc.points[0].y);
    EXPECT_EQ(acc.points[16].z, acc.points[0].z);
}

TEST(Silhouette, LoopsArriveAsOneFirstAndSixteenNextsAndAccumulateInOrder) {
    drawWorld w = makeWorld();
    drawObject a = makeObject(0.15, vec3d(0.2, 0.3, 0.4));
    drawObject b = makeObject(0.12, vec3d(0.7, 0.6, 1.1));

    recordingConsumer rec;
    silhoutteConsumer& out = rec;
    a.getSilhouette(w, vec3f(0, 0, 1), out);
    EXPECT_EQ(rec.calls, "F" + std::string(16, 'N'));

    silhoutteAccum acc;
    a.getSilhouette(w, vec3f(0, 0, 1), acc);
    b.getSilhouette(w, vec3f(0, 0, 1), acc);
    EXPECT_EQ(acc.starts, (std::vector<int>{0, 17}));
    ASSERT_EQ(acc.points.size(), 34u);
    // Each loop lies around its own object, in call order.
    EXPECT_NEAR(acc.points[0].x, 0.2, 1e-6);
    EXPECT_NEAR(acc.points[0].y, 0.3 - 0.15, 1e-6);
    EXPECT_NEAR(acc.points[17].x, 0.7, 1e-6);
    EXPECT_NEAR(acc.points[17].y, 0.6 - 0.12, 1e-6);
    EXPECT_NEAR(acc.points[33].z, 1.1, 1e-6);
}

struct loopCase {
    const char* name;
    vec3d light;        // normalised before use
    double modelTurn;   // degrees about z
    bool generalFrame;  // the light is far enough from the y axis for the y-based frame
};

void PrintTo(const loopCase& c, std::ostream* os) { *os << c.name; }

class SilhouetteLoop : public ::testing::TestWithParam<loopCase> {};

// The geometry every consumer relies on, whatever the light: a closed 16-gon inscribed in the
// circle of radius size about the centre, perpendicular to the light, clockwise from the light.
TEST_P(SilhouetteLoop, IsAClockwiseCircleOfRadiusSizeAboutTheCentre) {
    const loopCase& c = GetParam();
    vec3d Ld = c.light / c.light.mag();
    vec3f L(Ld);
    vorn::mat4 model = rotationZ(c.modelTurn);
    drawWorld w = makeWorld(model);
    const double size = 0.17;
    const vec3d pos(0.4, 0.6, 0.9);
    drawObject obj = makeObject(size, pos);

    silhoutteAccum acc;
    obj.getSilhouette(w, L, acc);
    ASSERT_EQ(acc.points.size(), 17u);
    ASSERT_EQ(acc.starts, std::vector<int>{0});

    vorn::Vector4dT<float> o4 = model * vorn::Vector4dT<float>(pos, 1.0f);
    vec3d O(o4.x, o4.y, o4.z);
    std::vector<vec3d> r;
    for (const vec3f& p : acc.points) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
        r.push_back(toDouble(p) - O);
    }
    EXPECT_EQ(r[16].x, r[0].x);
    EXPECT_EQ(r[16].y, r[0].y);
    EXPECT_EQ(r[16].z, r[0].z);
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(r[i].mag(), size, 1e-6);
        EXPECT_NEAR(dot(r[i], Ld), 0.0, 1e-6);
        // A sixteenth of a turn from each point to the next, turning about -L.
        vec3d turn = cross(r[i], r[i + 1]) / (size * size);
        EXPECT_NEAR(dot(turn, Ld), -std::sin(kPi / 8), 1e-5);
        EXPECT_NEAR(dot(r[i], r[i + 1]) / (size * size), std::cos(kPi / 8), 1e-5);
    }
    if (c.generalFrame) {
        // The loop starts opposite the y axis's part across the light, and a quarter turn later
        // reaches the direction of L x Y.
        vec3d Y(0, 1, 0);
        vec3d across = Y - Ld * dot(Y, Ld);
        vec3d first = across * (-size / across.mag());
        vec3d LxY = cross(Ld, Y);
        vec3d fifth = LxY * (size / LxY.mag());
        EXPECT_NEAR((r[0] - first).mag(), 0.0, 1e-6);
        EXPECT_NEAR((r[4] - fifth).mag(), 0.0, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lights, SilhouetteLoop,
    ::testing::Values(loopCase{"overhead", vec3d(0, 0, 1), 0, true},
                      loopCase{"below", vec3d(0, 0, -1), 0, true},
                      loopCase{"slanted", vec3d(1, 0, 1), 0, true},
                      loopCase{"oblique", vec3d(0.3, -0.5, 0.8), 0, true},
                      loopCase{"obliqueTurnedModel", vec3d(0.3, -0.5, 0.8), 30, true},
                      loopCase{"horizonX", vec3d(-1, 0, 0), 0, true},
                      loopCase{"nearlyAlongY", vec3d(1e-3, 1, 0), 0, true},
                      loopCase{"alongY", vec3d(0, 1, 0), 0, false},
                      loopCase{"againstY", vec3d(0, -1, 0), 0, false},
                      loopCase{"alongYTurnedModel", vec3d(0, 1, 0), 30, false},
                      loopCase{"withinRoundingOfY", vec3d(1e-8, 1, -1e-8), 0, false}),
    [](const ::testing::TestParamInfo<loopCase>& info) { return std::string(info.param.name); });

// Every kind of object reports the sphere's circle, however it is shaped or turned.
TEST(Silhouette, ShapeAndOrientationPlayNoPart) {
    drawWorld w = makeWorld(rotationZ(20));
    drawObject plain = makeObject(0.14, vec3d(0.5, 0.5, 0.6));
    plain.orient = vorn::Axes3d();
    const vec3f L(vec3d(0.2, 0.4, 0.9) / vec3d(0.2, 0.4, 0.9).mag());
    model_mode = 0;
    silhoutteAccum reference;
    plain.getSilhouette(w, L, reference);

    drawObject turned = plain;
    turned.orient = vorn::Axes3d(vec3d(0, 0, 1), vec3d(1, 0, 0), vec3d(0, 1, 0));
    for (int mode = 0; mode < 4; mode++) {
        for (const drawObject* obj : {&plain, &turned}) {
            SCOPED_TRACE(model_mode_names[mode]);
            model_mode = mode;
            silhoutteAccum acc;
            obj->getSilhouette(w, L, acc);
            ASSERT_EQ(acc.points.size(), reference.points.size());
            for (size_t i = 0; i < acc.points.size(); i++) {
                EXPECT_EQ(acc.points[i].x, reference.points[i].x);
                EXPECT_EQ(acc.points[i].y, reference.points[i].y);
                EXPECT_EQ(acc.points[i].z, reference.points[i].z);
            }
        }
    }
    model_mode = 0;
}

}  // namespace
