// 2-D textures from pixels in memory, with an integer box-filter mipmap chain for square
// 8-bit RGBA/BGRA images and GLU's resampler for everything else.
#pragma once
#include <GL/glew.h>

#include "math/vector.h"

// Sampling modes; values are stored and passed as integers.
enum oglTexture_t {
    oglTexture_nearest = 0,  // GL_NEAREST both ways, level 0 only
    oglTexture_linear = 1,   // GL_LINEAR both ways, level 0 only
    oglTexture_mipmap = 2,   // GL_LINEAR / GL_LINEAR_MIPMAP_LINEAR, every level down to width 1
};

// Sets the filters of the texture bound to `target`; a mode outside 0..2 sets nothing.
void oglTextureType(oglTexture_t mode, unsigned int target);

// Byte-order rewrites of n 4-byte texels into RGBA order.
void convertBGRAtoRGBA(unsigned char* dst, const unsigned char* src, int n);
void convertARGBtoRGBA(unsigned char* dst, const unsigned char* src, int n);

// Uploads an image into the texture bound to `target`. Null `data` only gives the texture
// storage of the right size (content undefined). Wrap applies to both S and T.
void oglUploadTexture2D(const unsigned char* data, int w, int h, oglTexture_t mode,
                        int srcFormat = GL_RGBA, int srcType = GL_UNSIGNED_BYTE,
                        int internalFormat = GL_RGBA8, int wrap = GL_CLAMP_TO_EDGE,
                        int target = GL_TEXTURE_2D);

// Drop-in for gluBuild2DMipmaps on square images of four 8-bit channels: uploads level 0 and
// every 2x2-averaged coarser level down to width 1. Plain C name, so C callers can link it.
extern "C" void oglBuildFast2DMipmaps(int target, int internalFormat, int w, int h, int format,
                                      int type, const void* data);

// n texels of one coarser row from two adjacent finer rows: per byte, (a+b+c+d+2)>>2.
void oglBuildFastRow(int n, const unsigned int* rowA, const unsigned int* rowB, unsigned int* out);

// One texture name, built in the constructor and deleted with the object. Left bound.
class oglTexture {
public:
    GLuint handle;

    oglTexture(const unsigned char* data, int w, int h, oglTexture_t mode = oglTexture_linear,
               int srcFormat = GL_RGBA, int srcType = GL_UNSIGNED_BYTE,
               int internalFormat = GL_RGBA8, int wrap = GL_CLAMP_TO_EDGE,
               int target = GL_TEXTURE_2D);
    ~oglTexture();
    oglTexture(const oglTexture&) = delete;
    oglTexture& operator=(const oglTexture&) = delete;
};

// One textured quadrilateral: tl/tr on the texture's top edge (t = 1), bl/br on its bottom.
// This form binds and enables nothing.
void oglTextureQuad(const vorn::Vector3dT<double>& tl, const vorn::Vector3dT<double>& tr,
                    const vorn::Vector3dT<double>& bl, const vorn::Vector3dT<double>& br);
// Binds `t` to GL_TEXTURE_2D and enables 2-D texturing (both left so), then draws as above.
void oglTextureQuad(const oglTexture& t, const vorn::Vector3dT<double>& tl,
                    const vorn::Vector3dT<double>& tr, const vorn::Vector3dT<double>& bl,
                    const vorn::Vector3dT<double>& br);
