// "Shadow Maps" and "Penumbra Limit Maps" rendered in a real context: the shadows on the ground,
// the map's texture over the frames, the three diagnostic views and the light at the horizon.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "glutil/texture.h"
#include "tests/scene_fixture.h"

typedef vorn::Vector3dT<double> vec3d;
using scenetest::litGround;
using scenetest::setLight;

namespace {

// Ground colour 0.6 grey under the lighting 0.1 + 0.8 * N.L.
const double groundGrey = 0.6 * 255;
const double ambientGround = groundGrey * 0.1;

// The clear colour of the display.
const int clearRGB[3] = {51, 77, 102};

// Tilts the view so that the camera looks at the scene centre from the south, 60 degrees from
// straight above, and zooms out to keep the mapped ground square in sight: the ground under a
// floating ball is then visible.
void tiltView() {
    cameraZoom = 0.35f;
    const double a = -60.0 * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    const float m[16] = {1, 0, 0, 0, 0, float(c), float(s), 0, 0, float(-s), float(c), 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; i++) gui_viewMat[i] = m[i];
}

drawObject ball(const vec3d& pos, double size, const vec3d& color) {
    vorn::Random48 rng(7);
    drawObject o(rng);
    o.pos = pos;
    o.size = size;
    o.color = color;
    o.orient = vorn::Axes3d();
    o.vel = vec3d(0, 0, 0);
    o.spin = vec3d(0, 0, 0);
    return o;
}

// A world of the test's own objects for the duration of a test; settings back to their start.
class ShadowMapFrames : public GLTest {
protected:
    void SetUp() override {
        scenetest::resetSettings();
        saved = scenetest::world().objects;
    }
    void TearDown() override {
        scenetest::world().objects = saved;
        scenetest::resetSettings();
    }
    void useObjects(const std::vector<drawObject>& objects) { scenetest::world().objects = objects; }

    std::vector<drawObject> saved;
};

// Two floating balls; the second one's part of a 512 map lies outside a 400 x 300 window.
const vec3d ballA(0.3, 0.2, 0.9), ballB(1.1, -0.6, 0.8);
const double ballSize = 0.2;
std::vector<drawObject> twoBalls() {
    return {ball(ballA, ballSize, vec3d(0.9, 0.5, 0.2)), ball(ballB, ballSize, vec3d(0.2, 0.7, 0.4))};
}

// Where the light's ray through p meets the ground.
vec3d groundShadowOf(const vec3d& p, const vec3d& L) {
    return vec3d(p.x - L.x / L.z * p.z, p.y - L.y / L.z * p.z, 0);
}

// The camera's position in the world: the view is a rotation after a translation, and the eye
// sits cameraDist along eye-space z.
vec3d eyePosition(const drawWorld& world) {
    const vorn::mat4& v = world.viewMat;
    vec3d e(0, 0, 0);
    for (int i = 0; i < 3; i++) {
        double rel = (i == 2 ? cameraDist : 0.0) - v(i, 3);
        e.x += v(i, 0) * rel;
        e.y += v(i, 1) * rel;
        e.z += v(i, 2) * rel;
    }
    return e;
}

// The pixel showing a world point, which must be in the drawing area and in sight of the camera
// past every object.
std::array<int, 4> seen(const vec3d& p) {
    const drawWorld& world = scenetest::world();
    vec3d px = scenetest::toPixel(world, p);
    EXPECT_TRUE(px.x >= 0 && px.x < view_w && px.y >= 0 && px.y < view_h)
        << "(" << p.x << ", " << p.y << ", " << p.z << ") is off the drawing area";
    vec3d e = eyePosition(world), d = (e - p) / (e - p).mag();
    for (const drawObject& o : world.objects) {
        if ((p - o.pos).mag() < o.size * 1.01) {  // a point of this object: it must face the camera
            EXPECT_GT(dot((p - o.pos) / (p - o.pos).mag(), d), 0.2)
                << "(" << p.x << ", " << p.y << ", " << p.z << ") faces away from the camera";
            continue;
        }
        double along = dot(o.pos - p, d);
        double miss = ((o.pos - p) - d * along).mag();
        EXPECT_FALSE(along > 0 && miss < o.size * 1.05)
            << "(" << p.x << ", " << p.y << ", " << p.z << ") is hidden by the object at (" << o.pos.x << ", "
            << o.pos.y << ", " << o.pos.z << ")";
    }
    return scenetest::pixelAt(world, p);
}

GLint textureWidth(const oglTexture* t) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, t->handle);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

