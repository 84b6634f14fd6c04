// Soft shadow volumes as the user sees them: placed squares under a light of some size, drawn
// through the real technique, the ground's penumbra read back and compared with the share of the
// light's disc that the squares' edges leave uncovered, worked out from the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/scene_fixture.h"

using namespace scenetest;

namespace {

typedef vorn::Vector3dT<double> vec3d;

const int W = 400, H = 300;

// The share of a unit disc beyond a chord at distance h from its centre.
double segmentShare(double h) {
    h = std::min(1.0, std::fabs(h));
    return (std::acos(h) - h * std::sqrt(1.0 - h * h)) / M_PI;
}

// A square (the plane type) lying flat: its centre and half side.
struct square {
    vec3d centre;
    double half;
};

// The visibility at p of a light of angular radius theta about direction l (unit) past the
// square's edge x = centre.x - half, taken as a straight line: the plane through p and that line
// lies at an angle alpha from l, so on the disc (radius tan theta at unit distance along l) the
// edge's line runs tan alpha from its centre, and the square covers the side its inside lies on.
double visibilityPastEdge(const vec3d& p, const square& s, const vec3d& l, double theta) {
    const vec3d onEdge(s.centre.x - s.half, s.centre.y, s.centre.z), along(0, 1, 0);
    const vec3d n = cross(onEdge - p, along).dir();
    const double sinAlpha = dot(n, l);
    const double h = std::tan(std::asin(std::fabs(sinAlpha))) / std::tan(theta);
    const bool centreCovered = (sinAlpha > 0) == (dot(n, s.centre - p) > 0);
    return centreCovered ? segmentShare(h) : 1.0 - segmentShare(h);
}

// Where the ground point's sight line to the eye crosses the square's height, inside its side
// widened by `margin`: the square hides it.
bool hiddenBy(const square& s, const vec3d& g, const vec3d& eye, double margin = 0.02) {
    if ((eye.z - s.centre.z) * (g.z - s.centre.z) >= 0) return false;
    const vec3d x = g + (eye - g) * ((s.centre.z - g.z) / (eye.z - g.z));
    return std::fabs(x.x - s.centre.x) < s.half + margin && std::fabs(x.y - s.centre.y) < s.half + margin;
}

// Turns the view ball so that the eye lies at distance `distance` along `dir` from the scene
// centre (0.5, 0.5, 0.7), looking at it.
void setEye(const vec3d& dir, double distance) {
    const vec3d z = dir.dir();
    const vec3d ref = std::fabs(z.y) < 0.9 ? vec3d(0, 1, 0) : vec3d(1, 0, 0);
    const vec3d x = cross(ref, z).dir(), y = cross(z, x);
    const vec3d rows[3] = {x, y, z};
    for (int k = 0; k < 16; k++) gui_viewMat[k] = k % 5 == 0 ? 1.0f : 0.0f;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) gui_viewMat[4 * j + i] = float(rows[i][j]);
    cameraDist = float(distance);
}

class SoftVolumesTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetSettings();
        world().reset();
        model_mode = typeNamed("Plane");
    }
    void TearDown() override { resetSettings(); }

    void place(const std::vector<square>& squares) {
        world().objects.clear();
        for (const square& s : squares) world().objects.push_back(placedObject(s.half, s.centre, vec3d(1, 1, 1)));
    }
    std::string render(shadowMethod& method, int d1, int d2, int d3) {
        shadow_detail1 = d1, shadow_detail2 = d2, shadow_detail3 = d3;
        drawFrame(method, W, H);
        return gltest::pixelsRGB(W, H);
    }
    // The pixel where ground point g lands, or nothing (false) when it lies off the window; g
    // moves to the ground point that the pixel's centre sees, where the picture is sampled.
    bool at(const std::string& rgb, vec3d& g, int px[3]) {
        const vec3d p = toPixel(world(), g);
        if (!(p.x > 3 && p.x < W - 3 && p.y > 3 && p.y < H - 3)) return false;
        const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
        g = groundSeenAt(x + 0.5, y + 0.5);
        const size_t i = (size_t(y) * W + size_t(x)) * 3;
        for (int k = 0; k < 3; k++) px[k] = (unsigned char)rgb[i + k];
        return true;
    }
    vec3d groundSeenAt(double x, double y) {
        double inv[16];
        EXPECT_TRUE(vorn::inverse(world().projMat * world().viewMat, inv));
        auto unproject = [&](double z) {
            const double c[4] = {2 * x / W - 1, 2 * y / H - 1, z, 1};
            double w[4];
            for (int i = 0; i < 4; i++) w[i] = inv[i] * c[0] + inv[4 + i] * c[1] + inv[8 + i] * c[2] + inv[12 + i] * c[3];
            return vec3d(w[0], w[1], w[2]) / w[3];
        };
        const vec3d a = unproject(-0.5), b = unproject(0.5);
        return a + (b - a) * (a.z / (a.z - b.z));
    }

    softShadowVolumes soft;
};

// One long straight edge of a square under a low light: across its penumbra on the ground, each
// pixel is darkened by the share of the light's disc the edge leaves uncovered, as the segment of
// the disc cut off by the edge's line says, whether the eye looks on from above, from inside the
// edge's wedge or from inside the square's hard volume, and whichever way the square and the
// light are turned together about the upright: the wedges start from the edges as the square is
// drawn, so the hard shadow's edge and the penumbra's middle are one line.
TEST_F(SoftVolumesTest, APenumbraFollowsTheDiscSegmentTheEdgeLeavesUncovered) {
    const vec3d L = vec3d(0.7, 0.0, 0.5).dir();
    const double theta = 4.0 * M_PI / 180.0, half = 0.4;
    struct camera {
        const char* where;
        vec3d dir;
        double distance;
        double inside;  // how far inside the square the light's line from the eye meets it; NAN: it misses
        double turn;    // how far the square and the light are turned about the upright, degrees
    };
    const camera cameras[] = {
        {"above the scene", vec3d(0, 0, 1), 3.0, NAN, 0.0},
        {"above the scene, square and light turned", vec3d(0, 0, 1), 3.0, NAN, 30.0},
        {"above the scene, square and light turned back", vec3d(0, 0, 1), 3.0, NAN, -50.0},
        {"inside the edge's wedge", L, 2.0, 0.0, 0.0},
        {"inside the square's hard volume", L, 2.0, 0.1, 0.0},
    };
    for (const camera& c : cameras) {
        SCOPED_TRACE(c.where);
        resetSettings();
        model_mode = typeNamed("Plane");
        light_size = float(theta * 180.0 / M_PI);
        setEye(c.dir, c.distance);
        square s = {vec3d(1.0 + half, 0.5, 0.5), half};
        if (!std::isnan(c.inside)) {
            // 0.2 above the eye along the light; the edge's middle there, or the square's inside.
            const vec3d hit = eyePosition() + L * (0.2 / L.z);
            s.centre = vec3d(hit.x - c.inside + half, 0.5, hit.z);
        }
        // The scene as drawn is the one worked out turned about the upright through the square's
        // centre: every point of the drawn one is turned back before it is worked out.
        const double cs = std::cos(c.turn * M_PI / 180.0), sn = std::sin(c.turn * M_PI / 180.0);
        auto turned = [&](const vec3d& v, double way) {
            return vec3d(cs * v.x - way * sn * v.y, way * sn * v.x + cs * v.y, v.z);
        };
        auto turnedAbout = [&](const vec3d& p, double way) {
            const vec3d axis(s.centre.x, s.centre.y, 0.0);
            return axis + turned(p - axis, way);
        };
        setLight(turned(L, 1));
        place({s});
        drawObject& obj = world().objects.back();
        obj.orient.x = vec3d(cs, -sn, 0), obj.orient.y = vec3d(sn, cs, 0), obj.orient.z = vec3d(0, 0, 1);
        const vec3d eye = turnedAbout(eyePosition(), -1);
        const double lit = litGround(turned(L, 1));
        const vec3d edgeOnGround = shadowOf(vec3d(s.centre.x - half, 0.5, s.centre.z), L);
        const std::string frame = render(soft, 0, 0, 0);
        int penumbra = 0, checked = 0;
        for (double dx = -0.2; dx <= 0.2; dx += 0.004)
            for (double y : {0.4, 0.5, 0.6}) {
                vec3d g = turnedAbout(vec3d(edgeOnGround.x + dx, y, 0.0), 1);
                int px[3];
                if (!at(frame, g, px)) continue;
                g = turnedAbout(g, -1);
                if (hiddenBy(s, g, eye)) continue;
                const double v = visibilityPastEdge(g, s, L, theta);
                ASSERT_NEAR(px[0], lit * (0.2 + 0.8 * v), 3.0) << "ground x " << g.x << ", y " << y << ": v " << v;
                checked++;
                if (v > 0.1 && v < 0.9) penumbra++;
            }
        EXPECT_GT(checked, 200);
        EXPECT_GT(penumbra, 30);
    }
}

