// The tiled antialiased screenshot. The tiles are drawn off-screen, at one size whatever the
// window's, so a small window neither multiplies the number of passes nor changes the picture.
#include <GL/glew.h>
#include <GL/glx.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "glutil/ppm.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "harness/harness.h"
#include "harness/internal.h"

using vorn::Viewpoint;

namespace {

// Where the tiles are drawn while it lives: a size x size buffer apart from the window, with
// the window's colour, depth, stencil and samples.
//
// Preferably a pbuffer of the window's own configuration, made current with the window's
// context: a window-system buffer, drawn exactly as the window itself draws, so a tile is
// byte for byte what a window of the tile's size showed. (Framebuffer objects are rasterised
// differently by some drivers: llvmpipe's edges and multisample resolve differ from its window's
// in about one pixel in a thousand.) Without pbuffers, a framebuffer object of the same formats.
class tileTarget {
public:
    tileTarget(int size, bool preferWindowSystemBuffer) : size(size) {
        if (!preferWindowSystemBuffer || !openPbuffer()) openFramebufferObject();
    }
    ~tileTarget() {
        if (pbuffer) {
            glXMakeContextCurrent(display, window, windowRead, context);
            glXDestroyPbuffer(display, pbuffer);
        }
        if (drawn) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            GLuint buffers[] = {colour, depth, resolvedColour};
            glDeleteRenderbuffers(3, buffers);
            GLuint framebuffers[] = {drawn, resolved};
            glDeleteFramebuffers(2, framebuffers);
        }
    }
    tileTarget(const tileTarget&) = delete;
    tileTarget& operator=(const tileTarget&) = delete;

    bool usable() const { return complete; }

    // The finished tile's pixels, R, G, B, A bytes, bottom row first.
    const unsigned char* pixels() {
        if (resolved) {
            // Samples are read through a single-sampled copy, as a window resolves its own.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved);
            glBlitFramebuffer(0, 0, size, size, 0, 0, size, size, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            glBindFramebuffer(GL_FRAMEBUFFER, resolved);
        }
        rb.read(0, 0, size, size, oglReadback::rgba);
        const unsigned char* p = static_cast<const unsigned char*>(rb.getData());
        if (resolved) glBindFramebuffer(GL_FRAMEBUFFER, drawn);
        return p;
    }

private:
    bool openPbuffer() {
        display = glXGetCurrentDisplay();
        context = glXGetCurrentContext();
        window = glXGetCurrentDrawable();
        windowRead = glXGetCurrentReadDrawable();
        int id = 0;
        if (!display || !context || glXQueryContext(display, context, GLX_FBCONFIG_ID, &id) != Success) return false;
        const int wanted[] = {GLX_FBCONFIG_ID, id, None};
        int n = 0;
        GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), wanted, &n);
        if (!configs) return false;
        int drawables = 0;
        if (n > 0) glXGetFBConfigAttrib(display, configs[0], GLX_DRAWABLE_TYPE, &drawables);
        if (n > 0 && (drawables & GLX_PBUFFER_BIT)) {
            const int extent[] = {GLX_PBUFFER_WIDTH, size, GLX_PBUFFER_HEIGHT, size, GLX_PRESERVED_CONTENTS, True, None};
            pbuffer = glXCreatePbuffer(display, configs[0], extent);
        }
        XFree(configs);
        if (pbuffer && !glXMakeContextCurrent(display, pbuffer, pbuffer, context)) {
            glXDestroyPbuffer(display, pbuffer);
            pbuffer = 0;
        }
        complete = pbuffer != 0;
        return complete;
    }

    void openFramebufferObject() {
        if (!GLEW_VERSION_3_0 && !GLEW_ARB_framebuffer_object) return;
        GLint depthBits = 0, stencilBits = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        GLenum depthFormat = stencilBits > 0 ? GL_DEPTH24_STENCIL8
                             : depthBits > 24 ? GL_DEPTH_COMPONENT32
                             : depthBits > 16 ? GL_DEPTH_COMPONENT24
                             : depthBits > 0  ? GL_DEPTH_COMPONENT16
                                              : 0;
        GLenum depthAttachment = stencilBits > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;

        glGenFramebuffers(1, &drawn);
        glBindFramebuffer(GL_FRAMEBUFFER, drawn);
        colour = attach(GL_COLOR_ATTACHMENT0, GL_RGBA8, samples);
        if (depthFormat) depth = attach(depthAttachment, depthFormat, samples);
        complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (samples > 0) {
            glGenFramebuffers(1, &resolved);
            glBindFramebuffer(GL_FRAMEBUFFER, resolved);
            resolvedColour = attach(GL_COLOR_ATTACHMENT0, GL_RGBA8, 0);
            complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, drawn);
        oglCheck("after snapshot framebuffer setup");
    }

    GLuint attach(GLenum attachment, GLenum format, GLint withSamples) {
        GLuint buffer = 0;
        glGenRenderbuffers(1, &buffer);
        glBindRenderbuffer(GL_RENDERBUFFER, buffer);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, withSamples, format, size, size);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        return buffer;
    }

    int size;
    bool complete = false;
    // The pbuffer, and what was current before it.
    Display* display = nullptr;
    GLXContext context = nullptr;
    GLXDrawable window = 0, windowRead = 0;
    GLXPbuffer pbuffer = 0;
    // The framebuffer object.
    GLint samples = 0;
    GLuint drawn = 0, resolved = 0;
    GLuint colour = 0, depth = 0, resolvedColour = 0;
};