void expectRGB(const std::array<int, 4>& px, double r, double g, double b, int tol,
               const testing::Message& what) {
    EXPECT_NEAR(px[0], r, tol) << "red, " << what;
    EXPECT_NEAR(px[1], g, tol) << "green, " << what;
    EXPECT_NEAR(px[2], b, tol) << "blue, " << what;
}

std::string frame(shadowMethod& technique, int w, int h) {
    scenetest::drawFrame(technique, w, h);
    return gltest::pixelsRGB(w, h);
}

}  // namespace

TEST_F(ShadowMapFrames, BallShadowsTheGroundBelowItToAmbientAndLeavesTheRestFullyLit) {
    useObjects(twoBalls());
    tiltView();
    // One technique object for every case: each frame refills the same map.
    shadowMaps technique;
    struct Case {
        int w, h;
        vec3d L;
    } cases[] = {
        {900, 600, vec3d(0, 0, 1)},     {900, 600, vec3d(0.6, 0, 0.8)},
        {400, 300, vec3d(0, 0, 1)},  // smaller than the 512 x 512 map
        {400, 300, vec3d(0.6, 0, 0.8)}, {900, 600, vec3d(0.5, -0.15, 0.85)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.w << " x " << c.h << ", light (" << c.L.x << ", " << c.L.y << ", " << c.L.z << ")");
        setLight(c.L);
        scenetest::drawFrame(technique, c.w, c.h);
        vec3d L = vec3d(scenetest::world().lightDir);
        // Horizontal direction of the light and the one across it; the shadow is an ellipse with
        // half-axes size / L.z along the light and size across it.
        vec3d along =
            std::hypot(L.x, L.y) > 1e-6 ? vec3d(L.x, L.y, 0) / std::hypot(L.x, L.y) : vec3d(1, 0, 0);
        vec3d across(-along.y, along.x, 0);
        for (const vec3d& b : {ballA, ballB}) {
            vec3d centre = groundShadowOf(b, L);
            // Inside: the centre and points 0.6 of the way to the rim.
            for (const vec3d& d :
                 {vec3d(0, 0, 0), along * (0.6 * ballSize / L.z), along * (-0.6 * ballSize / L.z),
                  across * (0.6 * ballSize), across * (-0.6 * ballSize)}) {
                auto px = seen(centre + d);
                expectRGB(px, ambientGround, ambientGround, ambientGround, 2,
                          testing::Message() << "shadowed ground at offset (" << d.x << ", " << d.y
                                             << ") from (" << b.x << ", " << b.y << ")'s shadow");
            }
            // Just outside the rim.
            for (const vec3d& d : {along * (1.4 * ballSize / L.z), along * (-1.4 * ballSize / L.z),
                                   across * (1.4 * ballSize), across * (-1.4 * ballSize)}) {
                auto px = seen(centre + d);
                expectRGB(px, litGround(L), litGround(L), litGround(L), 2,
                          testing::Message() << "lit ground at offset (" << d.x << ", " << d.y << ") from ("
                                             << b.x << ", " << b.y << ")'s shadow");
            }
        }
        // Ground well away from both shadows, inside and outside the mapped square.
        for (const vec3d& p : {vec3d(-1.0, -0.5, 0), vec3d(1.3, 1.2, 0), vec3d(1.35, -1.35, 0),
                               vec3d(-1.3, 1.4, 0), vec3d(2.0, 0.5, 0), vec3d(-1.8, 0.8, 0)}) {
            auto px = seen(p);
            expectRGB(px, litGround(L), litGround(L), litGround(L), 2,
                      testing::Message() << "lit ground at (" << p.x << ", " << p.y << ")");
        }
        // Where the light moved the shadow away, the ground straight below the ball is lit.
        if (L.z < 0.9) {
            auto px = seen(vec3d(ballA.x, ballA.y, 0));
            expectRGB(px, litGround(L), litGround(L), litGround(L), 2,
                      testing::Message() << "ground straight below the ball");
        }
        // The balls' sides facing the light keep the full lighting the unshadowed scene gives them
        // (near the pole of the coarse sphere that is within a few steps of colour x 0.9).
        std::vector<std::array<int, 4>> facing;
        for (const vec3d& b : {ballA, ballB}) facing.push_back(seen(b + L * (0.9 * ballSize)));
        if (L.z > 0.99) {
            expectRGB(facing[0], 0.9 * 0.9 * 255, 0.5 * 0.9 * 255, 0.2 * 0.9 * 255, 6,
                      testing::Message() << "top of ball A");
            expectRGB(facing[1], 0.2 * 0.9 * 255, 0.7 * 0.9 * 255, 0.4 * 0.9 * 255, 6,
                      testing::Message() << "top of ball B");
        }
        noShadows none;
        scenetest::drawFrame(none, c.w, c.h);
        for (int i = 0; i < 2; i++) {
            auto unshadowed = seen((i ? ballB : ballA) + L * (0.9 * ballSize));
            expectRGB(facing[i], unshadowed[0], unshadowed[1], unshadowed[2], 1,
                      testing::Message() << "lit side of ball "
                                         << "AB"[i]);
        }
    }
}

