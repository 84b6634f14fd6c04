// Textures and the fast mipmap chain, checked against CPU reductions and GLU in a real context.
#include "glutil/texture.h"

#include <GL/glu.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/gl_fixture.h"

namespace {

// Builds small images on the CPU, uploads them as textures, and compares what OpenGL reads back
// with bytes worked out by per-block averaging, by GLU or by hand. The level helpers query
// whatever is bound to GL_TEXTURE_2D, so the texture tests rely on the constructor leaving its
// texture bound, and must finish reading one texture before binding another. Tests on the
// TextureTest fixture start with an open window, while the row and byte-order tests work on plain
// arrays. Later tests cover storage without data, filters, quad drawing, release of the name and
// the fatal exit on upload errors.
typedef std::vector<unsigned char> Bytes;

// The generator's sequence is fixed by the C++ standard, so a seed gives the same bytes on every
// run and a failure can be reproduced.
Bytes randomImage(int w, int h, int channels, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(size_t(w) * h * channels);
    for (unsigned char& c : b) c = static_cast<unsigned char>(rng() & 0xFF);
    return b;
}

// One coarser level of an RGBA image: each channel the mean of its 2x2 block, rounded half up.
Bytes reduce(const Bytes& src, int w, int h) {
    // Halving drops an odd last row and column: a 3x3 level gives 1x1 from its first 2x2 block. A
    // 1x1 level gives an empty result.
    int w2 = w / 2, h2 = h / 2;
    Bytes out(size_t(w2) * h2 * 4);
    for (int y = 0; y < h2; y++)
        for (int x = 0; x < w2; x++)
            for (int c = 0; c < 4; c++) {
                // Returns int so that four bytes can be summed without wrapping. With w = 4, texel
                // (1, 2), channel 3 is byte (2 * 4 + 1) * 4 + 3 = 39.
                auto at = [&](int xx, int yy) { return int(src[(size_t(yy) * w + xx) * 4 + c]); };
                int sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                // Adding 2 before dividing rounds a half up: 0,0,1,1 gives 4 / 4 = 1, while
                // 0,0,0,1 gives 3 / 4 = 0. The largest case, 1020 + 2, still gives 255 and fits a
                // byte.
                out[(size_t(y) * w2 + x) * 4 + c] = static_cast<unsigned char>((sum + 2) / 4);
            }
    return out;
}

// A level that was never defined reports size 0, and v stays 0 if the query fails, so 0 marks the
// end of a chain.
int levelSize(GLenum which, int level) {
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, which, &v);
    return v;
}

// The bound GL_TEXTURE_2D's level as tightly packed bytes of `format`.
Bytes readLevel(int level, GLenum format = GL_RGBA, int channels = 4) {
    int w = levelSize(GL_TEXTURE_WIDTH, level), h = levelSize(GL_TEXTURE_HEIGHT, level);
    Bytes b(size_t(w) * h * channels);
    // The default alignment of 4 pads each row to a multiple of four bytes. A 2x2 luminance level
    // has a 4-byte buffer, and its second row would then be written at offset 4, past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, b.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return b;
}

// Counts defined levels upward from 0 by width alone, so for a non-square chain the width must be
// the longer side. The limit of 20 ends the loop whatever the driver reports.
int levelCount() {
    int n = 0;
    while (n < 20 && levelSize(GL_TEXTURE_WIDTH, n) > 0) n++;
    return n;
}

// The quad test's sample points at 16 and 48 are the quarter centres of this 64x64 window, so the
// two sizes must change together.
class TextureTest : public GLTest {
protected:
    void SetUp() override { openWindow(64, 64); }
};

