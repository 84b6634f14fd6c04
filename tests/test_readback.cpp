// Framebuffer readback into memory and textures, and its on-screen view, in a real context.
#include "glutil/readback.h"

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "glutil/texture.h"
#include "tests/gl_fixture.h"

namespace {

// The window opens at this size and pixelSpace is given the same figures, so the tests place
// shapes and rectangles directly in window pixels counted from the lower-left corner.
const int W = 256, H = 160;

// z sets the stored depth when depth writing is on: window depth is (1 - z) / 2, so the default 0
// lands at 0.5 and z = 0.5 at 0.25.
void pixelQuad(float x, float y, float w, float h, float z = 0) {
    glBegin(GL_QUADS);
    glVertex3f(x, y, z), glVertex3f(x + w, y, z), glVertex3f(x + w, y + h, z), glVertex3f(x, y + h, z);
    glEnd();
}

// glClear obeys the write masks, so whoever closes the colour mask to paint must reopen it first;
// the tests do that by popping the attributes they pushed.
void clearAll() {
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

// Per-pixel test patterns, one function of (x, y) within the rectangle per buffer type.
int stencilAt(int x, int y) { return (x * 7 + y * 11 + 3) & 0xFF; }
// Runs from 1/80 at (0, 0) to 72/80 at (8, 7). Up to nine columns no two pixels share a value, and
// neighbours differ by about 819 sixteen-bit steps, so a shifted or swapped pixel far exceeds the
// tolerance of 2.
double depthAt(int x, int y) { return (1 + x + 9 * y) / 80.0; }  // inside (0, 1) for 9 x 8
// The test window has no alpha bits, so alpha reads back as 255.
std::array<int, 4> colourAt(int x, int y) { return {x * 20, y * 30, 255 - x * 10, 255}; }

// Paints the pattern of `type` into the rectangle, pixel by pixel, leaving other buffers alone.
void paintPattern(oglReadback::buftype type, int x0, int y0, int w, int h) {
    gltest::pixelSpace(W, H);
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    // Depth and stencil patterns are drawn with ordinary quads, which would also leave their
    // colour behind if the mask stayed open.
    if (type != oglReadback::rgba) glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (type == oglReadback::depth) {
        // GL writes depth only while the depth test is enabled. GL_ALWAYS then stores each quad's
        // depth whatever the buffer already holds.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
    }
    if (type == oglReadback::stencil) {
        // Stencil writes likewise need their test enabled. With GL_REPLACE for all three outcomes,
        // the reference value is stored whether or not the depth test passes.
        glEnable(GL_STENCIL_TEST);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // The reference value may not change between glBegin and glEnd, which is why each
            // pixel gets a quad of its own.
            if (type == oglReadback::stencil) glStencilFunc(GL_ALWAYS, stencilAt(x, y), 0xFF);
            if (type == oglReadback::rgba) {
                auto c = colourAt(x, y);
                glColor4ub(GLubyte(c[0]), GLubyte(c[1]), GLubyte(c[2]), GLubyte(c[3]));
            }
            // Inverts the mapping of z to window depth: a wanted depth of 0.25 needs z = 1 - 0.5 =
            // 0.5.
            float z = type == oglReadback::depth ? float(1 - 2 * depthAt(x, y)) : 0.0f;
            pixelQuad(float(x0 + x), float(y0 + y), 1, 1, z);
        }
    // Reopens the colour mask and switches the tests off again; otherwise the next clearAll would
    // leave the colour buffer untouched.
    glPopAttrib();
}

// The expected value of channel c of pixel (x, y) in memory, and its tolerance.
int expectedAt(oglReadback::buftype type, int x, int y, int c) {
    // Depth is compared as 16-bit integers rounded to nearest: at (0, 0), 0.0125 * 65535 = 819.19
    // gives 819. c matters only for rgba, the one type with several channels.
    switch (type) {
        case oglReadback::depth: return int(depthAt(x, y) * 65535 + 0.5);
        case oglReadback::stencil: return stencilAt(x, y);
        default: return colourAt(x, y)[c];
    }
}

// Element i of a buffer of `type` as a number.
int element(oglReadback::buftype type, const void* data, size_t i) {
    // i counts elements, not bytes, so a depth index steps over two bytes at a time.
    if (type == oglReadback::depth) return static_cast<const GLushort*>(data)[i];
    return static_cast<const unsigned char*>(data)[i];
}

// Elements per pixel, used as the stride when indexing. Depth counts as one element, so byte sizes
// need its factor of 2 added separately.
int channels(oglReadback::buftype type) { return type == oglReadback::rgba ? 4 : 1; }

// Level 0 of the bound texture, tightly packed, texW texels a row.
std::vector<unsigned char> textureBytes(oglReadback::buftype type, int texW, int texH) {
    // glGetTexImage writes the whole level without knowing the size of the destination, so texW
    // and texH must be the texture's real dimensions. A 16 x 8 depth texture takes 256 bytes.
    size_t bytes = size_t(texW) * texH * (type == oglReadback::depth ? 2 : channels(type));
    std::vector<unsigned char> out(bytes);
    // Stencil values live in a luminance texture, so they are fetched as luminance rather than as
    // stencil.
    GLenum format = type == oglReadback::depth ? GL_DEPTH_COMPONENT : type == oglReadback::stencil ? GL_LUMINANCE : GL_RGBA;
    GLenum pixelType = type == oglReadback::depth ? GL_UNSIGNED_SHORT : GL_UNSIGNED_BYTE;
    // The caller's alignment is put back afterwards because a test checks, after calling this,
    // that the readback left its own setting of 8 in place.
    GLint saved = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &saved);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, format, pixelType, out.data());
    glPixelStorei(GL_PACK_ALIGNMENT, saved);
    return out;
}

