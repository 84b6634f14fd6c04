// A client program of the harness: the demo's seeded objects and ground, lit by the harness's
// own two lights and steered by its trackball.
//
//   left drag     tilt (inside the central circle) or twist (outside it)
//   right drag    zoom; '+' / '-' toggle a continuous zoom, '`' slows the mouse down
//   P             write a 4096 x 4096 2-way antialiased snapshot.ppm
//   D, S          show the depth or the stencil buffer
//   q, Escape     quit
#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdio>

#include "harness/harness.h"
#include "scene/world.h"

// The world is only a container of objects here: the harness owns the frame, so none of the
// world's own camera, lighting program or animation is used.
class worldScene : public oglDrawable {
public:
    drawWorld world;

    worldScene() { world.modelMat = vorn::mat4::identity(); }

    void draw(const vorn::Viewpoint&) override {
        // Mark the ground 64 and the objects 255 in the stencil buffer, for the 'S' view.
        glEnable(GL_STENCIL_TEST);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glStencilFunc(GL_ALWAYS, 64, 0xff);
        world.drawGround();
        glStencilFunc(GL_ALWAYS, 255, 0xff);
        world.drawObjects();
        glDisable(GL_STENCIL_TEST);
    }
};

int main(int argc, char** argv) {
    oglOptions options;
    options.title = "Harness Example";
    options.stencilBuffer = true;
    options.background = vorn::Vector3dT<double>(0.1, 0.12, 0.2);
    oglSetup(options, &argc, argv);

    // Orbit the middle of the objects' cloud, seen from the south and above.
    oglTrackballController* camera =
        new oglTrackballController(4.0, 60.0, vorn::Vector3dT<double>(0.5, 0.5, 0.7));
    camera->axes = vorn::Axes3d(vorn::Vector3dT<double>(1, 0, 0), vorn::Vector3dT<double>(0, 0.6, 0.8),
                                vorn::Vector3dT<double>(0, -0.8, 0.6));

    printf("Left drag: turn; right drag: zoom; P: snapshot.ppm; D/S: depth/stencil view; q: quit\n");
    fflush(stdout);
    return oglEventloop(camera, new worldScene);
}
