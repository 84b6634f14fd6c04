// The tiled antialiased screenshot.
#include <GL/glew.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "glutil/ppm.h"
#include "glutil/readback.h"
#include "harness/harness.h"
#include "harness/internal.h"

using vorn::Viewpoint;

void oglScreenshot(int w, int h, int aa, const char* filename) {
    if (!myCtl || !myScene) {
        printf("Can't take a snapshot before the event loop has a controller and a scene!\n");
        return;
    }
    // Each tile is the largest power of two up to 1024 that fits into the window.
    int tw = 1024, th = 1024;
    while (tw > myCfg.width) tw /= 2;
    while (th > myCfg.height) th /= 2;
    // A factor beyond the tile would leave tiles covering no output pixel, and the loop below
    // would never advance.
    int maxAA = my_min(tw, th);
    if (w < 1 || h < 1 || aa < 1 || aa > maxAA || w > INT_MAX / aa || h > INT_MAX / aa) {
        printf("Can't take a %d x %d snapshot %d-way antialiased: need a size of at least 1 x 1 "
               "and a factor from 1 to %d in this window!\n",
               w, h, aa, maxAA);
        return;
    }

    int W = w * aa, H = h * aa;
    Viewpoint big = myCtl->getViewpoint(W, H);
    printf("Rendering %d x %d (pre-AA) snapshot in pieces of size %d x %d \n", W, H, tw, th);
    int ow = tw / aa, oh = th / aa;
    std::vector<unsigned char> out(size_t(w) * h * 3);  // bottom row first
    const int div = aa * aa;

    for (int y = 0; y < h; y += oh) {
        for (int x = 0; x < w; x += ow) {
            printf("Rendering output section starting at (%d,%d) \n", x, y);
            fflush(stdout);  // progress is for watching, also through a pipe
            Viewpoint tile(big.E, big.R + double(x * aa) * big.X + double(y * aa) * big.Y, big.X,
                           big.Y, tw, th);
            oglStartFrame(tile);
            myScene->draw(tile);
            rb.read(0, 0, tw, th, oglReadback::rgba);
            const unsigned char* p = static_cast<const unsigned char*>(rb.getData());

            int xe = my_min(x + ow, w), ye = my_min(y + oh, h);
            for (int oy = y; oy < ye; oy++) {
                unsigned char* dst = &out[(size_t(oy) * w + x) * 3];
                const unsigned char* rowBase = p + size_t((oy - y) * aa) * tw * 4;
                for (int ox = x; ox < xe; ox++, dst += 3) {
                    const unsigned char* s0 = rowBase + size_t((ox - x) * aa) * 4;
                    unsigned r = 0, g = 0, b = 0;
                    for (int sy = 0; sy < aa; sy++) {
                        const unsigned char* s = s0 + size_t(sy) * tw * 4;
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
            oglEndFrame();
        }
    }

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
