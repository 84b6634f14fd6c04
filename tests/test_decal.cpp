// The decal technique: its blob texture, where and how large the spot lands, the centre line,
// and that spots darken only the visible ground.
#include <algorithm>
#include <cmath>
#include <vector>

#include "math/random.h"
#include "tests/scene_fixture.h"
#include "glutil/texture.h"

using vorn::vec3;
using scenetest::grey;
using scenetest::litGround;
using scenetest::placedObject;
using scenetest::setLight;
using scenetest::shadowOf;

namespace {

const int W = 400, H = 400;

// The blob's darkest texel, 16, sits half a texel above and right of the square's centre, so
// that is where the spot is centred on the ground: (1.7 s / 32) off in x and y.
vec3 spotCentre(vec3 pos, double size, vec3 L) {
    double halfTexel = 1.7 * size / 32;
    return shadowOf(pos, L) + vec3(halfTexel, halfTexel, 0);
}

class DecalTest : public ::testing::Test {
protected:
    void SetUp() override {
        scenetest::resetSettings();
        cameraZoom = 1.0f;
        gltest::window(W, H);
        if (!decal) decal = new decalShadows;
    }
    void place(std::vector<drawObject> objs) { scenetest::world().objects = objs; }
    int groundAfter(shadowMethod& m, vec3 p) {
        scenetest::drawFrame(m, W, H);
        return grey(scenetest::pixelAt(scenetest::world(), p));
    }

    static decalShadows* decal;
    noShadows none;
};
decalShadows* DecalTest::decal = nullptr;

TEST_F(DecalTest, BlobTextureIsTheSoftDiscAsAMipmappedClampedLuminanceImage) {
    glBindTexture(GL_TEXTURE_2D, decal->tex->handle);
    unsigned char img[32 * 32];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, img);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);

    const int row16[32] = {255, 255, 255, 255, 229, 197, 165, 133, 101, 70, 51, 51, 51, 51, 51, 51,
                           51,  51,  51,  51,  51,  51,  51,  70,  101, 133, 165, 197, 229, 255, 255, 255};
    for (int j = 0; j < 32; j++) EXPECT_EQ(img[16 * 32 + j], row16[j]) << "row 16, column " << j;
    for (int k = 0; k < 32; k++) {
        EXPECT_EQ(img[0 * 32 + k], 255) << "row 0, column " << k;
        EXPECT_EQ(img[31 * 32 + k], 255) << "row 31, column " << k;
        EXPECT_EQ(img[k * 32 + 0], 255) << "column 0, row " << k;
        EXPECT_EQ(img[k * 32 + 31], 255) << "column 31, row " << k;
    }
    // Round about texel 16: symmetric across its row, its column and the diagonal.
    for (int i = 1; i < 32; i++)
        for (int j = 1; j < 32; j++) {
            EXPECT_EQ(img[i * 32 + j], img[(32 - i) * 32 + j]);
            EXPECT_EQ(img[i * 32 + j], img[j * 32 + i]);
        }

    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR_MIPMAP_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &v);
    EXPECT_EQ(v, GL_LINEAR);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &v);
    EXPECT_EQ(v, GL_CLAMP_TO_EDGE);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &v);
    EXPECT_EQ(v, GL_LUMINANCE8);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 5, GL_TEXTURE_WIDTH, &v);
    EXPECT_EQ(v, 1) << "mipmaps down to one texel";
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
}

TEST_F(DecalTest, SpotIsDarkWithin068SizeAndUntouchedBeyond136SizeAlongTheLight) {
    // The objects themselves are not drawn (a type outside the list), so the whole spot shows.
    model_mode = 4;
    struct Case {
        const char* name;
        vec3 light;
        double size;
        vec3 pos;
    } cases[] = {
        {"overhead, s 0.15", vec3(0, 0, 1), 0.15, vec3(0.5, 0.5, 0.8)},
        {"overhead, s 0.3", vec3(0, 0, 1), 0.3, vec3(0.3, 0.6, 1.2)},
        {"slanted toward +x", vec3(0.6, 0, 0.8), 0.15, vec3(0.8, 0.5, 0.8)},
        {"slanted toward -y", vec3(0.2, -0.5, 0.8), 0.18, vec3(0.4, 0.2, 0.7)},
    };
    const double dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.6, 0.8}, {-0.8, 0.6}, {-0.6, -0.8}, {0.8, -0.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setLight(c.light);
        place({placedObject(c.size, c.pos)});
        const double lit = litGround(c.light);
        vec3 centre = spotCentre(c.pos, c.size, c.light);
        scenetest::drawFrame(*decal, W, H);
        auto at = [&](double r, const double* d) {
            return grey(scenetest::pixelAt(scenetest::world(), centre + vec3(r * d[0], r * d[1], 0)));
        };
        EXPECT_NEAR(at(0, dirs[0]), 0.2 * lit, 2) << "centre";
        for (const double* d : dirs) {
            SCOPED_TRACE(::testing::Message() << "direction " << d[0] << "," << d[1]);
            // Same radii in every direction: the spot stays round, however slanted the light.
            EXPECT_NEAR(at(0.7 * 0.68 * c.size, d), 0.2 * lit, 2) << "core";
            EXPECT_NEAR(at(1.02 * c.size, d), 0.6 * lit, 0.04 * lit + 2) << "middle of the ramp";
            EXPECT_NEAR(at(1.15 * 1.36 * c.size, d), lit, 1) << "beyond the outer radius";
        }
        // Directly under the object, a slanted light has moved the spot off.
        if (c.light.x != 0 || c.light.y != 0) {
            EXPECT_NEAR(grey(scenetest::pixelAt(scenetest::world(), vec3(c.pos.x, c.pos.y, 0))), lit, 1);
        }
    }
}

