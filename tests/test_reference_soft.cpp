// The truth under a light with a size: the visible share of its disc against the share a ball
// hides worked out by hand, enough rays that four times as many change little, and what the
// judge makes of hard shadows under such a light.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "demo/display.h"
#include "demo/frame_view.h"
#include "reference/capture.h"
#include "reference/judge.h"
#include "reference/reference.h"
#include "shadows/techniques.h"
#include "tests/scene_fixture.h"

using vorn::Vector3dT;
using namespace scenetest;

namespace {

class SoftTruth : public GLTest {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
    }
    void TearDown() override {
        light_size = 0.0f;
        resetSettings();
    }
};

const double degree = M_PI / 180.0;

// A ball far finer than the world's own, as triangles with the sphere's own normals: its outline
// lies within 0.05% of its radius, where the world's ten-sided ball's lies 5% inside.
void addBall(capturedTriangles& tris, const Vector3dT<double>& c, double r) {
    const int slices = 96, stacks = 48;
    auto at = [&](int i, int j) {
        const double phi = 2 * M_PI * i / slices, theta = M_PI * j / stacks;
        return Vector3dT<double>(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
    };
    auto vertex = [&](const Vector3dT<double>& n) {
        const Vector3dT<double> p = c + n * r;
        for (double v : {p.x, p.y, p.z}) tris.positions.push_back(float(v));
        for (double v : {n.x, n.y, n.z}) tris.normals.push_back(float(v));
    };
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            const Vector3dT<double> a = at(i, j), b = at(i + 1, j), d = at(i, j + 1), e = at(i + 1, j + 1);
            if (j > 0) vertex(a), vertex(d), vertex(b);
            if (j < stacks - 1) vertex(b), vertex(d), vertex(e);
        }
}

// The share of two overlapping discs of angular radii a and b whose centres lie s apart that the
// second hides of the first, small angles taken as flat.
double hiddenShare(double a, double b, double s) {
    if (s >= a + b) return 0.0;
    if (s <= b - a) return 1.0;
    if (s <= a - b) return b * b / (a * a);
    const double lens = a * a * std::acos((s * s + a * a - b * b) / (2 * s * a)) +
                        b * b * std::acos((s * s + b * b - a * a) / (2 * s * b)) -
                        0.5 * std::sqrt((-s + a + b) * (s + a - b) * (s - a + b) * (s + a + b));
    return lens / (M_PI * a * a);
}

// The share of a light of angular radius theta along L that a ball (centre c, radius r) leaves
// to the point p.
double visibleShare(const Vector3dT<double>& p, const Vector3dT<double>& L, double theta,
                    const Vector3dT<double>& c, double r) {
    const Vector3dT<double> toBall = c - p;
    const double d = std::sqrt(toBall.magSqr());
    const double apart = std::acos(std::min(1.0, dot(toBall, L) / d));
    return 1.0 - hiddenShare(theta, std::asin(r / d), apart);
}

