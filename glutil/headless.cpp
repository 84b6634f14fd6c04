#include "glutil/headless.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef OGL_HAVE_EGL
#include <EGL/egl.h>
#include <EGL/eglext.h>
#endif

namespace {

// freeglut's shapes and bitmap fonts need only a current context, but each first checks that
// glutInit ran and reports it as an error, which ends the process by default. That one report
// is let pass here; any other still ends the process as freeglut would.
void glutErrorWithoutInit(const char* format, va_list args) {
    if (strstr(format, "without first calling 'glutInit'")) return;
    fprintf(stderr, "freeglut: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    exit(1);
}

#ifdef OGL_HAVE_EGL
template <class F>
F eglFunction(const char* name) {
    return reinterpret_cast<F>(eglGetProcAddress(name));
}

bool hasExtension(const char* list, const char* name) {
    const size_t n = strlen(name);
    for (const char* p = list ? strstr(list, name) : nullptr; p; p = strstr(p + n, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

// Mesa's surfaceless platform, else the first device EGL lists (Mesa's software device among
// them): neither needs a display server.
EGLDisplay displayWithoutServer() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto platformDisplay = eglFunction<PFNEGLGETPLATFORMDISPLAYEXTPROC>("eglGetPlatformDisplayEXT");
    if (!platformDisplay) return EGL_NO_DISPLAY;
    if (hasExtension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay d = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    auto queryDevices = eglFunction<PFNEGLQUERYDEVICESEXTPROC>("eglQueryDevicesEXT");
    EGLDeviceEXT device;
    EGLint devices = 0;
    if (hasExtension(client, "EGL_EXT_platform_device") && queryDevices && queryDevices(1, &device, &devices) &&
        devices > 0) {
        EGLDisplay d = platformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr)) return d;
    }
    return EGL_NO_DISPLAY;
}

// The config whose buffers are exactly a GLUT window's. EGL sorts deeper colour first (10 bits
// a channel), and any other depth of colour, alpha or depth would change what clearing, blending
// and depth tests compute.
bool windowLikeConfig(EGLDisplay d, EGLConfig& chosen) {
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                             EGL_COLOR_BUFFER_TYPE, EGL_RGB_BUFFER, EGL_NONE};
    const EGLint exact[][2] = {{EGL_RED_SIZE, 8},   {EGL_GREEN_SIZE, 8},   {EGL_BLUE_SIZE, 8}, {EGL_ALPHA_SIZE, 0},
                               {EGL_DEPTH_SIZE, 24}, {EGL_STENCIL_SIZE, 8}, {EGL_SAMPLES, 0}};
    EGLConfig configs[256];
    EGLint count = 0;
    if (!eglChooseConfig(d, wanted, configs, 256, &count)) return false;
    for (EGLint i = 0; i < count; i++) {
        bool all = true;
        for (const auto& e : exact) {
            EGLint value = -1;
            all = all && eglGetConfigAttrib(d, configs[i], e[0], &value) && value == e[1];
        }
        if (all) {
            chosen = configs[i];
            return true;
        }
    }
    return false;
}

bool openThroughEGL(int w, int h, std::string& why) {
    EGLDisplay d = displayWithoutServer();
    if (d == EGL_NO_DISPLAY) return why = "EGL offers no platform without a display server", false;
    EGLConfig config;
    if (!eglBindAPI(EGL_OPENGL_API)) return why = "EGL offers no desktop OpenGL", false;
    if (!windowLikeConfig(d, config)) return why = "EGL offers no RGB8, depth 24, stencil 8 pbuffer", false;
    const EGLint size[] = {EGL_WIDTH, w, EGL_HEIGHT, h, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(d, config, size);
    if (surface == EGL_NO_SURFACE) return why = "EGL could not make a " + std::to_string(w) + "x" + std::to_string(h) + " pbuffer", false;
    EGLContext context = eglCreateContext(d, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(d, surface, surface, context))
        return why = "EGL could not make a GL context current", false;
    return true;
}
#endif

}  // namespace

bool oglOpenHeadless(int w, int h, std::string& why) {
#ifdef OGL_HAVE_EGL
    if (!openThroughEGL(w, h, why)) return false;
    // GLEW's check for GLX extensions fails with no X display; the GL functions it loads first
    // are all there is to use.
    glewInit();
    glutInitErrorFunc(glutErrorWithoutInit);
    return true;
#else
    (void)w;
    (void)h;
    why = "built without EGL";
    return false;
#endif
}
