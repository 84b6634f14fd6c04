#include "demo/picture.h"

#include <GL/glew.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "demo/display.h"

std::vector<unsigned char> read_back_buffer(int x, int y, int w, int h) {
    const size_t stride = size_t(w) * 3;
    std::vector<unsigned char> bottomUp(stride * h), topDown(stride * h);
    GLint pack, readBuffer;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    glReadBuffer(GLenum(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    Check("Reading the picture");
    for (int r = 0; r < h; r++) std::memcpy(&topDown[stride * r], &bottomUp[stride * (h - 1 - r)], stride);
    return topDown;
}

std::string encode_png(int w, int h, const std::vector<unsigned char>& rgb) {
    std::string png;
    auto append = [](void* ctx, void* data, int size) {
        static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), size_t(size));
    };
    if (!stbi_write_png_to_func(append, &png, w, h, 3, rgb.data(), w * 3)) png.clear();
    return png;
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void remove_if_still(const std::string& path, const struct stat& made) {
    struct stat now;
    if (lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == made.st_dev &&
        now.st_ino == made.st_ino)
        unlink(path.c_str());
}
