// Reads a rectangle of the framebuffer (depth, stencil or colour) into memory or a texture.
// `read` only records the rectangle; the pixels are taken when they are asked for.
#pragma once
#include <GL/glew.h>

#include <vector>

#include "glutil/texture.h"

// Smallest power of two >= n; 1 for n <= 1.
int roundUp(int n);

// The back buffer's rectangle from (x, y), w x h pixels, into rgb as RGB rows, top row first, as
// pictures are stored; rgb's storage is reused when it is big enough. The pack alignment and the
// read buffer are put back as they were. A GL error is left pending for the caller's own
// checkpoint, which says what the picture was for.
void oglReadBackBufferRGB(int x, int y, int w, int h, std::vector<unsigned char>& rgb);
// The same rectangle's stencil values, a byte a pixel, top row first, in the same way.
void oglReadBackStencil(int x, int y, int w, int h, std::vector<unsigned char>& counts);

class oglReadback {
public:
    enum buftype {
        depth = 0,    // unsigned 16-bit depths, 0 near .. 65535 far
        stencil = 1,  // one byte of stencil per pixel; textures show it as luminance v/255
        rgba = 2,     // R, G, B, A bytes
    };

    int x, y;  // lower-left corner, window pixels
    int w, h;
    buftype type;
    GLenum pixelType;
    GLenum pixelFormat;
    GLenum internalFormat;
    unsigned char* data;  // owned; bottom row first, rows tightly packed
    int dataBytes;
    bool viaMemory;  // fill textures through memory instead of copying on the card
    bool haveData;   // `data` holds the current rectangle
    oglTexture* tex;  // owned; kept for getTex and show
    int texW, texH;
    buftype texType;

    oglReadback();
    ~oglReadback();
    oglReadback(const oglReadback&) = delete;
    oglReadback& operator=(const oglReadback&) = delete;

    // Records the rectangle and buffer; reads nothing yet.
    void read(int x, int y, int w, int h, buftype type);
    // The rectangle's pixels in memory, read from the framebuffer at most once per `read`.
    // Owned by the readback; valid until a larger rectangle needs a bigger buffer.
    void* getData();
    // A new texture (power-of-two size) big enough for the rectangle; the caller owns it.
    oglTexture* makeTex();
    // Copies the rectangle into the lower-left corner of `t` now; `t` stays bound.
    void readTex(oglTexture* t);
    // The readback's own texture, refilled with the rectangle now.
    oglTexture* getTex();
    // Paints the rectangle over the whole viewport. Leaves identity projection and modelview
    // behind; the caller sets its own matrices again.
    void show();
};
