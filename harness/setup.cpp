// The harness's set-up: the options in force and the state shared by its units, the window (or
// game mode), and the orderly end.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "glutil/display.h"
#include "glutil/memory.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "harness/harness.h"
#include "harness/internal.h"

oglOptions myCfg;
oglController* myCtl = nullptr;
oglDrawable* myScene = nullptr;
int main_window = 0;
oglReadback rb;  // its destructor releases the texture and buffer at exit

const char* oglGameModeString(const oglOptions& o, const char* env, char* buf, size_t n) {
    if (env) return env;
    snprintf(buf, n, "%dx%d:%d", o.width, o.height, 32);
    return buf;
}

void oglSetup(const oglOptions& options, int* argc, char** argv) {
    // Every resize gives the driver new window buffers; kept off the heap's top, freed ones go
    // back to the system instead of piling up.
    oglKeepFreedMemory();
    glutInitWindowSize(options.width, options.height);
    static int fakeArgc = 1;
    static char foo[] = "foo";
    static char* fakeArgv[] = {foo, nullptr};
    // Every client says in its own name that it needs a display; GLUT's own line names none.
    const char* program = program_invocation_short_name;
    if (argc && *argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = strrchr(argv[0], '/');
        program = slash ? slash + 1 : argv[0];
    }
    oglDisplayProbe display = oglRequireDisplay(program, argc ? *argc : 0, argc ? argv : nullptr);
    if (!argc) {
        argc = &fakeArgc;
        argv = fakeArgv;
    }
    glutInit(argc, argv);
    oglCloseDisplayProbe(display);
    myCfg = options;

    unsigned mode = GLUT_DOUBLE | GLUT_RGBA | GLUT_MULTISAMPLE;
    if (myCfg.depthBuffer) mode |= GLUT_DEPTH;
    if (myCfg.stencilBuffer) mode |= GLUT_STENCIL;
    glutInitDisplayMode(mode);

    const char* env = getenv("GLUT_GAME_MODE");
    bool inGameMode = false;
    if (myCfg.fullscreen || env) {
        char text[64];
        glutGameModeString(oglGameModeString(myCfg, env, text, sizeof text));
        inGameMode = glutEnterGameMode() != 0;
    }
    if (!inGameMode) main_window = glutCreateWindow(myCfg.title);

    // Scenes built on the GL utility library compile GLSL through GLEW's entry points.
    glewInit();
    oglCheck("after init");
}

int oglGetMainWindow() {
    if (main_window == 0) printf("WARNING: Calling oglGetMainWindow before main window created!\n");
    return main_window;
}

void oglExit() {
    delete myScene;
    myScene = nullptr;
    myCtl = nullptr;
    fflush(stdout);
    exit(0);
}