GLint integer(GLenum what) {
    GLint v = 0;
    glGetIntegerv(what, &v);
    return v;
}

// Asks about whichever texture is bound, so callers depend on makeTex and getTex leaving their
// texture bound.
int texLevel0(GLenum what) {
    GLint v = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, what, &v);
    return v;
}

// Gives each test that uses it a window with colour and stencil at zero and depth at the far
// value, so a test needs to draw only what it wants to find.
class ReadbackTest : public GLTest {
protected:
    void SetUp() override {
        openWindow(W, H);
        clearAll();
    }
};

// Other tests use roundUp to work out texture sizes, so its edges are pinned here: zero and
// negative numbers give 1, exact powers stay, and 513 jumps to 1024.
TEST(RoundUp, GivesTheSmallestPowerOfTwoNotBelowN) {
    const int cases[][2] = {{-5, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 4}, {100, 128}, {512, 512}, {513, 1024}, {600, 1024}};
    for (auto& c : cases) EXPECT_EQ(roundUp(c[0]), c[1]) << "n = " << c[0];
}

TEST_F(ReadbackTest, ClearedDepthBufferReadsAsFar) {
    oglReadback r;
    // A row of 17 depths is 34 bytes, not a multiple of 4, so row padding would show up as wrong
    // elements. The clear value 1.0 must come back as exactly 65535.
    r.read(3, 2, 17, 9, oglReadback::depth);
    const GLushort* d = static_cast<const GLushort*>(r.getData());
    for (int i = 0; i < 17 * 9; i++) ASSERT_EQ(d[i], 65535) << "pixel " << i;
}

TEST_F(ReadbackTest, EveryBufferReadsBackBottomRowFirstTightlyPackedAndIntoTextures) {
    // Odd widths give row lengths that are not multiples of 4 bytes for depth and stencil.
    struct Case {
        oglReadback::buftype type;
        int x, y, w, h;
        int tolerance;  // depth passes through the 24-bit buffer
    };
    const Case cases[] = {
        {oglReadback::depth, 5, 3, 9, 8, 2},
        {oglReadback::depth, 40, 7, 8, 3, 2},
        {oglReadback::stencil, 5, 3, 13, 7, 0},
        {oglReadback::stencil, 0, 0, 1, 1, 0},
        {oglReadback::rgba, 11, 6, 9, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.w) + " x " + std::to_string(c.h));
        clearAll();
        paintPattern(c.type, c.x, c.y, c.w, c.h);
        // Settings the readback must neither trip over nor change: at alignment 8 a row of nine
        // depths, 18 bytes, would be padded to 24.
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);

        oglReadback r;
        r.read(c.x, c.y, c.w, c.h, c.type);
        const void* data = r.getData();
        // Exact only because r is new for each case; a reused object keeps its largest buffer, and
        // dataBytes with it.
        EXPECT_EQ(r.dataBytes, c.w * c.h * (c.type == oglReadback::depth ? 2 : channels(c.type)));
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                for (int ch = 0; ch < channels(c.type); ch++)
                    ASSERT_NEAR(element(c.type, data, (size_t(y) * c.w + x) * channels(c.type) + ch),
                                expectedAt(c.type, x, y, ch), c.tolerance)
                        << "pixel (" << x << ", " << y << ") channel " << ch;

        // The same rectangle copied into the lower-left corner of a texture of its own.
        oglTexture* t = r.makeTex();
        r.readTex(t);
        // The texture's rows are tw texels long, not c.w: a 9 x 5 rectangle sits in a 16 x 8
        // texture, and texel (0, 1) has index 16. Texels outside the rectangle are not checked.
        int tw = roundUp(c.w), th = roundUp(c.h);
        std::vector<unsigned char> tex = textureBytes(c.type, tw, th);
        for (int y = 0; y < c.h; y++)
            for (int x = 0; x < c.w; x++)
                for (int ch = 0; ch < channels(c.type); ch++)
                    ASSERT_NEAR(element(c.type, tex.data(), (size_t(y) * tw + x) * channels(c.type) + ch),
                                expectedAt(c.type, x, y, ch), c.tolerance)
                        << "texel (" << x << ", " << y << ") channel " << ch;
        delete t;

        EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
        EXPECT_EQ(integer(GL_UNPACK_ALIGNMENT), 2);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
}