TEST_F(DecalTest, OverlappingCoresMultiply) {
    model_mode = 4;
    setLight(vec3(0, 0, 1));
    place({placedObject(0.15, vec3(0.5, 0.5, 0.5)), placedObject(0.15, vec3(0.5, 0.5, 0.9))});
    EXPECT_NEAR(groundAfter(*decal, spotCentre(vec3(0.5, 0.5, 0.5), 0.15, vec3(0, 0, 1))),
                0.04 * litGround(vec3(0, 0, 1)), 2);
}

TEST_F(DecalTest, SpotNeverDarkensTheObjectOrAnObjectStandingInIt) {
    // A sphere hovering under a slanted light, a small ball on the ground in its spot's core,
    // and a sphere resting on its own spot under an overhead light.
    const vec3 L(0.6, 0, 0.8), hover(0.9, 0.5, 0.6);
    vec3 core = spotCentre(hover, 0.2, L);
    vec3 ball = core + vec3(0, 0, 0.05);
    place({placedObject(0.2, hover), placedObject(0.05, ball)});
    setLight(L);
    struct Probe {
        const char* name;
        vec3 at;
    } probes[] = {{"ball's top", ball + vec3(0, 0, 0.05)}, {"hovering sphere's top", hover + vec3(0, 0, 0.2)}};

    scenetest::drawFrame(none, W, H);
    std::vector<std::array<int, 4>> unshadowed;
    for (const Probe& p : probes) unshadowed.push_back(scenetest::pixelAt(scenetest::world(), p.at));
    scenetest::drawFrame(*decal, W, H);
    for (size_t i = 0; i < unshadowed.size(); i++) {
        SCOPED_TRACE(probes[i].name);
        auto px = scenetest::pixelAt(scenetest::world(), probes[i].at);
        EXPECT_RGB_NEAR(px, unshadowed[i][0], unshadowed[i][1], unshadowed[i][2], 1);
    }
    // The ground beside the ball is in the core.
    EXPECT_NEAR(grey(scenetest::pixelAt(scenetest::world(), core + vec3(0, -0.09, -0.002))), 0.2 * litGround(L), 2);

    // Resting on the ground under an overhead light, a sphere stands on its own spot's core.
    setLight(vec3(0, 0, 1));
    const vec3 resting(0.5, 0.5, 0.15), top = resting + vec3(0, 0, 0.15);
    place({placedObject(0.15, resting)});
    scenetest::drawFrame(none, W, H);
    auto topLit = scenetest::pixelAt(scenetest::world(), top);
    scenetest::drawFrame(*decal, W, H);
    EXPECT_RGB_NEAR(scenetest::pixelAt(scenetest::world(), top), topLit[0], topLit[1], topLit[2], 1);
}

TEST_F(DecalTest, CenterlineSwitchDrawsAHalfTransparentYellowLineFromCentreToSpot) {
    model_mode = 4;
    const vec3 L(0.6, 0, 0.8);
    setLight(L);
    const vec3 centres[] = {vec3(0.8, 0.3, 0.8), vec3(0.6, 0.8, 0.6)};
    place({placedObject(0.15, centres[0]), placedObject(0.15, centres[1])});

    // The line is drawn before the spots and is blended over the lit ground; the spot, drawn
    // after it, fails the depth test where the line lies in front of the ground.
    shadow_detail1 = 0;
    scenetest::drawFrame(none, W, H);
    std::string lit = gltest::pixelsRGB(W, H);
    scenetest::drawFrame(*decal, W, H);
    std::string plain = gltest::pixelsRGB(W, H);
    shadow_detail1 = 1;
    scenetest::drawFrame(*decal, W, H);
    std::string lined = gltest::pixelsRGB(W, H);

    for (double t : {0.25, 0.5, 0.75})
        for (const vec3& c : centres) {
            SCOPED_TRACE(::testing::Message() << "object at " << c.x << "," << c.y << ", fraction " << t);
            vec3 p = c + (shadowOf(c, L) - c) * t;
            vec3 px = scenetest::toPixel(scenetest::world(), p);
            // The line is one pixel wide: take the changed pixel nearest the projected point.
            int found = 0;
            for (int dy = -2; dy <= 2 && !found; dy++)
                for (int dx = -2; dx <= 2 && !found; dx++) {
                    size_t i = (size_t(int(px.y) + dy) * W + size_t(int(px.x) + dx)) * 3;
                    if (plain.compare(i, 3, lined, i, 3) == 0) continue;
                    found = 1;
                    for (int ch = 0; ch < 3; ch++) {
                        double under = (unsigned char)lit[i + ch];
                        double yellow = ch < 2 ? 255 : 0;
                        EXPECT_NEAR((unsigned char)lined[i + ch], 0.5 * yellow + 0.5 * under, 1.5) << "channel " << ch;
                    }
                }
            EXPECT_TRUE(found) << "no line near the point";
        }
    // Nothing else changes: away from both lines the frames agree.
    auto same = [&](vec3 p) {
        vec3 px = scenetest::toPixel(scenetest::world(), p);
        size_t i = (size_t(px.y) * W + size_t(px.x)) * 3;
        return plain.compare(i, 3, lined, i, 3) == 0;
    };
    EXPECT_TRUE(same(vec3(0.1, 0.1, 0)));
    EXPECT_TRUE(same(vec3(0.9, 0.9, 0)));
}

}  // namespace