// Where the eye ray through the centre of pixel (c, r), rows top first, meets the plane z = height.
Vector3dT<double> groundPoint(const double inv[16], int w, int h, int c, int r, double height) {
    const double x = (c + 0.5) * 2.0 / w - 1.0, y = (h - 1 - r + 0.5) * 2.0 / h - 1.0;
    Vector3dT<double> ends[2];
    for (int k = 0; k < 2; k++) {
        const double z = k ? 1.0 : -1.0;
        double p[4];
        for (int j = 0; j < 4; j++) p[j] = inv[j] * x + inv[4 + j] * y + inv[8 + j] * z + inv[12 + j];
        ends[k] = Vector3dT<double>(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
    }
    const double t = (height - ends[0].z) / (ends[1].z - ends[0].z);
    return ends[0] + (ends[1] - ends[0]) * t;
}

// The penumbra's radius about the point under a ball at height `height` under a light straight
// down: where the ball's angular radius and its angle off the light differ by theta (inner, where
// the ball holds the whole disc) or add up to the angle (outer, where it leaves the disc).
double penumbraRadius(double theta, double r, double height, bool outer) {
    double lo = 0.0, hi = 10.0 * height;
    for (int k = 0; k < 100; k++) {
        const double rho = 0.5 * (lo + hi);
        const double alpha = std::asin(r / std::hypot(rho, height)), beta = std::atan2(rho, height);
        (outer ? beta - alpha < theta : alpha - beta > theta) ? lo = rho : hi = rho;
    }
    return lo;
}

// A ball of radius 0.25 whose centre stands 1.2 above the ground, under a light of 4 or 6 degrees:
// every ground pixel's share of the light lies within 0.03 of the share the ball leaves it; under
// a light straight down the penumbra is the ring between the radii the angles give, the umbra
// inside it and full light outside.
TEST_F(SoftTruth, ABallsPenumbraIsTheShareOfTheDiscItLeaves) {
    const int W = 400, H = 300;
    const double r = 0.25, height = 1.2;
    struct Case {
        Vector3dT<double> light;
        double degrees;
    } cases[] = {{{0, 0, 1}, 4}, {{0, 0, 1}, 6}, {{0.3, -0.2, 0.9}, 6}};
    for (const Case& k : cases) {
        const Vector3dT<double> L = k.light.dir();
        SCOPED_TRACE(testing::Message() << "light " << L.x << "," << L.y << "," << L.z << ", " << k.degrees << " degrees");
        resetSettings();
        setLight(L);
        world().objects.clear();
        static noShadows none;
        drawFrame(none, W, H);
        capturedTriangles tris = capture_triangles(world());
        ASSERT_GT(tris.groundTriangles, 0u);
        const double groundZ = tris.positions[2];
        const Vector3dT<double> centre(0.3, -0.2, groundZ + height);
        addBall(tris, centre, r);
        discSampling disc;
        disc.degrees = k.degrees;
        referenceFrame ref;
        const vorn::mat4 clip = world().projMat * world().viewMat;
        cast_reference(clip, world().lightDir, disc, tris, W, H, std::vector<float>(), ref);
        double inv[16];
        ASSERT_TRUE(vorn::inverse(clip, inv));

        const double theta = k.degrees * degree;
        const double inner = penumbraRadius(theta, r, height, false), outer = penumbraRadius(theta, r, height, true);
        long penumbra = 0, off = 0, ringWrong = 0;
        double worst = 0;
        for (int row = 0; row < H; row++)
            for (int c = 0; c < W; c++) {
                const size_t i = size_t(row) * W + c;
                if (ref.onObject[i] || ref.seen[i] == truthState::background) continue;
                const Vector3dT<double> p = groundPoint(inv, W, H, c, row, groundZ);
                const double want = visibleShare(p, L, theta, centre, r);
                const double miss = std::fabs(ref.visibility[i] - want);
                worst = std::max(worst, miss);
                off += miss > 0.03;
                penumbra += ref.seen[i] == truthState::penumbra;
                if (L.z < 1.0) continue;
                // Away from the radii by a pixel's reach, the ring says umbra, penumbra or light.
                const double rho = std::hypot(p.x - centre.x, p.y - centre.y);
                const double reach = 0.02;
                if (rho < inner - reach) ringWrong += ref.seen[i] != truthState::shadowed;
                else if (rho > outer + reach) ringWrong += ref.seen[i] != truthState::lit;
                else if (rho > inner + reach && rho < outer - reach) ringWrong += ref.seen[i] != truthState::penumbra;
            }
        EXPECT_GT(penumbra, 300) << "the penumbra is too small to tell";
        EXPECT_EQ(off, 0) << "worst " << worst;
        EXPECT_EQ(ringWrong, 0) << "inner " << inner << ", outer " << outer;
    }
}

// The truth's rays are enough: on 99% of the penumbra's pixels the share of the light differs by
// less than 0.02 from the share four times as many rays give, in three worlds under three sizes.
TEST_F(SoftTruth, FourTimesTheRaysChangeThePenumbraLittle) {
    const int W = 450, H = 300;
    struct Case {
        int type;
        Vector3dT<double> light;
        double degrees;
    } cases[] = {{0, {0.4, -0.3, 0.85}, 3}, {2, {0.8, 0.1, 0.35}, 6}, {1, {0.4, -0.3, 0.85}, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << model_mode_names[k.type] << ", " << k.degrees << " degrees");
        resetSettings();
        model_mode = k.type;
        world().reset();
        setLight(k.light.dir());
        static noShadows none;
        drawFrame(none, W, H);
        const std::vector<float> depth = read_depth(W, H);
        const capturedTriangles tris = capture_triangles(world());
        const vorn::mat4 clip = world().projMat * world().viewMat;
        discSampling usual, more;
        usual.degrees = more.degrees = k.degrees;
        more.rays = 4 * usual.rays;
        more.firstRays = 4 * usual.firstRays;
        referenceFrame a, b;
        cast_reference(clip, world().lightDir, usual, tris, W, H, depth, a);
        cast_reference(clip, world().lightDir, more, tris, W, H, depth, b);
        long penumbra = 0, apart = 0;
        double sum = 0;
        for (size_t i = 0; i < a.seen.size(); i++) {
            if (a.seen[i] != truthState::penumbra && b.seen[i] != truthState::penumbra) continue;
            const double d = std::fabs(a.visibility[i] - b.visibility[i]);
            penumbra++;
            apart += d > 0.02;
            sum += d;
        }
        printf("%s, %g degrees: %ld penumbra pixels, %.2f%% apart by more than 0.02, mean %.4f\n",
               model_mode_names[k.type], k.degrees, penumbra, 100.0 * apart / std::max(1L, penumbra),
               sum / std::max(1L, penumbra));
        EXPECT_GT(penumbra, 1000);
        EXPECT_LE(apart, penumbra / 100);
    }
}

// Under a light with a size every technique draws the hard shadow of the disc's centre: one drawn
// where the centre casts it misses the penumbra's visibility by about a quarter (0.25 over a
// straight ramp), "None" by about a half, and their darkening is still right where half the disc
// is hidden (the centre's shadow's edge); the penumbra is judged wherever the truth has one.
TEST_F(SoftTruth, HardShadowsMissAQuarterOfThePenumbra) {
    struct Case {
        int technique;
        double lo, hi;       // the penumbra error, percent
        double wrongAtMost;  // wrongly shadowed + wrongly lit, percent
    } cases[] = {
        {0, 40, 60, 100},  // "None": lit everywhere, every truly shadowed pixel wrongly lit
        // The planar ones shadow no object, so the objects' shadows on each other are wrongly lit.
        {1, 15, 35, 1.5}, {2, 18, 35, 1.5}, {3, 18, 35, 1.5},
        {4, 18, 35, 0.5}, {5, 18, 35, 1.0}, {6, 18, 35, 1.0}, {7, 18, 35, 0.5}, {8, 18, 35, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(shadow_mode_names[k.technique]);
        resetSettings();
        world().reset();
        setLight(Vector3dT<double>(0.4, -0.3, 0.85).dir());
        light_size = 3.0f;
        shadow_mode = k.technique;
        const int w = 900, h = 600;
        gltest::window(w, h);
        win_w = view_w = w;
        win_h = view_h = h;
        frameJudgement j;
        ASSERT_TRUE(judge_display_frame(world(), w, h, j));
        const qualityFigures& f = j.figures;
        const std::string line = quality_line(shadow_mode_names[k.technique], f);
        EXPECT_TRUE(f.softLight);
        EXPECT_GT(f.penumbraPixels, 5000) << line;
        EXPECT_GE(f.penumbraError(), k.lo) << line;
        EXPECT_LE(f.penumbraError(), k.hi) << line;
        EXPECT_LE(f.percent(f.wronglyShadowed() + f.wronglyLit()), k.wrongAtMost) << line;
        EXPECT_NE(line.find(", penumbra error "), std::string::npos) << line;
    }
}

}  // namespace