TEST_F(ReadbackTest, BackBufferReadsAsRgbRowsTopFirstWhateverTheReadBufferAndAlignment) {
    // Odd and even heights (the middle row of an odd one stays), widths whose rows are not
    // multiples of 4 bytes, and a single pixel.
    struct Case {
        int x, y, w, h;
    };
    const Case cases[] = {{11, 6, 9, 5}, {3, 20, 7, 6}, {0, 0, 1, 1}, {30, 2, 12, 1}};
    // Shared by the cases on purpose, so the function must set the size both up and down: 135,
    // 126, 3 and then 36 bytes.
    std::vector<unsigned char> rgb;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at (" + std::to_string(c.x) + ", " +
                     std::to_string(c.y) + ")");
        clearAll();
        paintPattern(oglReadback::rgba, c.x, c.y, c.w, c.h);
        glPixelStorei(GL_PACK_ALIGNMENT, 8);
        // The pattern is drawn to the back buffer, so the function has to select that buffer
        // itself and then restore this setting.
        glReadBuffer(GL_FRONT);  // the front buffer holds no pattern

        oglReadBackBufferRGB(c.x, c.y, c.w, c.h, rgb);
        ASSERT_EQ(rgb.size(), size_t(c.w) * c.h * 3);
        // Row 0 is the top, while the pattern counts y from the bottom: with five rows, row 0
        // holds y = 4 and row 2 holds y = 2.
        for (int row = 0; row < c.h; row++)
            for (int x = 0; x < c.w; x++)
                for (int ch = 0; ch < 3; ch++)
                    ASSERT_EQ(int(rgb[(size_t(row) * c.w + x) * 3 + ch]), colourAt(x, c.h - 1 - row)[ch])
                        << "row " << row << " from the top, pixel " << x << ", channel " << ch;

        EXPECT_EQ(integer(GL_PACK_ALIGNMENT), 8);
        EXPECT_EQ(integer(GL_READ_BUFFER), GL_FRONT);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadBuffer(GL_BACK);
    }

    // A buffer big enough already is filled where it lies.
    rgb.assign(64 * 64 * 3, 0);
    // Shrinking from 12288 to 135 bytes must keep the same storage; an unchanged address shows
    // that no new buffer was allocated.
    const unsigned char* storage = rgb.data();
    oglReadBackBufferRGB(0, 0, 9, 5, rgb);
    EXPECT_EQ(rgb.data(), storage);
    EXPECT_EQ(rgb.size(), size_t(9 * 5 * 3));
}

void paintColour(float r, float g, float b) {
    gltest::pixelSpace(W, H);
    glColor3f(r, g, b);
    pixelQuad(0, 0, 32, 32);
    glColor3f(1, 1, 1);
}

