/*
 * Uploads images as textures and draws them on quadrilaterals. oglTexture makes and binds a name,
 * then oglUploadTexture2D picks the path: byte BGRA pixels are first rewritten as RGBA in a
 * private buffer, a single level goes straight to GL, square RGBA or BGRA images get their mipmaps
 * from oglBuildFast2DMipmaps, and other shapes or formats go to GLU. The fast builder makes its
 * coarser rows with oglBuildFastRow. Filters and wrap are set after the upload, and a closing
 * oglCheck ends the process if GL reported an error.
 */
#include "glutil/texture.h"

#include <GL/glu.h>

#include <memory>

#include "glutil/program.h"

void oglTextureType(oglTexture_t mode, unsigned int target) {
    GLenum mag, min;
    switch (mode) {
        case oglTexture_nearest: mag = GL_NEAREST, min = GL_NEAREST; break;
        case oglTexture_linear: mag = GL_LINEAR, min = GL_LINEAR; break;
        case oglTexture_mipmap: mag = GL_LINEAR, min = GL_LINEAR_MIPMAP_LINEAR; break;
        default: return;
    }
    glTexParameterf(target, GL_TEXTURE_MAG_FILTER, float(mag));
    glTexParameterf(target, GL_TEXTURE_MIN_FILTER, float(min));
}

void convertBGRAtoRGBA(unsigned char* dst, const unsigned char* src, int n) {
    for (int i = 0; i < n; i++, dst += 4, src += 4) {
        // All four bytes are read before any is written, so dst may be the same array as src.
        unsigned char b = src[0], g = src[1], r = src[2], a = src[3];
        dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
    }
}

void convertARGBtoRGBA(unsigned char* dst, const unsigned char* src, int n) {
    for (int i = 0; i < n; i++, dst += 4, src += 4) {
        unsigned char a = src[0], r = src[1], g = src[2], b = src[3];
        dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
    }
}

// Bytes one texel of (format, type) takes in client memory; generous for unknown pairs, since
// it only sizes a scratch image whose content does not matter.
static size_t texelBytes(int format, int type) {
    size_t channels;
    switch (format) {
        case GL_RED: case GL_GREEN: case GL_BLUE: case GL_ALPHA: case GL_LUMINANCE:
        case GL_DEPTH_COMPONENT: case GL_STENCIL_INDEX: case GL_COLOR_INDEX: channels = 1; break;
        case GL_LUMINANCE_ALPHA: channels = 2; break;
        case GL_RGB: case GL_BGR: channels = 3; break;
        case GL_RGBA: case GL_BGRA: channels = 4; break;
        default: return 16;
    }
    // Plain types store each channel separately, so GL_RGB with GL_UNSIGNED_SHORT takes 2 * 3 = 6
    // bytes; the packed types listed hold a whole texel in one value, whatever the channel count.
    switch (type) {
        case GL_UNSIGNED_BYTE: case GL_BYTE: return channels;
        case GL_UNSIGNED_SHORT: case GL_SHORT: return 2 * channels;
        case GL_UNSIGNED_INT: case GL_INT: case GL_FLOAT: return 4 * channels;
        case GL_UNSIGNED_BYTE_3_3_2: case GL_UNSIGNED_BYTE_2_3_3_REV: return 1;
        case GL_UNSIGNED_SHORT_5_6_5: case GL_UNSIGNED_SHORT_5_6_5_REV:
        case GL_UNSIGNED_SHORT_4_4_4_4: case GL_UNSIGNED_SHORT_4_4_4_4_REV:
        case GL_UNSIGNED_SHORT_5_5_5_1: case GL_UNSIGNED_SHORT_1_5_5_5_REV: return 2;
        default: return 4 * channels;
    }
}