TEST_F(ShadowMapFrames, PenumbraLimitMapsDrawExactlyWhatShadowMapsDraw) {
    tiltView();
    setLight(vec3d(0.3, -0.2, 0.9));
    shadowMaps maps;
    penumbraLimitMaps limits;
    for (int res = 0; res < 3; res++)
        for (int details = 0; details < 8; details++) {
            shadowmap_res = res;
            shadow_detail1 = details & 1;
            shadow_detail2 = (details >> 1) & 1;
            shadow_detail3 = (details >> 2) & 1;
            SCOPED_TRACE(testing::Message() << shadowmap_res_names[res] << ", switches " << shadow_detail1
                                            << shadow_detail2 << shadow_detail3);
            std::string a = frame(maps, 300, 200);
            std::string b = frame(limits, 300, 200);
            ASSERT_EQ(a.size(), b.size());
            bool depthSurface = shadow_detail1 && !shadow_detail2 && !shadow_detail3;
            if (!depthSurface) {
                EXPECT_TRUE(a == b);
                continue;
            }
            // The depth surface is half a million immediate-mode vertices; where the driver splits
            // them into batches depends on everything drawn before, and the split triangles can
            // round a blend that lies exactly on a half step the other way. Identical vertices
            // leave nothing else to differ.
            int worst = 0;
            for (size_t k = 0; k < a.size(); k++)
                worst = std::max(worst, std::abs(int((unsigned char)a[k]) - int((unsigned char)b[k])));
            EXPECT_LE(worst, 1);
        }
}

TEST_F(ShadowMapFrames, EachTechniqueKeepsItsTextureUntilTheResolutionChanges) {
    useObjects(twoBalls());
    shadowMaps maps;
    penumbraLimitMaps limits;
    EXPECT_EQ(maps.tex, nullptr);
    EXPECT_EQ(limits.tex, nullptr);

    // A texture is marked with a residence priority the technique never sets (and that changes
    // no picture); a re-created texture comes with the default priority of 1.
    const float mark = 0.25f;
    auto markTexture = [&](shadowMaps& t) {
        if (!t.tex) return;
        glBindTexture(GL_TEXTURE_2D, t.tex->handle);
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, mark);
    };
    auto isMarked = [&](shadowMaps& t) {
        float priority = 0;
        glBindTexture(GL_TEXTURE_2D, t.tex->handle);
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &priority);
        return priority == mark;
    };

    struct Step {
        bool limitsTechnique;
        int res;
        bool recreated;
        int size;
    } steps[] = {
        {false, 0, true, 512}, {false, 0, false, 512}, {true, 0, true, 512},   {false, 1, true, 128},
        {true, 1, true, 128},  {true, 1, false, 128},  {false, 2, true, 32},   {true, 1, false, 128},
        {false, 0, true, 512}, {true, 0, true, 512},   {false, 0, false, 512}, {true, 2, true, 32},
    };
    for (const Step& s : steps) {
        shadowMaps& t = s.limitsTechnique ? limits : maps;
        shadowMaps& other = s.limitsTechnique ? maps : limits;
        SCOPED_TRACE(testing::Message() << (s.limitsTechnique ? "Penumbra Limit Maps" : "Shadow Maps")
                                        << " at " << shadowmap_res_names[s.res]);
        markTexture(maps);
        markTexture(limits);
        const oglTexture* otherTex = other.tex;
        shadowmap_res = s.res;
        scenetest::drawFrame(t, 300, 200);

        ASSERT_NE(t.tex, nullptr);
        EXPECT_EQ(!isMarked(t), s.recreated);
        EXPECT_EQ(t.last_size, s.size);
        EXPECT_EQ(textureWidth(t.tex), s.size);
        EXPECT_EQ(other.tex, otherTex) << "the other technique's texture is its own";
        if (other.tex) {
            EXPECT_TRUE(isMarked(other));
        }
    }
}

