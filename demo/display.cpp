#include "demo/display.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "demo/settings.h"
#include "scene/world.h"
#include "shadows/techniques.h"

void Exit(const char* where, const char* what) {
    fprintf(stderr, "FATALITY: OpenGL Error in %s: %s\n", where, what);
    abort();
}

void Check(const char* where) {
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) Exit(where, reinterpret_cast<const char*>(gluErrorString(err)));
}

void draw_frame(shadowMethod& method) {
    Check("Entering display routine");

    glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    Check("About to draw");

    mainObject->draw(method);
    Check("Done drawing");
}

bool display_frame() {
    // Never destroyed, like the techniques it holds: they end with the process. (A static vector
    // would free its array at exit and leave the techniques unreferenced, as leaks.)
    static std::vector<shadowMethod*>& shadows = *new std::vector<shadowMethod*>;
    if (shadows.empty())
        for (int i = 0; i < shadow_technique_count; i++) shadows.push_back(shadow_techniques[i].make());
    // A window shorter than the panel (or not yet sized) leaves no drawing area: the world's
    // aspect ratio would divide by zero. Nothing is drawn and no next frame is asked for; the
    // reshape that gives the area back brings the next redisplay.
    if (view_w <= 0 || view_h <= 0) return false;
    draw_frame(*shadows[shadow_mode]);
    return true;
}
