// The harness's set-up: the options in force and the state shared by its units, the window (or
// game mode), and the orderly end.
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

namespace {

// GLUT's own options, which glutInit takes from the command line: those with a value and the
// flags.
const char* const glutValued[][2] = {{"-display", "NAME"}, {"-geometry", "WxH+X+Y"}};
const char* const glutFlags[] = {"-iconic", "-direct", "-indirect", "-gldebug", "-sync"};

void printHelp(const char* program, const oglOptions& o) {
    printf("usage: %s [GLUT options]\n"
           "Opens \"%s\", %d x %d pixels%s%s, and draws its scene for a camera turned\n"
           "with the mouse.\n\n"
           "Options (handed to GLUT):\n"
           "  -display NAME        the X display (default: DISPLAY)\n"
           "  -geometry WxH+X+Y    the window's size and place\n"
           "  -iconic              start iconified\n"
           "  -direct, -indirect   ask for direct or indirect rendering\n"
           "  -gldebug             check for OpenGL errors after every frame\n"
           "  -sync                synchronous X calls\n"
           "  -h, --help           this text\n"
           "Environment: GLUT_GAME_MODE=WxH:BITS draws full screen in that game mode.\n\n"
           "Mouse and keys:\n"
           "  left drag            tilt the view near the middle, twist it near the edges\n"
           "  other drag           zoom\n"
           "  + (or =), - (or _)   toggle a continuous zoom in, out\n"
           "  `                    toggle ten times slower turning\n"
           "%s%s"
           "  P                    write a 4096 x 4096 antialiased snapshot.ppm\n"
           "  q, Q, Esc            quit\n",
           program, o.title, o.width, o.height, o.depthBuffer ? ", with a depth buffer" : "",
           o.stencilBuffer ? (o.depthBuffer ? " and a stencil buffer" : ", with a stencil buffer") : "",
           o.depthBuffer ? "  D                    toggle showing the depth buffer (dark is near)\n" : "",
           o.stencilBuffer ? "  S                    toggle showing the stencil buffer (black is zero)\n" : "");
}

// An argument as a message shows it, on one line: quoted, control bytes escaped, cut after 60.
std::string shown(const char* arg) {
    std::string out;
    size_t n = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(arg); *c; c++, n++) {
        if (n == 60) return "'" + out + "'\u2026";
        char buf[8];
        if (*c == '\\') out += "\\\\";
        else if (*c == '\n') out += "\\n";
        else if (*c == '\t') out += "\\t";
        else if (*c == '\r') out += "\\r";
        else if (*c < 0x20 || *c == 0x7f) snprintf(buf, sizeof buf, "\\x%02x", *c), out += buf;
        else out += char(*c);
    }
    return "'" + out + "'";
}

// Before any window: --help prints what the harness takes and exits 0; anything GLUT would not
// take gets one line and status 2, as GLUT itself would only warn or end without a word.
void readOptions(const char* program, const oglOptions& o, int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            printHelp(program, o);
            exit(0);
        }
    }
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        bool known = false;
        for (const auto& v : glutValued)
            if (a == v[0]) {
                if (i + 1 >= argc) {
                    fprintf(stderr, "%s: option %s needs a value (see --help)\n", program, v[0]);
                    exit(2);
                }
                i++, known = true;
            }
        for (const char* f : glutFlags) known = known || a == f;
        if (!known) {
            fprintf(stderr, "%s: unknown option %s (see --help)\n", program, shown(argv[i]).c_str());
            exit(2);
        }
    }
}

}  // namespace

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
    if (argc) readOptions(program, options, *argc, argv);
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