TEST_F(ShadowMapFrames, LightSourceViewShowsPurpleObjectsOnTheClearColourInTheTopLeftCorner) {
    useObjects(twoBalls());
    tiltView();
    shadowMaps technique;
    const int sizes[3] = {512, 128, 32};
    struct Case {
        int w, h, res;
    } cases[] = {{900, 600, 0}, {900, 600, 1}, {900, 600, 2}, {400, 300, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << shadowmap_res_names[c.res]);
        shadowmap_res = c.res;
        const int n = sizes[c.res];
        shadow_detail1 = 0;
        shadow_detail2 = 1;
        std::string view = frame(technique, c.w, c.h);
        // The map's texel (i, j) is the window's pixel (i, win_h - n + j).
        auto at = [&](int x, int y) {
            const unsigned char* p = (const unsigned char*)&view[(size_t(y) * c.w + x) * 3];
            return std::array<int, 4>{p[0], p[1], p[2], 255};
        };
        for (const vec3d& b : {ballA, ballB}) {
            int x = int((b.x + 1.5) / 3 * n), y = c.h - n + int((b.y + 1.5) / 3 * n);
            if (x >= c.w || y < 0) continue;  // this part of the light's view is cut off by the window
            expectRGB(at(x, y), 255, 0, 255, 1,
                      testing::Message() << "ball (" << b.x << ", " << b.y << ") seen from the light");
        }
        // Everything else is the clear colour: the rest of the corner and all outside it.
        int purple = 0, wrong = 0;
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++) {
                auto p = at(x, y);
                bool isClear = std::abs(p[0] - clearRGB[0]) <= 1 && std::abs(p[1] - clearRGB[1]) <= 1 &&
                               std::abs(p[2] - clearRGB[2]) <= 1;
                bool isPurple = p[0] == 255 && p[1] == 0 && p[2] == 255;
                bool inCorner = x < n && y >= c.h - n;
                if (isPurple && inCorner)
                    purple++;
                else if (!isClear)
                    wrong++;
            }
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(purple, 0);

        // The depth surface is not drawn with the light's view.
        shadow_detail1 = 1;
        EXPECT_TRUE(frame(technique, c.w, c.h) == view)
            << "\"Show shadow map\" changed the light-source view";
    }
}

TEST_F(ShadowMapFrames, ShowShadowMapLaysTranslucentStripesOneTexelRowWideOverTheGround) {
    useObjects(twoBalls());
    tiltView();
    shadowmap_res = 2;  // 32 x 32: stripes some ten pixels wide
    shadowMaps technique;
    shadow_detail1 = 1;
    scenetest::drawFrame(technique, 900, 600);
    const vec3d L(0, 0, 1);
    const double n = 32, d = 3.0 / n;
    // Strip j runs between texel-centre rows j and j + 1; sample its middle, away from the balls
    // and from the last texel column, which is not drawn.
    std::vector<std::pair<vec3d, int>> samples;
    for (int j : {2, 3, 10, 11, 26, 27})
        for (int i : {1, 4, 8}) samples.push_back({vec3d(-1.5 + (i + 1) * d, -1.5 + (j + 1) * d, 0), j});
    for (const auto& s : samples) {
        double g = (s.second & 1) ? 1.0 : 0.7;
        auto px = seen(s.first);
        expectRGB(
            px, 0.5 * 255 + 0.5 * litGround(L), 0.5 * g * 255 + 0.5 * litGround(L), 0.5 * litGround(L), 2,
            testing::Message() << "stripe " << s.second << " at (" << s.first.x << ", " << s.first.y << ")");
    }
    // Without the switch the same ground is plainly lit.
    shadow_detail1 = 0;
    scenetest::drawFrame(technique, 900, 600);
    for (const auto& s : samples) EXPECT_RGB_NEAR(seen(s.first), litGround(L), litGround(L), litGround(L), 2);
}