TEST_F(ReadbackTest, FramebufferIsReadOncePerRecordedRectangle) {
    oglReadback r;
    paintColour(1, 0, 0);
    r.read(4, 4, 8, 8, oglReadback::rgba);
    // Points into the readback's own buffer, so the later read overwrites what it shows; its
    // contents are therefore checked before that.
    const unsigned char* first = static_cast<const unsigned char*>(r.getData());
    EXPECT_EQ(int(first[0]), 255);

    // A second getData keeps what the first one read, although the framebuffer changed.
    paintColour(0, 1, 0);
    const unsigned char* second = static_cast<const unsigned char*>(r.getData());
    EXPECT_EQ(second, first);
    EXPECT_EQ(int(second[0]), 255);
    EXPECT_EQ(int(second[1]), 0);

    // Recording the same rectangle again reads it afresh.
    r.read(4, 4, 8, 8, oglReadback::rgba);
    const unsigned char* third = static_cast<const unsigned char*>(r.getData());
    EXPECT_EQ(int(third[0]), 0);
    EXPECT_EQ(int(third[1]), 255);
}

TEST_F(ReadbackTest, RecordingAloneTouchesNeitherTheFramebufferNorTheMemoryCopy) {
    oglReadback r;
    EXPECT_EQ(r.data, nullptr);
    r.read(0, 0, 8, 8, oglReadback::rgba);
    EXPECT_EQ(r.data, nullptr);  // nothing read yet

    paintColour(0, 0, 1);
    r.getData();
    // A copy is needed, since data may be refilled in place and comparing it with itself would
    // prove nothing.
    std::vector<unsigned char> before(r.data, r.data + r.dataBytes);
    paintColour(1, 1, 0);
    r.read(0, 0, 8, 8, oglReadback::rgba);
    // The old bytes stay allocated after a new recording, so haveData, not a non-null data
    // pointer, tells whether they belong to the recorded rectangle.
    EXPECT_FALSE(r.haveData);
    EXPECT_TRUE(std::vector<unsigned char>(r.data, r.data + r.dataBytes) == before);
    EXPECT_RGB_NEAR(gltest::pixel(3, 3), 255, 255, 0, 0);
}

TEST_F(ReadbackTest, PixelBufferOnlyGrows) {
    oglReadback r;
    r.read(0, 0, 20, 20, oglReadback::rgba);
    void* big = r.getData();
    // 20 * 20 * 4 bytes. The next two reads need only 64 and 200, so dataBytes tells the buffer's
    // capacity, not the size of the latest rectangle.
    EXPECT_EQ(r.dataBytes, 1600);
    r.read(0, 0, 4, 4, oglReadback::rgba);
    EXPECT_EQ(r.getData(), big);
    r.read(0, 0, 10, 10, oglReadback::depth);
    EXPECT_EQ(r.getData(), big);
    EXPECT_EQ(r.dataBytes, 1600);
    r.read(0, 0, 30, 30, oglReadback::rgba);
    r.getData();
    EXPECT_EQ(r.dataBytes, 3600);
}

TEST_F(ReadbackTest, MadeTexturesArePowerOfTwoLinearAndClamped) {
    struct Case {
        oglReadback::buftype type;
        int w, h, texW, texH;
        GLint internalFormat;
    };
    const Case cases[] = {
        {oglReadback::rgba, 100, 60, 128, 64, GL_RGBA8},
        {oglReadback::depth, 1, 1, 1, 1, GL_DEPTH_COMPONENT},
        {oglReadback::stencil, 3, 5, 4, 8, GL_LUMINANCE8},
        {oglReadback::stencil, 513, 2, 1024, 2, GL_LUMINANCE8},
        {oglReadback::depth, 1, 3, 1, 4, GL_DEPTH_COMPONENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.w) + " x " + std::to_string(c.h));
        oglReadback r;
        // Only the size and type matter here, as nothing is read from the framebuffer. That is why
        // a width of 513 can be used in a window of 256.
        r.read(0, 0, c.w, c.h, c.type);
        oglTexture* t = r.makeTex();
        EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), t->handle);
        EXPECT_EQ(texLevel0(GL_TEXTURE_WIDTH), c.texW);
        EXPECT_EQ(texLevel0(GL_TEXTURE_HEIGHT), c.texH);
        GLint internal = texLevel0(GL_TEXTURE_INTERNAL_FORMAT);
        // The unsized depth format lets the driver choose the precision, so each of the usual
        // sizes is accepted.
        if (c.internalFormat == GL_DEPTH_COMPONENT)
            EXPECT_TRUE(internal == GL_DEPTH_COMPONENT || internal == GL_DEPTH_COMPONENT16 ||
                        internal == GL_DEPTH_COMPONENT24 || internal == GL_DEPTH_COMPONENT32)
                << std::hex << internal;
        else
            EXPECT_EQ(internal, c.internalFormat) << std::hex << internal;
        GLint min = 0, mag = 0, s = 0, tt = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &tt);
        EXPECT_EQ(min, GL_LINEAR);
        EXPECT_EQ(mag, GL_LINEAR);
        EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(tt, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(r.tex, nullptr) << "makeTex's texture belongs to the caller";
        delete t;
    }
}