// Two squares over one another, their edges in line, under a light straight above: outside the
// edge, both edges cross the disc over the same side of it, the lower one nearer the rim, so what
// the lower one covers the upper covers already and the light that reaches past both is what the
// upper one leaves. The shares' plain sum, which "Add overlapping penumbrae" draws, counts the
// lower one's share twice and comes out darker by just that; the technique itself takes away
// what its counted points of the disc find under both loops, and comes out near the upper one's
// share alone. Where only the upper one's penumbra reaches, both draw its share exactly.
TEST_F(SoftVolumesTest, OverlappingPenumbraeAreTakenOnceAndTheSwitchAddsThem) {
    const vec3d L(0, 0, 1);
    const double theta = 5.0 * M_PI / 180.0, half = 0.4;
    light_size = float(theta * 180.0 / M_PI);
    setLight(L);
    const square upper = {vec3d(0.7 + half, 0.5, 0.6), half}, lower = {vec3d(0.7 + half, 0.5, 0.4), half};
    place({upper, lower});
    const vec3d eye = eyePosition();
    const double lit = litGround(L);
    const std::string frame = render(soft, 0, 0, 0), added = render(soft, 0, 0, 1);
    int both = 0, upperOnly = 0;
    double missOnce = 0, lowerShares = 0;
    for (double x = 0.7 - 0.08; x < 0.7 - 0.002; x += 0.002) {
        vec3d g(x, 0.5, 0.0);
        int px[3], sum[3];
        if (!at(frame, g, px) || !at(added, g, sum) || hiddenBy(upper, g, eye)) continue;
        const double shareUpper = 1.0 - visibilityPastEdge(g, upper, L, theta);
        const double shareLower = 1.0 - visibilityPastEdge(g, lower, L, theta);
        if (shareUpper < 0.02 || (shareLower > 0 && shareLower < 0.02)) continue;
        if (shareLower > 0) {
            ASSERT_NEAR(sum[0], lit * (0.2 + 0.8 * (1.0 - shareUpper - shareLower)), 3.0) << x;
            missOnce += std::fabs((px[0] / lit - 0.2) / 0.8 - (1.0 - shareUpper));
            lowerShares += shareLower;
            both++;
        } else {
            ASSERT_NEAR(px[0], lit * (0.2 + 0.8 * (1.0 - shareUpper)), 3.0) << x;
            ASSERT_NEAR(sum[0], px[0], 1.0) << x;
            upperOnly++;
        }
    }
    ASSERT_GT(both, 5);
    EXPECT_GT(upperOnly, 5);
    // The sum misses by the lower one's share; taken once, the miss is a small part of that, and
    // on average less than a twentieth of the disc (0.18 for the sum here).
    EXPECT_LT(missOnce / both, 0.05) << "the lower one's share is " << lowerShares / both << " on average";
    EXPECT_LT(missOnce, 0.3 * lowerShares);
}

