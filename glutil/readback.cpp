/*
 * Copies rectangles of the framebuffer into memory, into textures or back onto the viewport. The
 * free functions read the back buffer at once and flip its rows, while an oglReadback records a
 * rectangle in read and fetches pixels when they are asked for. Its textures are filled either
 * from the pixels getData caches or by a copy inside GL, as viaMemory says. read must come first,
 * because it sets the formats and marks the cached pixels as out of date.
 */
#include "glutil/readback.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "glutil/program.h"

// Doubling from 1 gives 1024 for 640 and leaves 512 at 512; n must not exceed 2^30, the largest
// power of two an int holds.
int roundUp(int n) {
    int p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Rows of any width stay tightly packed in memory: byte alignment for the duration of one
// transfer, then the caller's setting back.
namespace {
class byteAligned {
public:
    explicit byteAligned(GLenum which) : which(which) {
        glGetIntegerv(which, &saved);
        glPixelStorei(which, 1);
    }
    ~byteAligned() { glPixelStorei(which, saved); }

private:
    GLenum which;
    GLint saved = 4;
};

int bytesPerPixel(oglReadback::buftype type) {
    switch (type) {
        case oglReadback::depth: return 2;
        case oglReadback::stencil: return 1;
        default: return 4;
    }
}
}  // namespace

namespace {
// The back buffer's rectangle as rows of `channels` bytes a pixel in `format`, top row first.
void readBackRows(int x, int y, int w, int h, GLenum format, int channels, std::vector<unsigned char>& out) {
    const size_t stride = size_t(w) * size_t(channels);
    out.resize(stride * h);
    GLint readBuffer;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glReadBuffer(GL_BACK);
    {
        byteAligned packed(GL_PACK_ALIGNMENT);
        glReadPixels(x, y, w, h, format, GL_UNSIGNED_BYTE, out.data());
    }
    glReadBuffer(GLenum(readBuffer));
    // GL gives the bottom row first; swapping rows in place needs no second picture's memory.
    for (int r = 0; r < h / 2; r++) {
        // With h = 5, rows 0 and 4 swap, then 1 and 3, and the middle row 2 stays where it is.
        unsigned char* top = &out[stride * r];
        std::swap_ranges(top, top + stride, &out[stride * (h - 1 - r)]);
    }
}
}  // namespace

void oglReadBackBufferRGB(int x, int y, int w, int h, std::vector<unsigned char>& rgb) {
    readBackRows(x, y, w, h, GL_RGB, 3, rgb);
}

void oglReadBackStencil(int x, int y, int w, int h, std::vector<unsigned char>& counts) {
    readBackRows(x, y, w, h, GL_STENCIL_INDEX, 1, counts);
}

oglReadback::oglReadback()
    : x(0), y(0), w(0), h(0), type(rgba), pixelType(GL_UNSIGNED_BYTE), pixelFormat(GL_RGBA),
      internalFormat(GL_RGBA8), data(nullptr), dataBytes(0), viaMemory(false), haveData(false),
      tex(nullptr), texW(0), texH(0), texType(rgba) {}

oglReadback::~oglReadback() {
    delete tex;
    delete[] data;
}

void oglReadback::read(int x_, int y_, int w_, int h_, buftype type_) {
    oglCheck("before oglReadback read");
    x = x_, y = y_, w = w_, h = h_;
    type = type_;
    haveData = false;
    switch (type) {
        case depth:
            pixelType = GL_UNSIGNED_SHORT;
            pixelFormat = GL_DEPTH_COMPONENT;
            internalFormat = GL_DEPTH_COMPONENT;
            viaMemory = false;
            break;
        case stencil:
            pixelType = GL_UNSIGNED_BYTE;
            pixelFormat = GL_LUMINANCE;
            internalFormat = GL_LUMINANCE8;
            // GL cannot copy stencil values into a luminance texture, so they go through memory,
            // read as stencil indices and uploaded as luminance.
            viaMemory = true;
            break;
        case rgba:
            pixelType = GL_UNSIGNED_BYTE;
            pixelFormat = GL_RGBA;
            internalFormat = GL_RGBA8;
            viaMemory = false;
            break;
        default: abort();
    }
}

void* oglReadback::getData() {
    int needed = w * h * bytesPerPixel(type);
    // The buffer only grows: 100 x 100 RGBA takes 40000 bytes, which a later 50 x 50 depth read of
    // 5000 reuses. Pointer and size are cleared before the allocation so that, if it throws, the
    // destructor does not free the old buffer twice.
    if (dataBytes < needed) {
        delete[] data;
        data = nullptr;
        dataBytes = 0;
        data = new unsigned char[needed];
        dataBytes = needed;
    } else if (haveData) {
        return data;
    }
    haveData = true;
    GLenum format = type == depth ? GL_DEPTH_COMPONENT : type == stencil ? GL_STENCIL_INDEX : GL_RGBA;
    {
        byteAligned pack(GL_PACK_ALIGNMENT);
        glReadPixels(x, y, w, h, format, pixelType, data);
    }
    oglCheck("oglReadback glReadPixels");
    return data;
}

oglTexture* oglReadback::makeTex() {
    int tw = roundUp(w), th = roundUp(h);
    std::unique_ptr<unsigned char[]> scratch(new unsigned char[size_t(tw) * th * bytesPerPixel(type)]);
    // Narrow power-of-two rows (1 or 2 pixels of 1 or 2 bytes) are shorter than the default
    // 4-byte row alignment would read.
    byteAligned unpack(GL_UNPACK_ALIGNMENT);
    // The texture is built before unpack goes out of scope, so byte alignment still holds during
    // the upload. The scratch pixels are never filled, so texels outside the rectangle stay
    // undefined.
    return new oglTexture(scratch.get(), tw, th, oglTexture_linear, pixelFormat, pixelType,
                          internalFormat, GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
}

void oglReadback::readTex(oglTexture* t) {
    glBindTexture(GL_TEXTURE_2D, t->handle);
    if (viaMemory) {
        const void* pixels = getData();
        {
            byteAligned unpack(GL_UNPACK_ALIGNMENT);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, pixelFormat, pixelType, pixels);
        }
        oglCheck("oglReadback glTexSubImage2D");
    } else {
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
        oglCheck("oglReadback glCopyTexSubImage2D");
    }
}

oglTexture* oglReadback::getTex() {
    int tw = roundUp(w), th = roundUp(h);
    // 640 x 480 and 600 x 400 both round to 1024 x 512, so moving between them keeps the texture.
    if (!tex || texW != tw || texH != th || texType != type) {
        delete tex;
        tex = nullptr;
        texW = tw, texH = th, texType = type;
        tex = makeTex();
    }
    readTex(tex);
    return tex;
}

void oglReadback::show() {
    if (w <= 0 || h <= 0) return;  // nothing recorded: no rectangle to stretch
    glPushAttrib(0xFFFFF);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Pixel x lands at 2x/w - 1, so 0 maps to -1 and w to 1, and y likewise with h.
    glTranslatef(-1, -1, 0);
    glScalef(2.0f / w, 2.0f / h, 1);

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    // Whatever the caller left on must not mask or tint the picture; the attribute pop puts
    // it all back.
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glColor4f(1, 1, 1, 1);

    bool wasViaMemory = viaMemory;
    // Going through memory shows the pixels cached by getData, so a second show repeats the
    // picture instead of copying whatever the framebuffer holds by then.
    viaMemory = true;
    oglTexture* t = getTex();
    viaMemory = wasViaMemory;
    glBindTexture(GL_TEXTURE_2D, t->handle);
    oglTextureType(oglTexture_linear, GL_TEXTURE_2D);

    // Only the filled corner is drawn: 640 x 480 in a 1024 x 512 texture gives s = 0.625 and r =
    // 0.9375.
    float s = float(w) / float(texW), r = float(h) / float(texH);
    glBegin(GL_QUAD_STRIP);
    glTexCoord2f(0, 0), glVertex3f(0, 0, 0);
    glTexCoord2f(s, 0), glVertex3f(float(w), 0, 0);
    glTexCoord2f(0, r), glVertex3f(0, float(h), 0);
    glTexCoord2f(s, r), glVertex3f(float(w), float(h), 0);
    glEnd();
    glPopAttrib();
}
