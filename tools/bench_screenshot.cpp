// The harness's tiled screenshot against plain frames: the 4096 x 4096, 2-way antialiased
// snapshot (64 tiles of 1024 x 1024, drawn off-screen whatever the window's size) next to 256
// ordinary frames of a 1000 x 700 window and the 256 window-sized tiles of 512 x 512 it once took,
// drawn without readback. The scene is the demo's objects and
// ground under the harness's lights. Run under a display (xvfb-run) for the GL context.
#include <GL/glew.h>
#include <GL/freeglut.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness/harness.h"
#include "harness/internal.h"
#include "scene/world.h"
#include "tools/bench.h"

namespace {

class objectsScene : public oglDrawable {
public:
    drawWorld world;
    objectsScene() { world.modelMat = vorn::mat4::identity(); }
    void draw(const vorn::Viewpoint&) override {
        world.drawGround();
        world.drawObjects();
    }
};

// A 1000 x 700 window of our own.
bool harnessWindow() {
    static int window = [] {
        benchGlutInit();
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
        glutInitWindowSize(1000, 700);
        int id = glutCreateWindow("harness bench");
        glutDisplayFunc([] {});
        glewInit();
        // The server answers the new window's size in its own time: wait for it, up to 5 s.
        auto sized = [] { return glutGet(GLUT_WINDOW_WIDTH) == 1000 && glutGet(GLUT_WINDOW_HEIGHT) == 700; };
        for (int i = 0; i < 5000 && !sized(); i++) {
            glutMainLoopEvent();
            usleep(1000);
        }
        return sized() ? id : 0;
    }();
    if (!window) return false;
    glutSetWindow(window);
    return true;
}

// The harness in that window, installed as oglEventloop would install it, without entering the
// main loop. Without the window the benchmark is skipped, and false returned.
bool harnessReady(benchmark::State& state) {
    if (!harnessWindow()) {
        state.SkipWithError("no 1000 x 700 GL window");
        return false;
    }
    static oglTrackballController camera(4.0, 60.0, vorn::Vector3dT<double>(0.5, 0.5, 0.7));
    static objectsScene scene;
    camera.axes = vorn::Axes3d(vorn::Vector3dT<double>(1, 0, 0), vorn::Vector3dT<double>(0, 0.6, 0.8),
                               vorn::Vector3dT<double>(0, -0.8, 0.6));
    myCfg = oglOptions();
    myCtl = &camera;
    myScene = &scene;
    joy_fd = -1;
    return true;
}

// Standard output goes to /dev/null while the screenshot prints its 66 progress lines.
class QuietStdout {
public:
    QuietStdout() {
        fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout() {
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }

private:
    int saved;
};

void BM_Screenshot4096x4096AA2(benchmark::State& state) {
    if (!harnessReady(state)) return;
    std::string file = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") + "/bench-snapshot.ppm";
    for (auto _ : state) {
        QuietStdout quiet;
        oglScreenshot(4096, 4096, 2, file.c_str());
    }
    remove(file.c_str());
    state.counters["tiles"] = 64;
}
BENCHMARK(BM_Screenshot4096x4096AA2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PlainWindowFrames256(benchmark::State& state) {
    if (!harnessReady(state)) return;
    for (auto _ : state)
        for (int i = 0; i < 256; i++) ogl_main_display();
    state.counters["frames"] = 256;
}
BENCHMARK(BM_PlainWindowFrames256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The tiles a snapshot of this window took when they were drawn in the window itself (512 x 512),
// drawn and shown, but neither read back nor filtered.
void BM_TileFramesWithoutReadback256(benchmark::State& state) {
    if (!harnessReady(state)) return;
    vorn::Viewpoint big = myCtl->getViewpoint(8192, 8192);
    for (auto _ : state)
        for (int ty = 0; ty < 16; ty++)
            for (int tx = 0; tx < 16; tx++) {
                vorn::Viewpoint tile(big.E, big.R + double(tx * 512) * big.X + double(ty * 512) * big.Y,
                                     big.X, big.Y, 512, 512);
                oglStartFrame(tile);
                myScene->draw(tile);
                oglEndFrame();
            }
    glFinish();
    state.counters["tiles"] = 256;
}
BENCHMARK(BM_TileFramesWithoutReadback256)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