TEST(FastRow, AveragesEachByteOfTheTwoByTwoBlockRoundingHalfUp) {
    struct Case {
        const char* what;
        unsigned a0, a1, b0, b1;  // rowA[0], rowA[1], rowB[0], rowB[1]
        unsigned expected;
    };
    // Every word packs four independent bytes. In the last case the lowest bytes are 1, 5, 9 and
    // 13: 28 + 2 = 30, and 30 / 4 gives 7, the lowest byte expected. In the lanes case each byte
    // averages two 255s and two 0s: 512 / 4 = 128 = 0x80.
    const Case cases[] = {
        {"bytes 0,0,1,1 round up to 1", 0, 0, 0x01010101, 0x01010101, 0x01010101},
        {"bytes 0,0,0,1 round down to 0", 0, 0, 0, 0x01010101, 0},
        {"all ones stay all ones", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
        {"255,255,255,254 stays 255", 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFEFEFEFE, 0xFFFFFFFF},
        {"lowest byte does not carry into the next", 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {"highest byte does not overflow", 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000},
        {"even and odd lanes apart", 0x00FF00FF, 0x00FF00FF, 0xFF00FF00, 0xFF00FF00, 0x80808080},
        {"each byte its own mean", 0x04030201, 0x08070605, 0x0C0B0A09, 0x100F0E0D, 0x0A090807},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const unsigned rowA[2] = {c.a0, c.a1}, rowB[2] = {c.b0, c.b1};
        // A start value that no case expects, so a call that writes nothing fails even where the
        // answer is 0.
        unsigned out = 0x12345678;
        // The count is of output texels; each one consumes two texels from both rows.
        oglBuildFastRow(1, rowA, rowB, &out);
        EXPECT_EQ(out, c.expected) << std::hex << out;
    }
}

TEST(FastRow, MatchesAPerByteMeanOnRandomRows) {
    std::mt19937 rng(7);
    const int n = 4096;
    // The extra last element is a sentinel: it must still hold its pattern after the call, which
    // shows that exactly n texels were the limit.
    std::vector<unsigned> rowA(2 * n), rowB(2 * n), out(n + 1, 0xDEADBEEF);
    for (int i = 0; i < 2 * n; i++) rowA[i] = rng(), rowB[i] = rng();
    oglBuildFastRow(n, rowA.data(), rowB.data(), out.data());
    for (int i = 0; i < n; i++) {
        unsigned expected = 0;
        for (int byte = 0; byte < 4; byte++) {
            auto b = [&](unsigned w) { return (w >> (8 * byte)) & 0xFF; };
            // The mean is at most (4 * 255 + 2) >> 2 = 255, so shifting it back into place cannot
            // disturb the neighbouring byte.
            unsigned mean = (b(rowA[2 * i]) + b(rowA[2 * i + 1]) + b(rowB[2 * i]) + b(rowB[2 * i + 1]) + 2) >> 2;
            expected |= mean << (8 * byte);
        }
        // Asserting stops at the first wrong texel instead of reporting up to 4096 of them.
        ASSERT_EQ(out[i], expected) << "texel " << i;
    }
    EXPECT_EQ(out[n], 0xDEADBEEFu) << "wrote past n texels";
}

TEST_F(TextureTest, MipmappedSquareImageUploadsEveryLevelAsTheRoundedMeanOfTheLevelAbove) {
    struct Case {
        int side;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {32, {32, 16, 8, 4, 2, 1}},
        {6, {6, 3, 1}},  // 3 -> 1 uses only the first two rows and columns
        {1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + " x " + std::to_string(c.side));
        Bytes image = randomImage(c.side, c.side, 4, 100 + c.side);
        // The constructor gets a writable pointer to the image, so an untouched copy is kept to
        // compare with at the end.
        const Bytes original = image;
        oglTexture t(image.data(), c.side, c.side, oglTexture_mipmap, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8,
                     GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
        ASSERT_EQ(levelCount(), int(c.widths.size()));
        Bytes expected = image;
        int w = c.side;
        for (int level = 0; level < int(c.widths.size()); level++) {
            SCOPED_TRACE("level " + std::to_string(level));
            EXPECT_EQ(levelSize(GL_TEXTURE_WIDTH, level), c.widths[level]);
            EXPECT_EQ(levelSize(GL_TEXTURE_HEIGHT, level), c.widths[level]);
            EXPECT_TRUE(readLevel(level) == expected);
            // Each level is derived from the already rounded level above, not from the full image,
            // so rounding accumulates just as it does in the chain under test. After the 1x1 level
            // the result is empty and goes unused.
            expected = reduce(expected, w, w);
            w /= 2;
        }
        EXPECT_TRUE(image == original) << "the caller's pixels were written";
    }
}

TEST_F(TextureTest, FastChainMatchesGluBuild2DMipmapsOnAPowerOfTwoImage) {
    const int side = 64;
    Bytes image = randomImage(side, side, 4, 42);
    GLuint names[2];
    glGenTextures(2, names);
    glBindTexture(GL_TEXTURE_2D, names[0]);
    oglBuildFast2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, side, side, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    std::vector<Bytes> fast;
    // The fast chain has to be copied out here, because the next bind makes the level helpers look
    // at GLU's texture.
    for (int level = 0; level < levelCount(); level++) fast.push_back(readLevel(level));
    glBindTexture(GL_TEXTURE_2D, names[1]);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, side, side, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    ASSERT_EQ(int(fast.size()), levelCount());
    // Side 64 halves through 32, 16, 8, 4 and 2 to 1, which makes seven levels. This also keeps
    // two equally truncated chains from passing.
    ASSERT_EQ(fast.size(), 7u);
    for (int level = 0; level < levelCount(); level++) {
        SCOPED_TRACE("level " + std::to_string(level));
        Bytes glu = readLevel(level);
        // GLU's box filter for an exact halving rounds the same way, so the chains are identical.
        EXPECT_TRUE(glu == fast[level]);
    }
    glDeleteTextures(2, names);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureTest, MipmapsOfOtherImagesComeFromGlu) {
    struct Case {
        const char* what;
        int w, h;
        GLenum format, internalFormat;
        int channels;
        int levels;
    };
    // The longer side sets the number of levels: 8x4, 4x2, 2x1 and 1x1 make four, since the
    // shorter side stays at 1 once it gets there.
    const Case cases[] = {
        {"non-square RGBA", 8, 4, GL_RGBA, GL_RGBA8, 4, 4},
        {"square luminance", 16, 16, GL_LUMINANCE, GL_LUMINANCE8, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = randomImage(c.w, c.h, c.channels, 9);
        oglTexture t(image.data(), c.w, c.h, oglTexture_mipmap, c.format, GL_UNSIGNED_BYTE, c.internalFormat,
                     GL_REPEAT, GL_TEXTURE_2D);
        std::vector<Bytes> ours;
        for (int level = 0; level < levelCount(); level++) ours.push_back(readLevel(level, c.format, c.channels));
        EXPECT_EQ(int(ours.size()), c.levels);

        GLuint ref;
        glGenTextures(1, &ref);
        glBindTexture(GL_TEXTURE_2D, ref);
        gluBuild2DMipmaps(GL_TEXTURE_2D, c.internalFormat, c.w, c.h, c.format, GL_UNSIGNED_BYTE, image.data());
        // Must be an assertion, as the loop below indexes ours by the reference texture's levels.
        ASSERT_EQ(levelCount(), int(ours.size()));
        for (int level = 0; level < levelCount(); level++)
            EXPECT_TRUE(readLevel(level, c.format, c.channels) == ours[level]) << "level " << level;
        glDeleteTextures(1, &ref);
    }
}

TEST_F(TextureTest, BgraSourcesAreRewrittenToRgba) {
    struct Case {
        const char* what;
        GLenum format, type;
        oglTexture_t mode;
        unsigned char expected[4];
    };
    // Every source texel is 10, 20, 30, 40 in memory. Read as B, G, R, A that is red 30, green 20,
    // blue 10, alpha 40; read as A, R, G, B the leading 10 moves to the end as alpha.
    const Case cases[] = {
        {"BGRA bytes", GL_BGRA, GL_UNSIGNED_BYTE, oglTexture_nearest, {30, 20, 10, 40}},
        {"BGRA bytes, fast mipmaps", GL_BGRA, GL_UNSIGNED_BYTE, oglTexture_mipmap, {30, 20, 10, 40}},
        {"ARGB words", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, oglTexture_linear, {20, 30, 40, 10}},
        {"ARGB words, fast mipmaps", GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, oglTexture_mipmap, {20, 30, 40, 10}},
        {"RGBA passes unchanged", GL_RGBA, GL_UNSIGNED_BYTE, oglTexture_nearest, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image(16);
        // All four texels are equal, so averaging changes nothing and the same expected bytes hold
        // for the 1x1 mipmap level too.
        for (int i = 0; i < 16; i++) image[i] = static_cast<unsigned char>(10 * (i % 4 + 1));
        oglTexture t(image.data(), 2, 2, c.mode, c.format, c.type, GL_RGBA8, GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
        for (int level = 0; level < levelCount(); level++) {
            Bytes got = readLevel(level);
            for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(int(got[i]), int(c.expected[i % 4])) << "byte " << i;
        }
        // The reordering must not happen in the caller's buffer.
        EXPECT_EQ(image, Bytes({10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40}));
    }
}

// The count is in texels, not bytes. All eight source bytes differ, so any misplaced byte shows,
// and the second texel checks that the step is four bytes.
TEST(ByteOrder, ConvertersReorderEveryTexel) {
    const unsigned char src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    unsigned char bgra[8], argb[8];
    convertBGRAtoRGBA(bgra, src, 2);
    convertARGBtoRGBA(argb, src, 2);
    EXPECT_EQ(Bytes(bgra, bgra + 8), Bytes({3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_EQ(Bytes(argb, argb + 8), Bytes({2, 3, 4, 1, 6, 7, 8, 5}));
}

// Without data the contents are undefined, so only the sizes and the number of levels are checked.
// The 16x4 case has five levels, 16, 8, 4, 2 and 1 wide, with its height staying at 1 from the
// third on.
TEST_F(TextureTest, NullDataGivesStorageOfTheRequestedSizeInEveryMode) {
    struct Case {
        oglTexture_t mode;
        int w, h;
        GLenum format, type, internalFormat;
        int levels;
    };
    const Case cases[] = {
        {oglTexture_nearest, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, 1},
        {oglTexture_linear, 128, 64, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, GL_DEPTH_COMPONENT, 1},
        {oglTexture_linear, 32, 32, GL_RGBA, GL_FLOAT, GL_RGBA8, 1},
        {oglTexture_mipmap, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, 5},       // fast chain
        {oglTexture_mipmap, 16, 4, GL_RGBA, GL_FLOAT, GL_RGBA8, 5},                // GLU
        {oglTexture_mipmap, 8, 8, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE8, 4},  // GLU
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", " + std::to_string(c.w) + " x " + std::to_string(c.h));
        oglTexture t(nullptr, c.w, c.h, c.mode, c.format, c.type, c.internalFormat, GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
        EXPECT_NE(t.handle, 0u);
        EXPECT_EQ(levelSize(GL_TEXTURE_WIDTH, 0), c.w);
        EXPECT_EQ(levelSize(GL_TEXTURE_HEIGHT, 0), c.h);
        EXPECT_EQ(levelCount(), c.levels);
    }
}

// GL_REPEAT is already OpenGL's default wrap, so the first row alone could not show that it was
// set; the other rows use different modes. The last row shows wrap being set even where the
// filters are left alone.
TEST_F(TextureTest, FiltersFollowTheModeAndWrapIsAlwaysSet) {
    struct Case {
        int mode;
        GLint mag, min;
        GLint wrap;
    };
    const Case cases[] = {
        {oglTexture_nearest, GL_NEAREST, GL_NEAREST, GL_REPEAT},
        {oglTexture_linear, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE},
        {oglTexture_mipmap, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_MIRRORED_REPEAT},
        {7, GL_LINEAR, GL_NEAREST_MIPMAP_LINEAR, GL_CLAMP_TO_EDGE},  // OpenGL's defaults kept
    };
    Bytes image = randomImage(4, 4, 4, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        oglTexture t(image.data(), 4, 4, oglTexture_t(c.mode), GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, c.wrap,
                     GL_TEXTURE_2D);
        // Zero is neither a filter nor a wrap mode in this table, so a query that fails cannot
        // pass by accident.
        GLint mag = 0, min = 0, s = 0, tw = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tw);
        EXPECT_EQ(mag, c.mag);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(s, c.wrap);
        EXPECT_EQ(tw, c.wrap);
    }
}

TEST_F(TextureTest, TextureQuadPutsEachImageCornerAtItsVertex) {
    // Bottom row (t = 0): red, green; top row (t = 1): blue, white.
    const unsigned char image[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    oglTexture t(image, 2, 2, oglTexture_nearest, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8, GL_CLAMP_TO_EDGE,
                 GL_TEXTURE_2D);
    typedef vorn::Vector3dT<double> V;
    struct Case {
        const char* what;
        V tl, tr, bl, br;
        int lowerLeft[3], lowerRight[3], upperLeft[3], upperRight[3];
    };
    // In the turned case the image's top left, blue, goes to vertex (1, -1) and so appears at the
    // lower right of the window.
    const Case cases[] = {
        {"upright", V(-1, 1, 0), V(1, 1, 0), V(-1, -1, 0), V(1, -1, 0),
         {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}},
        {"turned half a circle", V(1, -1, 0), V(-1, -1, 0), V(1, 1, 0), V(-1, 1, 0),
         {255, 255, 255}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}},
    };
    // With both matrices at identity, vertex coordinates from -1 to 1 span the whole window.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The default texture environment multiplies texels by the current colour, so white leaves
    // them unchanged.
    glColor4f(1, 1, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Texturing is switched off and unbound first, so the checks after the call prove that the
        // call itself enables and binds. The grey clear matches none of the four expected colours,
        // so a missing quad fails as well.
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, 0);
        glClearColor(0.5f, 0.5f, 0.5f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        oglTextureQuad(t, c.tl, c.tr, c.bl, c.br);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(GLuint(bound), t.handle);
        EXPECT_RGB_NEAR(gltest::pixel(16, 16), c.lowerLeft[0], c.lowerLeft[1], c.lowerLeft[2], 1);
        EXPECT_RGB_NEAR(gltest::pixel(48, 16), c.lowerRight[0], c.lowerRight[1], c.lowerRight[2], 1);
        EXPECT_RGB_NEAR(gltest::pixel(16, 48), c.upperLeft[0], c.upperLeft[1], c.upperLeft[2], 1);
        EXPECT_RGB_NEAR(gltest::pixel(48, 48), c.upperRight[0], c.upperRight[1], c.upperRight[2], 1);
    }

    // The plain form draws with whatever is bound and enabled, and changes neither.
    GLuint other;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    glDisable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 0, 1, 1);
    // With texturing disabled the quad takes the current colour, magenta. The texture bound here
    // is not the one drawn above, so a changed binding would show.
    oglTextureQuad(V(-1, 1, 0), V(1, 1, 0), V(-1, -1, 0), V(1, -1, 0));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), other);
    EXPECT_RGB_NEAR(gltest::pixel(16, 48), 255, 0, 255, 1);
    glDeleteTextures(1, &other);
    // The current colour is context state, so white is put back for whatever draws next.
    glColor4f(1, 1, 1, 1);
}

TEST_F(TextureTest, DeletingATextureReleasesItsName) {
    oglTexture* t = new oglTexture(nullptr, 4, 4, oglTexture_linear, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA8,
                                   GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
    // The name is copied because the object is gone when it is checked again after the delete.
    GLuint name = t->handle;
    ASSERT_TRUE(glIsTexture(name));
    delete t;
    EXPECT_FALSE(glIsTexture(name));
}

// EXPECT_DEATH runs each constructor in a child process, so the fatal exit does not end the test
// run. The Eq matcher compares the complete error output, so an extra or missing message fails
// too.
TEST_F(TextureTest, UploadErrorsEndTheProgramAfterTheBuild) {
    struct Case {
        const char* what;
        int w, h;
        oglTexture_t mode;
        GLenum format, type;
        GLint wrap;
        const char* error;
    };
    const Case cases[] = {
        {"a wrap mode that is not one", 4, 4, oglTexture_linear, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, "invalid enumerant"},
        {"a negative size", -4, 4, oglTexture_nearest, GL_RGBA, GL_UNSIGNED_BYTE, GL_REPEAT, "invalid value"},
        // GLU refuses these by its return value, without a GL error.
        {"GLU: no rows", 8, 0, oglTexture_mipmap, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_REPEAT, "invalid value"},
        {"GLU: not a pixel format", 8, 4, oglTexture_mipmap, GL_RGBA8, GL_UNSIGNED_BYTE, GL_REPEAT, "invalid enumerant"},
    };
    // 8x8 RGBA is 256 bytes, more than any case below describes, so the pixel pointer is never the
    // cause of the failure.
    Bytes image = randomImage(8, 8, 4, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DEATH(oglTexture(image.data(), c.w, c.h, c.mode, c.format, c.type, GL_RGBA8, c.wrap, GL_TEXTURE_2D),
                     ::testing::Eq(std::string("FATAL OpenGL Error in after texture build: ") + c.error + "\n"));
    }
}

}  // namespace