// One triangle of an object as drawn, in the world, with its corners' normals.
struct worldTriangle {
    vec3d v[3], n[3];
};

// The sphere's triangles as the GL draws them, placed as the object is: its vertex normals are
// the directions of its corners from its centre.
std::vector<worldTriangle> sphereTriangles(const drawObject& obj) {
    const shapeMesh& mesh = shapeOf(typeNamed("Sphere")).mesh();
    const vec3d centre = objectCentre(world(), obj);
    std::vector<worldTriangle> out(mesh.triangles.size() / 3);
    for (size_t t = 0; t < out.size(); t++)
        for (int k = 0; k < 3; k++) {
            const float* c = &mesh.xyzw[4 * mesh.triangles[3 * t + k]];
            const vec3d local(c[0], c[1], c[2]);
            out[t].v[k] = centre + local * obj.size;
            out[t].n[k] = local.dir();
        }
    return out;
}

// Where the ray from o along d first meets one of the triangles (other than `skip`), past a hair:
// the triangle (-1 for none), the distance along d and the weights of its corners there.
struct rayHit {
    int triangle = -1;
    double t = HUGE_VAL, w[3] = {0, 0, 0};
};
rayHit firstHit(const vec3d& o, const vec3d& d, const std::vector<worldTriangle>& tris, int skip = -1) {
    rayHit best;
    for (size_t i = 0; i < tris.size(); i++) {
        if (int(i) == skip) continue;
        const vec3d e1 = tris[i].v[1] - tris[i].v[0], e2 = tris[i].v[2] - tris[i].v[0], q = cross(d, e2);
        const double det = dot(e1, q);
        if (std::fabs(det) < 1e-14) continue;
        const vec3d s = o - tris[i].v[0], r = cross(s, e1);
        const double u = dot(s, q) / det, v = dot(d, r) / det, t = dot(e2, r) / det;
        if (u < 0 || v < 0 || u + v > 1 || !(t > 1e-6) || t >= best.t) continue;
        best.triangle = int(i), best.t = t;
        best.w[0] = 1 - u - v, best.w[1] = u, best.w[2] = v;
    }
    return best;
}

// The visible surface at a pixel's centre: the first triangle the eye's ray through it meets,
// the point, the smooth surface's normal there (its corners' normals weighed) and the step out
// onto that surface: for each corner whose tangent plane the point lies below, the way back up
// onto it, weighed alike.
struct surfacePoint {
    bool seen = false;
    int triangle = -1;
    double nearestCorner = 0;  // the least weight: near 0 on an edge of the triangle
    vec3d p, normal, step;
};
surfacePoint surfaceAtPixel(double x, double y, const std::vector<worldTriangle>& tris) {
    double inv[16];
    surfacePoint sp;
    if (!vorn::inverse(world().projMat * world().viewMat, inv)) return sp;
    auto unproject = [&](double z) {
        const double c[4] = {2 * x / W - 1, 2 * y / H - 1, z, 1};
        double w[4];
        for (int i = 0; i < 4; i++) w[i] = inv[i] * c[0] + inv[4 + i] * c[1] + inv[8 + i] * c[2] + inv[12 + i] * c[3];
        return vec3d(w[0], w[1], w[2]) / w[3];
    };
    // From the centre of projection, which the clip square sends to (0, 0, 1, 0).
    const vec3d o = vec3d(inv[8], inv[9], inv[10]) / inv[11], d = (unproject(0.0) - unproject(-0.5)).dir();
    const rayHit hit = firstHit(o, d, tris);
    if (hit.triangle < 0) return sp;
    const worldTriangle& tri = tris[size_t(hit.triangle)];
    sp.seen = true;
    sp.triangle = hit.triangle;
    sp.nearestCorner = std::min(hit.w[0], std::min(hit.w[1], hit.w[2]));
    sp.p = o + d * hit.t;
    sp.normal = sp.step = vec3d(0.0);
    for (int k = 0; k < 3; k++) {
        sp.normal = sp.normal + tri.n[k] * hit.w[k];
        const double below = dot(sp.p - tri.v[k], tri.n[k]);
        if (below < 0) sp.step = sp.step - tri.n[k] * (below * hit.w[k]);
    }
    sp.normal = sp.normal.dir();
    return sp;
}