void oglUploadTexture2D(const unsigned char* data, int w, int h, oglTexture_t mode, int srcFormat,
                        int srcType, int internalFormat, int wrap, int target) {
    // Owns any scratch or converted image; source points into it or at the caller's data, so it
    // must live until the upload calls return.
    std::unique_ptr<unsigned char[]> buffer;
    const unsigned char* source = data;
    if (w <= 0 || h <= 0) {
        // Nothing to allocate or rewrite; GL itself reports a negative size at the checkpoint.
    } else if (!data) {
        // Storage only. A single level takes GL's own null-pointer form; mipmap builders read
        // their source, so they get a scratch image big enough for any row alignment.
        if (mode == oglTexture_mipmap) {
            // GL aligns rows to at most 8 bytes, so 8 spare bytes a row cover the padding: 3 RGB
            // byte texels take 9, padded to 16, and 17 are reserved.
            size_t bytes = size_t(w) * h * texelBytes(srcFormat, srcType) + size_t(h) * 8;
            buffer.reset(new unsigned char[bytes]);
            source = buffer.get();
        }
    } else if (srcFormat == GL_BGRA &&
               (srcType == GL_UNSIGNED_BYTE || srcType == GL_UNSIGNED_INT_8_8_8_8_REV)) {
        void (*convert)(unsigned char*, const unsigned char*, int) =
            srcType == GL_UNSIGNED_BYTE ? convertBGRAtoRGBA : convertARGBtoRGBA;
        size_t row = size_t(w) * 4;
        buffer.reset(new unsigned char[row * h]);
        // Converts one row per call, as the converters count texels in an int, which w * h could
        // overflow.
        for (int y = 0; y < h; y++) convert(buffer.get() + row * y, data + row * y, w);
        source = buffer.get();
        srcFormat = GL_RGBA;
        srcType = GL_UNSIGNED_BYTE;
    }

    GLint gluError = 0;
    if (mode != oglTexture_mipmap)
        glTexImage2D(target, 0, internalFormat, w, h, 0, srcFormat, srcType, source);
    else if (w == h && (srcFormat == GL_RGBA || srcFormat == GL_BGRA))
        oglBuildFast2DMipmaps(target, internalFormat, w, w, srcFormat, srcType, source);
    else
        gluError = gluBuild2DMipmaps(target, internalFormat, w, h, srcFormat, srcType, source);
    buffer.reset();
    // GLU rejects some arguments itself, without raising a GL error; that is the same failure.
    if (gluError != 0) {
        const GLubyte* text = gluErrorString(GLenum(gluError));
        oglExit("after texture build", text ? reinterpret_cast<const char*>(text) : "gluBuild2DMipmaps failed");
    }

    oglTextureType(mode, GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    oglCheck("after texture build");
}

void oglBuildFastRow(int n, const unsigned int* rowA, const unsigned int* rowB, unsigned int* out) {
    // Bytes 0 and 2 are summed in 16-bit lanes; bytes 1 and 3 are pre-shifted down by two so
    // their four-way sums also fit; +2 per lane rounds the mean half up.
    for (int i = 0; i < n; i++) {
        // Each byte is averaged on its own, so channel order does not matter. Bytes 0, 0, 1 and 1
        // give (2 + 2) >> 2 = 1, and four of 255 give 1022 >> 2 = 255, so no lane spills into the
        // next.
        unsigned int u0 = rowB[2 * i], u1 = rowB[2 * i + 1];
        unsigned int u2 = rowA[2 * i], u3 = rowA[2 * i + 1];
        unsigned int even = (((u0 & 0x00FF00FFu) + (u1 & 0x00FF00FFu) + (u2 & 0x00FF00FFu) +
                              (u3 & 0x00FF00FFu) + 0x00020002u) >> 2) & 0x00FF00FFu;
        unsigned int odd = (((u0 >> 2) & 0x3FC03FC0u) + ((u1 >> 2) & 0x3FC03FC0u) +
                            ((u2 >> 2) & 0x3FC03FC0u) + ((u3 >> 2) & 0x3FC03FC0u) + 0x00800080u) &
                           0xFF00FF00u;
        out[i] = even + odd;
    }
}

extern "C" void oglBuildFast2DMipmaps(int target, int internalFormat, int w, int h, int format,
                                      int type, const void* data) {
    if (w <= 0 || h <= 0) {
        // No chain to build: level 0 alone, and GL reports a negative size as its own error.
        glTexImage2D(target, 0, internalFormat, w, h, 0, format, type, data);
        return;
    }
    // Two scratch images for the whole chain, used in turn; the caller's pixels are only read.
    size_t texels = size_t(w) * size_t(h);
    std::unique_ptr<unsigned int[]> a(new unsigned int[texels]);
    std::unique_ptr<unsigned int[]> b(new unsigned int[texels]);
    // A chain of more than one level needs non-null data, as the coarser levels are computed from
    // it, and w must equal h, as the loop ends on width alone.
    const unsigned int* source = static_cast<const unsigned int*>(data);
    for (int level = 0;; level++) {
        glTexImage2D(target, level, internalFormat, w, h, 0, format, type, source);
        // Level 0 comes from the caller, so a is written first; after that the target is whichever
        // image is not being read, and no level overwrites its own source.
        unsigned int* dest = source == a.get() ? b.get() : a.get();
        // Halving rounds down: 5 x 5 gives 2 x 2 from its first four rows and columns, then 1 x 1,
        // which is uploaded before w2 = 0 ends the loop.
        int h2 = h >> 1, w2 = w >> 1;
        if (w2 == 0) break;
        for (int y = 0; y < h2; y++)
            oglBuildFastRow(w2, source + size_t(w) * (2 * y), source + size_t(w) * (2 * y + 1),
                            dest + size_t(w2) * y);
        w = w2;
        h = h2;
        source = dest;
    }
}

oglTexture::oglTexture(const unsigned char* data, int w, int h, oglTexture_t mode, int srcFormat,
                       int srcType, int internalFormat, int wrap, int target)
    : handle(0) {
    glGenTextures(1, &handle);
    glBindTexture(target, handle);
    try {
        oglUploadTexture2D(data, w, h, mode, srcFormat, srcType, internalFormat, wrap, target);
    } catch (...) {
        // The destructor does not run when a constructor throws, for instance when a scratch
        // allocation fails, so the name is deleted here.
        glDeleteTextures(1, &handle);
        throw;
    }
}

oglTexture::~oglTexture() { glDeleteTextures(1, &handle); }

void oglTextureQuad(const vorn::Vector3dT<double>& tl, const vorn::Vector3dT<double>& tr,
                    const vorn::Vector3dT<double>& bl, const vorn::Vector3dT<double>& br) {
    // A quad strip takes its corners in pairs, here bottom then top; listing them round the edge
    // would make the shape cross itself.
    glBegin(GL_QUAD_STRIP);
    glTexCoord2f(0, 0), glVertex3d(bl.x, bl.y, bl.z);
    glTexCoord2f(1, 0), glVertex3d(br.x, br.y, br.z);
    glTexCoord2f(0, 1), glVertex3d(tl.x, tl.y, tl.z);
    glTexCoord2f(1, 1), glVertex3d(tr.x, tr.y, tr.z);
    glEnd();
}

void oglTextureQuad(const oglTexture& t, const vorn::Vector3dT<double>& tl,
                    const vorn::Vector3dT<double>& tr, const vorn::Vector3dT<double>& bl,
                    const vorn::Vector3dT<double>& br) {
    glBindTexture(GL_TEXTURE_2D, t.handle);
    glEnable(GL_TEXTURE_2D);
    oglTextureQuad(tl, tr, bl, br);
}