TEST_F(ShadowMapFrames, CoordinatesViewIgnoresTheOtherTwoSwitches) {
    tiltView();
    setLight(vec3d(0.3, -0.2, 0.9));
    shadowMaps technique;
    shadow_detail3 = 1;
    std::string reference = frame(technique, 300, 200);
    for (int details = 1; details < 4; details++) {
        shadow_detail1 = details & 1;
        shadow_detail2 = details >> 1;
        EXPECT_TRUE(frame(technique, 300, 200) == reference)
            << "switches " << shadow_detail1 << shadow_detail2;
    }
    shadow_detail1 = shadow_detail2 = shadow_detail3 = 0;
    EXPECT_FALSE(frame(technique, 300, 200) == reference) << "the coordinates view is a view of its own";
}

namespace {

// Every float uniform that the programs of the context were given, checked for non-finite values.
int nonFiniteUniforms() {
    int bad = 0;
    for (GLuint prog = 1; prog < 2048; prog++) {
        if (!glIsProgram(prog)) continue;
        GLint count = 0;
        glGetProgramiv(prog, GL_ACTIVE_UNIFORMS, &count);
        for (GLint u = 0; u < count; u++) {
            char name[256];
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(prog, GLuint(u), sizeof name, nullptr, &size, &type, name);
            if (std::string(name).compare(0, 3, "gl_") == 0) continue;  // GL's own state, not ours
            int components = type == GL_FLOAT                                 ? 1
                             : type == GL_FLOAT_VEC2                          ? 2
                             : type == GL_FLOAT_VEC3                          ? 3
                             : type == GL_FLOAT_VEC4 || type == GL_FLOAT_MAT2 ? 4
                             : type == GL_FLOAT_MAT3                          ? 9
                             : type == GL_FLOAT_MAT4                          ? 16
                                                                              : 0;
            if (!components) continue;
            float v[16];
            glGetUniformfv(prog, glGetUniformLocation(prog, name), v);
            for (int i = 0; i < components; i++)
                if (!std::isfinite(v[i])) {
                    ADD_FAILURE() << "program " << prog << " uniform " << name << "[" << i << "] = " << v[i];
                    bad++;
                }
        }
    }
    return bad;
}

}  // namespace

TEST_F(ShadowMapFrames, LightSweptThroughTheHorizonReachesGlOnlyAsFiniteValues) {
    useObjects(twoBalls());
    tiltView();
    shadowMaps technique;
    noShadows none;
    for (int step = 12; step >= -12; step--) {
        double angle = step * 0.25 * M_PI / 180.0;  // 3 degrees above to 3 below, through 0
        setLight(vec3d(std::cos(angle), 0.3 * std::cos(angle), std::sin(angle)));
        if (step == 0) setLight(vec3d(1, 0.3, 0));
        for (int details = 0; details < 8; details++) {
            shadow_detail1 = details & 1;
            shadow_detail2 = (details >> 1) & 1;
            shadow_detail3 = (details >> 2) & 1;
            SCOPED_TRACE(testing::Message() << "light " << step * 0.25 << " degrees high, switches "
                                            << shadow_detail1 << shadow_detail2 << shadow_detail3);
            std::string shadowed = frame(technique, 300, 200);
            EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
            EXPECT_EQ(nonFiniteUniforms(), 0);
            // At and below the horizon no shadow is drawn: the lit scene, as "None" draws it. The
            // two diagnostic views still show the light's box below the horizon, where it is
            // finite; at the horizon itself there is no box, and the lit scene is drawn.
            bool diagnostic = shadow_detail2 || shadow_detail3;
            if (scenetest::world().lightDir.z < 0.004f) {
                bool lit = shadowed == frame(none, 300, 200);
                EXPECT_EQ(lit, !diagnostic || step == 0);
            }
        }
    }
}