// The share of the light's disc (angular radius theta about unit l) seen from p: the directions
// of a grid over the disc that rise above the tangent plane of normal n and meet no triangle.
double discSeen(const vec3d& p, const vec3d& n, const vec3d& l, double theta, const std::vector<worldTriangle>& tris,
                int skip) {
    const vec3d ref = std::fabs(l.x) < 0.9 ? vec3d(1, 0, 0) : vec3d(0, 1, 0);
    const vec3d u = cross(l, ref).dir(), v = cross(l, u);
    const int side = 40;
    int inDisc = 0, seen = 0;
    for (int i = 0; i < side; i++)
        for (int j = 0; j < side; j++) {
            const double a = 2 * (i + 0.5) / side - 1, b = 2 * (j + 0.5) / side - 1;
            if (a * a + b * b > 1) continue;
            inDisc++;
            const vec3d d = l + (u * a + v * b) * std::tan(theta);
            if (dot(d, n) > 0 && firstHit(p, d.dir(), tris, skip).triangle < 0) seen++;
        }
    return double(seen) / inDisc;
}

class SmoothSurfaceTest : public SoftVolumesTest {
protected:
    void SetUp() override {
        SoftVolumesTest::SetUp();
        model_mode = typeNamed("Sphere");
    }
    // Every object's triangles, the first object's first.
    std::vector<worldTriangle> allTriangles() {
        std::vector<worldTriangle> all;
        for (const drawObject& obj : world().objects) {
            const std::vector<worldTriangle> some = sphereTriangles(obj);
            all.insert(all.end(), some.begin(), some.end());
        }
        return all;
    }
};

// Where the smooth surface turns within the disc's angle of the light's centre, the disc's part
// below its tangent plane is hidden: a lone sphere under a light of 6 degrees, over the band of
// its surface whose smooth normal lies within that angle above the light's horizon and whose
// drawn face still faces the light (so that no volume holds it), keeps the share of the disc above
// the chord that the plane cuts, c / (tan(size) sqrt(1 - c^2)) radii from the disc's centre, with
// c the normal's cosine to the light.
TEST_F(SmoothSurfaceTest, AHorizonAcrossTheDiscHidesThePartBelowIt) {
    const double theta = 6.0 * M_PI / 180.0;
    light_size = float(theta * 180.0 / M_PI);
    const vec3d L = vec3d(1.0, 0.2, 0.3).dir();
    setLight(L);
    world().objects.assign(1, placedObject(0.5, vec3d(0.5, 0.5, 0.7), vec3d(1, 1, 1)));
    const std::string frame = render(soft, 0, 0, 0);
    const std::vector<worldTriangle> tris = allTriangles();
    int checked = 0, cut = 0;
    for (int y = 2; y < H - 2; y++)
        for (int x = 2; x < W - 2; x++) {
            const surfacePoint sp = surfaceAtPixel(x + 0.5, y + 0.5, tris);
            if (!sp.seen || sp.nearestCorner < 0.03) continue;
            const worldTriangle& tri = tris[size_t(sp.triangle)];
            const double c = dot(sp.normal, L), faces = dot(cross(tri.v[1] - tri.v[0], tri.v[2] - tri.v[0]), L);
            if (!(c > 0.005 && c < std::sin(theta) && faces > 0)) continue;
            const double h = c / (std::tan(theta) * std::sqrt(1 - c * c)), above = 1.0 - segmentShare(h);
            const int seen = (unsigned char)frame[(size_t(y) * W + size_t(x)) * 3];
            ASSERT_NEAR(seen, litValue(1.0, sp.normal, L) * (0.2 + 0.8 * above), 2.0) << "pixel " << x << ", " << y;
            checked++;
            if (above < 0.8) cut++;
        }
    EXPECT_GT(checked, 20);
    EXPECT_GT(cut, 5);
}