TEST_F(ReadbackTest, OwnTextureIsRefilledForTheSameSizeAndTypeAndRemadeOtherwise) {
    oglReadback r;
    paintColour(1, 0, 0);
    r.read(0, 0, 20, 12, oglReadback::rgba);
    oglTexture* first = r.getTex();
    // Both the object's address and its GL name are kept, because a remade texture could happen to
    // get the same address.
    GLuint firstName = first->handle;
    EXPECT_EQ(r.texW, 32);
    EXPECT_EQ(r.texH, 16);

    // 17 x 9 rounds to the same 32 x 16: same texture, new contents.
    paintColour(0, 1, 0);
    r.read(0, 0, 17, 9, oglReadback::rgba);
    oglTexture* second = r.getTex();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->handle, firstName);
    std::vector<unsigned char> texels = textureBytes(oglReadback::rgba, 32, 16);
    EXPECT_EQ(int(texels[0]), 0);
    EXPECT_EQ(int(texels[1]), 255);

    // Same size, another buffer: a texture of the new kind.
    r.read(0, 0, 17, 9, oglReadback::depth);
    r.getTex();
    EXPECT_EQ(r.texType, oglReadback::depth);
    EXPECT_NE(texLevel0(GL_TEXTURE_DEPTH_SIZE), 0);
    r.read(0, 0, 17, 9, oglReadback::stencil);
    r.getTex();
    EXPECT_EQ(r.texType, oglReadback::stencil);
    EXPECT_EQ(texLevel0(GL_TEXTURE_INTERNAL_FORMAT), GL_LUMINANCE8);
    EXPECT_EQ(texLevel0(GL_TEXTURE_DEPTH_SIZE), 0);
}

// Shows a recorded rectangle into a viewport of `scale` times its size at the window origin.
void showScaled(oglReadback& r, int scale) {
    // The picture fills whatever viewport is set, so the scale is applied here, and the full
    // window is restored for later drawing.
    glViewport(0, 0, r.w * scale, r.h * scale);
    r.show();
    glViewport(0, 0, W, H);
}

TEST_F(ReadbackTest, ShowStretchesExactlyTheValidAreaOverTheViewport) {
    // A 100 x 60 rectangle has a 128 x 64 texture; only 0.78125 x 0.9375 of it is the picture.
    // A linear ramp survives linear filtering, so every shown pixel tells where it sampled.
    const int x0 = 30, y0 = 90, w = 100, h = 60, scale = 2;
    gltest::pixelSpace(W, H);
    // Rectangle pixel (i, j) gets red 2i + 2 and green 4j + 4 at its centre.
    auto vertex = [&](float x, float y) {
        // Half a pixel is taken off because vertices lie on pixel corners. Red runs from 1 to 201
        // and green from 2 to 242 across the rectangle, so the ramp is never clamped and stays
        // linear.
        glColor3f((2 * (x - 0.5f) + 2) / 255.0f, (4 * (y - 0.5f) + 4) / 255.0f, 0.5f);
        glVertex2f(float(x0) + x, float(y0) + y);
    };
    glBegin(GL_QUADS);
    vertex(0, 0), vertex(float(w), 0), vertex(float(w), float(h)), vertex(0, float(h));
    glEnd();
    glColor3f(1, 1, 1);

    oglReadback r;
    r.read(x0, y0, w, h, oglReadback::rgba);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    showScaled(r, scale);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(r.viaMemory);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);

    // Shown pixel (px, py) samples the rectangle at u = (px + 0.5) / 2 - 0.5 in pixel-index
    // units, between the centres of two rectangle pixels; there the ramp reads 2u + 2. Had the
    // whole 128 x 64 texture been stretched, the ramp would run 1.28 times steeper.
    int checked = 0;
    // The far edges are left out, since linear filtering may blend in texels beyond the rectangle
    // there. The steps give 17 rows of 39 pixels, 663 samples.
    for (int py = 2; py < h * scale - 4; py += 7)
        for (int px = 2; px < w * scale - 4; px += 5) {
            double u = (px + 0.5) / scale - 0.5, v = (py + 0.5) / scale - 0.5;
            auto p = gltest::pixel(px, py);
            ASSERT_NEAR(p[0], 2 * u + 2, 2) << "shown pixel (" << px << ", " << py << ")";
            ASSERT_NEAR(p[1], 4 * v + 4, 3) << "shown pixel (" << px << ", " << py << ")";
            checked++;
        }
    EXPECT_GT(checked, 500);
}