// Box-filters the part of one tile that falls inside the output image: output pixels x.. and
// y.. up to the tile's end or the image's edge, each the truncated mean of its aa x aa samples.
void filterTile(const unsigned char* tile, int tileSize, int aa, int x, int y, int ow, int oh, int w, int h,
                std::vector<unsigned char>& out) {
    const int div = aa * aa;
    int xe = my_min(x + ow, w), ye = my_min(y + oh, h);
    for (int oy = y; oy < ye; oy++) {
        unsigned char* dst = &out[(size_t(oy) * w + x) * 3];
        const unsigned char* rowBase = tile + size_t((oy - y) * aa) * tileSize * 4;
        for (int ox = x; ox < xe; ox++, dst += 3) {
            const unsigned char* s0 = rowBase + size_t((ox - x) * aa) * 4;
            unsigned r = 0, g = 0, b = 0;
            for (int sy = 0; sy < aa; sy++) {
                const unsigned char* s = s0 + size_t(sy) * tileSize * 4;
                for (int sx = 0; sx < aa; sx++, s += 4) {
                    r += s[0];
                    g += s[1];
                    b += s[2];
                }
            }
            if (div != 1) {
                r /= div;
                g /= div;
                b /= div;
            }
            dst[0] = (unsigned char)r;
            dst[1] = (unsigned char)g;
            dst[2] = (unsigned char)b;
        }
    }
}

// Writes the image (rows bottom first) as a PPM file, reporting on standard output.
void writeSnapshot(const char* filename, int w, int h, int aa, std::vector<unsigned char>& out) {
    FILE* f = fopen(filename, "wb");
    if (!f) {
        printf("Can't create file '%s'!\n", filename);
        fflush(stdout);
        return;
    }
    struct stat st;
    bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
    std::string file = oglEncodePPM(w, h, out.data(), oglRows::bottomFirst);
    std::vector<unsigned char>().swap(out);
    bool ok = fwrite(file.data(), 1, file.size(), f) == file.size() && fflush(f) == 0 && !ferror(f);
    int err = ok ? 0 : errno;
    if (fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        // A cut-off image is worse than none; devices and pipes are not ours to remove.
        if (regular) remove(filename);
        printf("Can't write file '%s': %s!\n", filename, strerror(err ? err : EIO));
        fflush(stdout);
        return;
    }
    printf("Wrote %d x %d pixel %d-way antialiased image to '%s'\n", w, h, aa, filename);
    fflush(stdout);
}

}  // namespace

void oglScreenshot(int w, int h, int aa, const char* filename) {
    oglScreenshotInTiles(w, h, aa, filename, 1024, true);
}

void oglScreenshotInTiles(int w, int h, int aa, const char* filename, int tileSize, bool preferWindowSystemBuffer) {
    if (!myCtl || !myScene) {
        printf("Can't take a snapshot before the event loop has a controller and a scene!\n");
        return;
    }
    // A factor beyond the tile would leave tiles covering no output pixel, and the loop below
    // would never advance.
    int maxAA = tileSize;
    if (w < 1 || h < 1 || aa < 1 || aa > maxAA || w > INT_MAX / aa || h > INT_MAX / aa) {
        printf("Can't take a %d x %d snapshot %d-way antialiased: need a size of at least 1 x 1 "
               "and a factor from 1 to %d in this window!\n",
               w, h, aa, maxAA);
        return;
    }
    std::vector<unsigned char> out;  // bottom row first
    {
        tileTarget target(tileSize, preferWindowSystemBuffer);
        if (!target.usable()) {
            printf("Can't take a snapshot: no %d x %d off-screen buffer to draw it in!\n", tileSize, tileSize);
            return;
        }
        int W = w * aa, H = h * aa;
        Viewpoint big = myCtl->getViewpoint(W, H);
        printf("Rendering %d x %d (pre-AA) snapshot in pieces of size %d x %d \n", W, H, tileSize, tileSize);
        int ow = tileSize / aa, oh = tileSize / aa;
        out.resize(size_t(w) * h * 3);
        for (int y = 0; y < h; y += oh) {
            for (int x = 0; x < w; x += ow) {
                printf("Rendering output section starting at (%d,%d) \n", x, y);
                fflush(stdout);  // progress is for watching, also through a pipe
                // The tile's camera: the tileSize x tileSize sub-window of the large image whose
                // lower-left sample is (x aa, y aa).
                Viewpoint tile(big.E, big.R + double(x * aa) * big.X + double(y * aa) * big.Y, big.X,
                               big.Y, tileSize, tileSize);
                oglStartFrame(tile);
                myScene->draw(tile);
                filterTile(target.pixels(), tileSize, aa, x, y, ow, oh, w, h, out);
            }
        }
    }
    writeSnapshot(filename, w, h, aa, out);
}