// The disc is seen from the smooth surface, not from the drawn facets: on a big sphere beneath a
// small one, the small one's penumbra is darkened as the rays from the smooth surface (one step
// out from the drawn one) say, among them pixels whose drawn point lies in the small sphere's
// hard shadow and pixels where the drawn point would see a far other share of the disc. The
// wedges work from the silhouette the light's centre sees, hence a few hundredths' leeway.
TEST_F(SmoothSurfaceTest, ThePenumbraOnAnObjectIsSeenFromItsSmoothSurface) {
    const double theta = 3.0 * M_PI / 180.0;
    light_size = float(theta * 180.0 / M_PI);
    const vec3d L = vec3d(0.0, 0.0, 1.0);
    setLight(L);
    world().objects.clear();
    world().objects.push_back(placedObject(0.5, vec3d(0.5, 0.5, 0.5), vec3d(1, 1, 1)));
    world().objects.push_back(placedObject(0.15, vec3d(0.8, 0.5, 1.4), vec3d(1, 1, 1)));
    const std::string frame = render(soft, 0, 0, 0);
    const std::vector<worldTriangle> tris = allTriangles(), receiver = sphereTriangles(world().objects[0]);
    int checked = 0, inHardShadow = 0, moved = 0;
    for (int y = 2; y < H - 2; y++)
        for (int x = 2; x < W - 2; x++) {
            const surfacePoint sp = surfaceAtPixel(x + 0.5, y + 0.5, tris);
            if (!sp.seen || sp.nearestCorner < 0.03 || size_t(sp.triangle) >= receiver.size()) continue;
            // Far from the rim of the small sphere's shadow, straight below it, no penumbra.
            const double off = std::hypot(sp.p.x - 0.8, sp.p.y - 0.5);
            if (dot(sp.normal, L) < 0.3 || off < 0.05 || off > 0.25) continue;
            const double v = discSeen(sp.p + sp.step, sp.normal, L, theta, tris, sp.triangle);
            if (!(v > 0.02 && v < 0.98)) continue;
            const double lit = litValue(1.0, sp.normal, L);
            const double drawn = ((unsigned char)frame[(size_t(y) * W + size_t(x)) * 3] / lit - 0.2) / 0.8;
            ASSERT_NEAR(drawn, v, 0.08) << "pixel " << x << ", " << y;
            checked++;
            if (firstHit(sp.p, L, tris, sp.triangle).triangle >= 0) inHardShadow++;
            if (std::fabs(discSeen(sp.p, sp.normal, L, theta, tris, sp.triangle) - v) > 0.2) moved++;
        }
    EXPECT_GT(checked, 50);
    EXPECT_GT(inHardShadow, 10);
    EXPECT_GT(moved, 5);
}

// With no size the light is its centre alone, and "Hard shadow only" asks for the centre's
// shadow: either way the picture is the mesh volumes' to the byte, for every shape.
TEST_F(SoftVolumesTest, AHardLightGivesTheMeshVolumesPicture) {
    meshShadowVolumes mesh;
    struct hardCase {
        float size;
        int hardOnly;
    };
    for (const hardCase& c : {hardCase{0.0f, 0}, hardCase{3.0f, 1}})
        for (const char* type : {"Sphere", "Teapot", "Torus", "Plane"}) {
            SCOPED_TRACE(testing::Message() << type << " at size " << c.size);
            resetSettings();
            world().reset();
            model_mode = typeNamed(type);
            setLight(vec3d(0.8, 0.1, 0.35));
            light_size = c.size;
            const std::string own = render(soft, 0, c.hardOnly, 0);
            light_size = 0.0f;
            EXPECT_TRUE(own == render(mesh, 0, 0, 0));
        }
}

}  // namespace