TEST_F(ReadbackTest, ShowPaintsDepthAndStencilAsGrey) {
    struct Case {
        oglReadback::buftype type;
        int near, far;  // grey where drawn / where left clear
    };
    const Case cases[] = {
        {oglReadback::depth, 64, 255},   // drawn at depth 0.25, cleared to 1
        {oglReadback::stencil, 200, 0},  // stencil 200 where drawn, cleared to 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        clearAll();
        gltest::pixelSpace(W, H);
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_STENCIL_TEST);
        glStencilFunc(GL_ALWAYS, 200, 0xFF);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        // One quad sets both buffers: depth 0.25, which shows as grey 0.25 * 255 = 64, and stencil
        // 200.
        pixelQuad(0, 0, 16, 32, 0.5f);  // left half of a 32 x 32 rectangle
        glPopAttrib();
        oglReadback r;
        r.read(0, 0, 32, 32, c.type);
        // Clears colour alone, so any grey seen later comes from show. Depth and stencil must
        // survive, because the rectangle has only been recorded and is not yet read.
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_STENCIL_TEST);  // must not mask the picture
        glStencilFunc(GL_NEVER, 0, 0xFF);
        showScaled(r, 2);
        EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
        glDisable(GL_STENCIL_TEST);
        // At scale 2 this pixel shows column 5, inside the drawn half; the one at 54 shows column
        // 27, in the half left clear.
        EXPECT_RGB_NEAR(gltest::pixel(10, 30), c.near, c.near, c.near, 2);
        EXPECT_RGB_NEAR(gltest::pixel(54, 30), c.far, c.far, c.far, 2);
    }
}

TEST_F(ReadbackTest, FailuresEndTheProgramAtTheirCheckpoints) {
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string line;
    };
    const Case cases[] = {
        {"error left by earlier drawing",
         [] {
             // Not a capability glEnable accepts, so it leaves an error pending, which read
             // reports before any transfer is made.
             glEnable(GL_TEXTURE_WRAP_S);
             oglReadback r;
             r.read(0, 0, 4, 4, oglReadback::rgba);
         },
         "FATAL OpenGL Error in before oglReadback read: invalid enumerant\n"},
        {"copy into a texture smaller than the rectangle",
         [] {
             oglReadback r;
             r.read(0, 0, 4, 4, oglReadback::rgba);
             oglTexture* small = r.makeTex();
             r.read(0, 0, 8, 8, oglReadback::rgba);
             r.readTex(small);
         },
         "FATAL OpenGL Error in oglReadback glCopyTexSubImage2D: invalid value\n"},
        {"stencil upload into a texture smaller than the rectangle",
         [] {
             // Repeats the previous case because stencil reaches the texture by another route, an
             // upload with glTexSubImage2D, and so fails at a different checkpoint.
             oglReadback r;
             r.read(0, 0, 4, 4, oglReadback::stencil);
             oglTexture* small = r.makeTex();
             r.read(0, 0, 8, 8, oglReadback::stencil);
             r.readTex(small);
         },
         "FATAL OpenGL Error in oglReadback glTexSubImage2D: invalid value\n"},
        {"a rectangle of negative size",
         [] {
             oglReadback r;
             // read accepts the negative width; the failure comes only when getData passes it to
             // glReadPixels.
             r.read(0, 0, -4, 4, oglReadback::rgba);
             r.getData();
         },
         "FATAL OpenGL Error in oglReadback glReadPixels: invalid value\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The statement runs in a child process, so ending the program there does not end the
        // tests. Eq compares the whole error output, so an extra line would fail too.
        EXPECT_DEATH(c.run(), ::testing::Eq(c.line));
    }
    // An invalid buffer type is stopped in read itself by an abort that prints nothing, hence the
    // check on the signal and on empty output.
    EXPECT_EXIT(
        {
            oglReadback r;
            r.read(0, 0, 4, 4, oglReadback::buftype(3));
        },
        ::testing::KilledBySignal(SIGABRT), ::testing::Eq(std::string()));
}

}  // namespace
