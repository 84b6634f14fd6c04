// The light projection of the shadow maps: the box-to-unit-cube matrix, the per-frame
// parameters over the ground, and the coordinates view painted through the technique.
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/scene_fixture.h"

using vorn::mat4;
typedef vorn::Vector3dT<float> vec3f;
typedef vorn::Vector3dT<double> vec3d;

namespace {

// Multiplies in double, so the rounding seen by the callers comes from the float matrix and not
// from this helper. There is no divide by the fourth component: the check below fails the test if
// it is ever other than 1.
vec3d apply(const mat4& m, const vec3d& p) {
    double r[4];
    for (int i = 0; i < 4; i++) r[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    EXPECT_DOUBLE_EQ(r[3], 1.0) << "the last row stays (0, 0, 0, 1)";
    return vec3d(r[0], r[1], r[2]);
}

// The map coordinates of a world point, worked out from where the light's ray through it meets
// the ground.
vec3d expectedCoords(const vec3d& L, const vec3d& extent, double g, const vec3d& p) {
    // Slides p along L to height g. Only the ratios L.x / L.z and L.y / L.z enter, so the length
    // of L is irrelevant, but L.z must not be zero. A point already at height g stays where it is.
    double xg = p.x - L.x / L.z * (p.z - g), yg = p.y - L.y / L.z * (p.z - g);
    // The square from -extent to +extent becomes 0..1 in x and y. Depth runs downward: 0 at height
    // g + extent.z, 1 on the ground.
    return vec3d((xg + extent.x) / (2 * extent.x), (yg + extent.y) / (2 * extent.y),
                 (g + extent.z - p.z) / extent.z);
}

// Divides in double and rounds to float once at the end; the zero vector has no direction and must
// not be passed.
vec3f unit(double x, double y, double z) {
    double l = std::sqrt(x * x + y * y + z * z);
    return vec3f(float(x / l), float(y / l), float(z / l));
}

// Puts the global shadowmap_res back at scope exit, also when a test returns early. Declare it
// before changing the global, since the value is saved on construction.
struct ResolutionGuard {
    int saved = shadowmap_res;
    ~ResolutionGuard() { shadowmap_res = saved; }
};

}  // namespace

TEST(MakeMatrix, SendsAnySlantedBoxOntoTheUnitCube) {
    struct Box {
        vec3f origin, xDir, yDir, zDir;
        double a, b, c;  // edge lengths in units of the (unnormalised) directions
    } boxes[] = {
        {vec3f(0, 0, 0), vec3f(1, 0, 0), vec3f(0, 1, 0), vec3f(0, 0, 1), 2, 3, 4},
        {vec3f(1, 2, 3), vec3f(1, 0.2f, 0), vec3f(0.1f, 1, 0.3f), vec3f(0.2f, -0.1f, 1), 1.5, 0.5, 2},
        {vec3f(-1.5f, -1.5f, 3), vec3f(3, 0, 0), vec3f(0, 2, 0), vec3f(0.3f, -0.2f, 0.9f), 1, 1.5, -3.3},
    };
    for (const Box& box : boxes) {
        // The corner diagonally opposite the origin. It alone carries the edge lengths to
        // makeMatrix, which is why the directions can be rescaled further down without changing
        // the result.
        vec3f corner =
            box.origin + box.xDir * float(box.a) + box.yDir * float(box.b) + box.zDir * float(box.c);
        mat4 m = makeMatrix(box.origin, corner, box.xDir, box.yDir, box.zDir);
        // The flat index runs down the columns, so elements 3, 7, 11 and 15 form the last row.
        EXPECT_EQ(m[3], 0.0f);
        EXPECT_EQ(m[7], 0.0f);
        EXPECT_EQ(m[11], 0.0f);
        EXPECT_EQ(m[15], 1.0f);
        // A point reached by fractions (u, v, w) of the three edges maps to (u, v, w).
        const double fractions[][3] = {{0, 0, 0}, {1, 1, 1},         {1, 0, 0},     {0, 1, 0},
                                       {0, 0, 1}, {0.25, 0.5, 0.75}, {-0.5, 2, 1.5}};
        // The last triple lies outside the box: the map is affine and must carry on past 0 and 1
        // without clamping.
        for (const auto& f : fractions) {
            vec3d p = vec3d(box.origin) + vec3d(box.xDir) * (f[0] * box.a) +
                      vec3d(box.yDir) * (f[1] * box.b) + vec3d(box.zDir) * (f[2] * box.c);
            EXPECT_VEC_NEAR(apply(m, p), f[0], f[1], f[2], 2e-5);
        }
        // The lengths of the edge directions do not matter, only where they point.
        mat4 scaled = makeMatrix(box.origin, corner, box.xDir * 3.0f, box.yDir * 0.5f, box.zDir * 7.0f);
        for (int i = 0; i < 16; i++)
            EXPECT_NEAR(scaled[i], m[i], 1e-5 * (1 + std::fabs(m[i]))) << "element " << i;
    }
}

TEST(ShadowMapParameters, OverheadLightMapsTheGroundSquareStraightDown) {
    ResolutionGuard guard;
    shadowmap_res = 0;
    shadowMapParameters p(vec3f(0, 0, 1), vec3f(1.5f, 1.5f, 3.0f), 0.0);
    // Zero tolerance is possible because 1.5, 3 and the unit axes are exact in float. The origin
    // is at the top and the corner on the ground, so depth grows away from the light.
    EXPECT_VEC_NEAR(vec3d(p.top), 0, 0, 3, 0);
    EXPECT_VEC_NEAR(vec3d(p.origin), -1.5, -1.5, 3, 0);
    EXPECT_VEC_NEAR(vec3d(p.corner), 1.5, 1.5, 0, 0);
    EXPECT_VEC_NEAR(vec3d(p.xAxis), 1, 0, 0, 0);
    EXPECT_VEC_NEAR(vec3d(p.yAxis), 0, 1, 0, 0);
    EXPECT_VEC_NEAR(vec3d(p.lightDir), 0, 0, 1, 0);
    EXPECT_VEC_NEAR(vec3d(p.extent), 1.5, 1.5, 3, 0);

    // With extent (1.5, 1.5, 3), x and y scale by 1 / (2 * 1.5) = 1/3 and shift by 0.5; depth is 1
    // - z / 3, giving 0 at z = 3 and 1 at z = 0.
    const double rows[4][4] = {{1.0 / 3, 0, 0, 0.5}, {0, 1.0 / 3, 0, 0.5}, {0, 0, -1.0 / 3, 1}, {0, 0, 0, 1}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_NEAR(p.texFmWorld(i, j), rows[i][j], 1e-6) << "(" << i << ", " << j << ")";

    EXPECT_VEC_NEAR(apply(p.texFmWorld, vec3d(0, 0, 0)), 0.5, 0.5, 1, 1e-6);
    EXPECT_VEC_NEAR(apply(p.texFmWorld, vec3d(1.5, 1.5, 3)), 1, 1, 0, 1e-6);
    EXPECT_VEC_NEAR(apply(p.texFmWorld, vec3d(-1.5, -1.5, 0)), 0, 0, 1, 1e-6);
}

TEST(ShadowMapParameters, PointsTakeTheMapCoordinatesOfTheGroundPointTheyShade) {
    ResolutionGuard guard;
    shadowmap_res = 0;
    const vec3d extent(1.5, 1.5, 3.0);
    struct Case {
        vec3f L;
        double g;
    } cases[] = {
        {vec3f(0, 0, 1), 0.0},
        {unit(0.3, -0.2, 0.9), 0.25},
        {unit(0.8, 0.5, 0.2), 0.0},
        {unit(-0.6, 0.1, 0.4), -0.5},
    };
    const vec3d points[] = {{0.2, 0.4, 1.0},  {0, 0, 0},       {1.5, -1.5, 0},
                            {-0.7, 0.9, 2.1}, {0.5, 0.5, 0.7}, {3, -2, 4}};
    for (const Case& c : cases) {
        shadowMapParameters p(c.L, vec3f(extent), c.g);
        // Some points leave the box on purpose: (3, -2, 4) over ground at 0 has depth (0 + 3 - 4)
        // / 3 = -1/3, which must come out unclamped.
        for (const vec3d& pt : points) {
            vec3d e = expectedCoords(vec3d(c.L), extent, c.g, pt);
            SCOPED_TRACE(testing::Message() << "light (" << c.L.x << ", " << c.L.y << ", " << c.L.z
                                            << "), point (" << pt.x << ", " << pt.y << ", " << pt.z << ")");
            // The tolerance grows with the light's slope, which magnifies rounding in the height.
            // For (0.8, 0.5, 0.2) the ratios are 4 and 2.5, so it is 2e-5 * 7.5 = 1.5e-4.
            EXPECT_VEC_NEAR(apply(p.texFmWorld, pt), e.x, e.y, e.z,
                            2e-5 * (1 + std::fabs(c.L.x / c.L.z) + std::fabs(c.L.y / c.L.z)));
        }
    }
    // The worked example: (0.2, 0.4, 1.0) under (0.3, -0.2, 0.9) over ground at 0.25.
    shadowMapParameters slanted(unit(0.3, -0.2, 0.9), vec3f(extent), 0.25);
    // The point is 0.75 above the ground, so it slides to x = 0.2 - 0.75 / 3 = -0.05 and y = 0.4 +
    // 0.75 * 2 / 9 = 0.56667. Then (-0.05 + 1.5) / 3 = 0.48333, (0.56667 + 1.5) / 3 = 0.68889 and
    // (0.25 + 3 - 1) / 3 = 0.75.
    EXPECT_VEC_NEAR(apply(slanted.texFmWorld, vec3d(0.2, 0.4, 1.0)), 0.48333, 0.68889, 0.75, 1e-4);
}

TEST(ShadowMapParameters, ResolutionChangesOnlyTheMapSize) {
    ResolutionGuard guard;
    const vec3f L = unit(0.3, -0.2, 0.9);
    const int sizes[] = {512, 128, 32};
    shadowmap_res = 0;
    shadowMapParameters high(L, vec3f(1.5f, 1.5f, 3.0f), 0.0);
    for (int res = 0; res < 3; res++) {
        shadowmap_res = res;
        shadowMapParameters p(L, vec3f(1.5f, 1.5f, 3.0f), 0.0);
        EXPECT_EQ(p.w, sizes[res]) << shadowmap_res_names[res];
        EXPECT_EQ(p.h, sizes[res]) << shadowmap_res_names[res];
        // Compared bit for bit, not within a tolerance: the map size must not enter the matrix or
        // the box at all.
        EXPECT_EQ(0,
                  std::memcmp((const float*)p.texFmWorld, (const float*)high.texFmWorld, 16 * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(&p.origin, &high.origin, sizeof p.origin));
        EXPECT_EQ(0, std::memcmp(&p.top, &high.top, sizeof p.top));
    }
}

// The coordinates view through the technique, over an empty ground square seen from above.
TEST(CoordinatesView, GroundSquareShowsOneRedRampAlongXAndOneGreenRampAlongY) {
    scenetest::resetSettings();
    drawWorld& world = scenetest::world();
    // The world is shared with other tests, so its objects are copied here and put back at the
    // end. Use EXPECT and not ASSERT in between, as an early return would skip that.
    std::vector<drawObject> saved = world.objects;
    world.objects.clear();
    shadow_detail3 = 1;
    shadowMaps technique;
    scenetest::drawFrame(technique, 900, 600);

    // Along x at y = 0.2, then along y at x = -0.4; beyond the square the ramps start again.
    const double xs[] = {-1.8, -1.45, -1.2, -0.6, 0.0, 0.6, 1.2, 1.45, 1.8};
    for (double x : xs) {
        // The ramp shows the fractional part of s: x = -1.8 gives s = -0.1 and red 0.9 * 255, x =
        // 1.8 gives s = 1.1 and red 0.1 * 255. The samples keep clear of x = -1.5 and 1.5, where
        // the ramp jumps.
        double s = (x + 1.5) / 3.0;
        auto px = scenetest::pixelAt(world, vec3d(x, 0.2, 0));
        EXPECT_NEAR(px[0], (s - std::floor(s)) * 255, 2) << "red at x = " << x;
        // Green depends on y alone, so it holds at 1.7 / 3 * 255, about 144.5, for the whole row.
        EXPECT_NEAR(px[1], (0.2 + 1.5) / 3.0 * 255, 2) << "green at x = " << x;
    }
    for (double y : xs) {
        double t = (y + 1.5) / 3.0;
        auto px = scenetest::pixelAt(world, vec3d(-0.4, y, 0));
        EXPECT_NEAR(px[0], (-0.4 + 1.5) / 3.0 * 255, 2) << "red at y = " << y;
        EXPECT_NEAR(px[1], (t - std::floor(t)) * 255, 2) << "green at y = " << y;
    }
    world.objects = saved;
    scenetest::resetSettings();
}
