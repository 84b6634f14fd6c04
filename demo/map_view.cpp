#include "demo/map_view.h"

#include <GL/glew.h>

#include "demo/display.h"
#include "glutil/draw.h"
#include "glutil/texture.h"

namespace {

// The state for showing a depth texture as a plain grey picture in the square of the window
// at (x, y), size pixels wide, as long as it lives: every state it changes (fixed-function
// state, both matrices, the program, texture unit 0's binding and the map's comparison
// settings) is saved when it is made and put back when it goes.
class depthMapView {
public:
    depthMapView(const oglTexture& map, int x, int y, int size) {
        glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT | GL_VIEWPORT_BIT |
                     GL_TRANSFORM_BIT | GL_TEXTURE_BIT);
        glUseProgramObjectARB(0);
        glViewport(x, y, size, size);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        for (GLenum cap : {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_LIGHTING, GL_BLEND, GL_CULL_FACE}) glDisable(cap);
        glDepthMask(GL_FALSE);

        // Looked up as plain depth, near black and far white, not compared.
        glBindTexture(GL_TEXTURE_2D, map.handle);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compareMode);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, &depthMode);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnable(GL_TEXTURE_2D);
    }
    ~depthMapView() {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, compareMode);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, depthMode);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        glBindTexture(GL_TEXTURE_2D, GLuint(bound));
        glActiveTexture(GLenum(activeUnit));
        glUseProgramObjectARB(program);
    }
    depthMapView(const depthMapView&) = delete;
    depthMapView& operator=(const depthMapView&) = delete;

private:
    GLint activeUnit = 0, bound = 0, compareMode = 0, depthMode = 0;
    GLhandleARB program = 0;
};

}  // namespace

void show_map(const oglTexture& map, int x, int y, int size) {
    {
        depthMapView view(map, x, y, size);
        glColor4f(1, 1, 1, 1);
        oglTextureQuad(vorn::Vector3dT<double>(-1, 1, 0), vorn::Vector3dT<double>(1, 1, 0),
                       vorn::Vector3dT<double>(-1, -1, 0), vorn::Vector3dT<double>(1, -1, 0));
    }
    Check("After the depth map view");
}
