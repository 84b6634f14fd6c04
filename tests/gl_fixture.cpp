#include "tests/gl_fixture.h"

#include <GL/glu.h>

#include <cstdio>
#include <cstdlib>

namespace gltest {
extern int argc_saved;
extern char** argv_saved;

static int windowId = 0;

static void noDisplay() {}

void window(int w, int h) {
    if (!windowId) {
        static char prog[] = "gltest";
        static char* fakeArgv[] = {prog, nullptr};
        int argc = 1;
        glutInitWindowSize(w, h);
        glutInit(&argc, argv_saved ? argv_saved : fakeArgv);
        glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_STENCIL);
        glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
        windowId = glutCreateWindow("gltest");
        glutDisplayFunc(noDisplay);
        glewInit();
    } else {
        glutSetWindow(windowId);
        glutReshapeWindow(w, h);
    }
    for (int i = 0; i < 200; i++) {
        glutMainLoopEvent();
        if (i > 2 && glutGet(GLUT_WINDOW_WIDTH) == w && glutGet(GLUT_WINDOW_HEIGHT) == h) break;
    }
    if (glutGet(GLUT_WINDOW_WIDTH) != w || glutGet(GLUT_WINDOW_HEIGHT) != h) {
        fprintf(stderr, "gltest: window stayed %d x %d, wanted %d x %d\n", glutGet(GLUT_WINDOW_WIDTH),
                glutGet(GLUT_WINDOW_HEIGHT), w, h);
        abort();
    }
    // Mesa resizes the back buffer at the next swap; without it a grown window would drop
    // everything drawn outside its old size.
    glutSwapBuffers();
    glFinish();
    glViewport(0, 0, w, h);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    drainErrors();
}

std::array<int, 4> pixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return {p[0], p[1], p[2], p[3]};
}

std::string pixelsRGB(int w, int h) {
    std::string out(size_t(w) * h * 3, '\0');
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, &out[0]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return out;
}

vorn::Vector3dT<double> project(const vorn::mat4& m, const vorn::Vector3dT<double>& p, int w, int h) {
    double c[4];
    for (int i = 0; i < 4; i++) c[i] = m(i, 0) * p.x + m(i, 1) * p.y + m(i, 2) * p.z + m(i, 3);
    double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
    return vorn::Vector3dT<double>((nx + 1) * 0.5 * w, (ny + 1) * 0.5 * h, (nz + 1) * 0.5);
}

GLenum drainErrors() {
    GLenum first = GL_NO_ERROR;
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
        if (first == GL_NO_ERROR) first = e;
    return first;
}

}  // namespace gltest