namespace {

// A floating ball whose shadow on the ground is centred on c under the light L.
drawObject ballShadowing(const vec3d& c, double height, const vec3d& L, const vec3d& color) {
    return ball(vec3d(c.x + L.x / L.z * height, c.y + L.y / L.z * height, height), ballSize, color);
}

vec3d unit(const vec3d& v) { return v / v.mag(); }

}  // namespace

TEST_F(ShadowMapFrames, SlantedLightLeavesTheGroundBeyondTheMapLitAndKeepsTheShadowsInside) {
    tiltView();
    shadowMaps maps;
    penumbraLimitMaps limits;
    // Shadows straddling the map's square at its east edge (x = 1.5) and its west edge (x = -1.5):
    // those balls cover the map's outermost texels. Beyond the edge the ground must be lit, the
    // part of the shadow inside the square stays. (The light leans the balls east, so neither
    // stands between the camera in the south and the ground beyond its edge.)
    const vec3d east(1.42, 0.3, 0), west(-1.42, -0.3, 0);
    struct Case {
        vec3d L;
        shadowMaps* technique;
        const char* name;
    } cases[] = {
        {unit(vec3d(0.4, -0.3, 0.85)), &maps, "Shadow Maps"},
        {unit(vec3d(0.4, -0.3, 0.85)), &limits, "Penumbra Limit Maps"},
        {unit(vec3d(0.3, -0.2, 0.9)), &maps, "Shadow Maps"},
        {unit(vec3d(0.3, -0.2, 0.9)), &limits, "Penumbra Limit Maps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", light (" << c.L.x << ", " << c.L.y << ", " << c.L.z << ")");
        useObjects({ball(ballA, ballSize, vec3d(0.9, 0.5, 0.2)),
                    ballShadowing(east, 0.5, c.L, vec3d(0.2, 0.7, 0.4)),
                    ballShadowing(west, 0.5, c.L, vec3d(0.3, 0.4, 0.8))});
        setLight(c.L);
        scenetest::drawFrame(*c.technique, 900, 600);
        vec3d L = vec3d(scenetest::world().lightDir);
        const double lit = litGround(L);
        // Inside the square: the middle of each shadow, and the part of the straddling shadows
        // short of the edge.
        for (const vec3d& p : {groundShadowOf(ballA, L), east - vec3d(0.07, 0, 0), west + vec3d(0.07, 0, 0)}) {
            expectRGB(seen(p), ambientGround, ambientGround, ambientGround, 2,
                      testing::Message() << "shadow inside the map at (" << p.x << ", " << p.y << ")");
        }
        // Beyond the edges, level with the covered edge texels and clear of the shadows
        // themselves: lit.
        for (const vec3d& p : {vec3d(1.8, 0.3, 0), vec3d(1.95, 0.25, 0), vec3d(-1.8, -0.3, 0), vec3d(-1.95, -0.25, 0)}) {
            expectRGB(seen(p), lit, lit, lit, 2,
                      testing::Message() << "ground beyond the map at (" << p.x << ", " << p.y << ")");
        }
    }
}

TEST_F(ShadowMapFrames, DiagnosticViewsShowTheLightsBoxWithTheLightBelowTheHorizon) {
    useObjects(twoBalls());
    tiltView();
    shadowMaps maps;
    penumbraLimitMaps limits;
    noShadows none;
    const vec3d L = unit(vec3d(0.3, 0.2, -0.9));
    setLight(L);
    const std::string litScene = frame(none, 900, 600);
    // The map coordinates of a world point (box 3 x 3 over the ground, 3 high, along the light).
    auto mapCoords = [&](const vec3d& p) {
        double g = scenetest::world().ground;
        double x = p.x - L.x / L.z * (p.z - g), y = p.y - L.y / L.z * (p.z - g);
        return vec3d((x + 1.5) / 3, (y + 1.5) / 3, (g + 3 - p.z) / 3);
    };
    for (shadowMaps* technique : {static_cast<shadowMaps*>(&maps), static_cast<shadowMaps*>(&limits)}) {
        SCOPED_TRACE(technique == &maps ? "Shadow Maps" : "Penumbra Limit Maps");
        // The coordinates view: ground coloured by s and t.
        shadow_detail2 = 0;
        shadow_detail3 = 1;
        std::string coords = frame(*technique, 900, 600);
        EXPECT_FALSE(coords == litScene);
        for (const vec3d& p : {vec3d(-1.0, -0.5, 0), vec3d(0.6, 1.0, 0), vec3d(1.2, -1.1, 0), vec3d(-0.3, 0.5, 0)}) {
            vec3d st = mapCoords(p);
            auto px = seen(p);
            EXPECT_NEAR(px[0], (st.x - std::floor(st.x)) * 255, 2) << "red = s at (" << p.x << ", " << p.y << ")";
            EXPECT_NEAR(px[1], (st.y - std::floor(st.y)) * 255, 2) << "green = t at (" << p.x << ", " << p.y << ")";
        }
        // The light-source view: the balls purple where the map sees them, in the top-left corner.
        shadow_detail3 = 0;
        shadow_detail2 = 1;
        std::string view = frame(*technique, 900, 600);
        EXPECT_FALSE(view == litScene);
        const int n = 512;
        for (const vec3d& b : {ballA, ballB}) {
            vec3d st = mapCoords(b);
            int x = int(st.x * n), y = 600 - n + int(st.y * n);
            ASSERT_TRUE(x >= 0 && x < n && y >= 600 - n && y < 600);
            const unsigned char* p = (const unsigned char*)&view[(size_t(y) * 900 + x) * 3];
            expectRGB({p[0], p[1], p[2], 255}, 255, 0, 255, 1,
                      testing::Message() << "ball (" << b.x << ", " << b.y << ") seen from below the horizon");
        }
        const unsigned char* outside = (const unsigned char*)&view[(size_t(100) * 900 + 700) * 3];
        expectRGB({outside[0], outside[1], outside[2], 255}, clearRGB[0], clearRGB[1], clearRGB[2], 1,
                  testing::Message() << "outside the light's view");
    }
}

TEST_F(ShadowMapFrames, AtEveryResolutionPointsNearerTheLightThanTheMapAreLitAndFartherOnesShadowed) {
    useObjects(twoBalls());
    tiltView();
    shadowMaps maps;
    penumbraLimitMaps limits;
    const vec3d L(0, 0, 1);
    setLight(L);
    noShadows none;
    scenetest::drawFrame(none, 900, 600);
    const vec3d top = ballA + L * (0.9 * ballSize);
    const std::array<int, 4> unshadowedTop = seen(top);
    for (int res = 0; res < 3; res++)
        for (shadowMaps* technique : {static_cast<shadowMaps*>(&maps), static_cast<shadowMaps*>(&limits)}) {
            SCOPED_TRACE(testing::Message() << shadowmap_res_names[res] << (technique == &maps ? ", Shadow Maps" : ", Penumbra Limit Maps"));
            shadowmap_res = res;
            scenetest::drawFrame(*technique, 900, 600);
            // The ground below a ball lies farther from the light than the ball the map holds there.
            for (const vec3d& b : {ballA, ballB})
                expectRGB(seen(groundShadowOf(b, L)), ambientGround, ambientGround, ambientGround, 2,
                          testing::Message() << "ground under the ball at (" << b.x << ", " << b.y << ")");
            // The ground the map holds nothing over, and the ball's top, which is the map's own
            // nearest surface there: lit as without shadows.
            for (const vec3d& p : {vec3d(-1.0, -0.5, 0), vec3d(1.3, 1.2, 0)})
                expectRGB(seen(p), litGround(L), litGround(L), litGround(L), 2,
                          testing::Message() << "open ground at (" << p.x << ", " << p.y << ")");
            expectRGB(seen(top), unshadowedTop[0], unshadowedTop[1], unshadowedTop[2], 1,
                      testing::Message() << "top of the ball");
        }
}
