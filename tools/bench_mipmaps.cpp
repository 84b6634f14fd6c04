// Mipmap chain builders side by side: the library's integer box filter against GLU's general
// resampler, on square RGBA images. Run under a display (xvfb-run) for the GL context.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "glutil/texture.h"
#include "tools/bench.h"

namespace {

// One small hidden window for the whole run, so every benchmark uploads into a real context.
bool glContext() {
    static bool ready = [] {
        benchGlutInit();
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
        glutInitWindowSize(16, 16);
        glutCreateWindow("lighting-bench");
        // Another benchmark's event loop reaches this window too; GLUT ends the run for a window
        // without a display callback.
        glutDisplayFunc([] {});
        glutHideWindow();
        return glewInit() == GLEW_OK;
    }();
    return ready;
}

std::vector<unsigned char> image(int side) {
    std::vector<unsigned char> pixels(size_t(side) * side * 4);
    std::mt19937 rng(1);
    for (unsigned char& p : pixels) p = static_cast<unsigned char>(rng());
    return pixels;
}

template <class Build>
void buildChain(benchmark::State& state, Build build) {
    if (!glContext()) {
        state.SkipWithError("no GL context");
        return;
    }
    const int side = int(state.range(0));
    std::vector<unsigned char> pixels = image(side);
    GLuint tex;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    for (auto _ : state) {
        build(side, pixels.data());
        glFinish();
    }
    glDeleteTextures(1, &tex);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

void BM_FastMipmaps(benchmark::State& state) {
    buildChain(state, [](int side, const unsigned char* p) {
        oglBuildFast2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, side, side, GL_RGBA, GL_UNSIGNED_BYTE, p);
    });
}

void BM_GluMipmaps(benchmark::State& state) {
    buildChain(state, [](int side, const unsigned char* p) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, side, side, GL_RGBA, GL_UNSIGNED_BYTE, p);
    });
}

}  // namespace

BENCHMARK(BM_FastMipmaps)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GluMipmaps)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);
