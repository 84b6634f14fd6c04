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

#include <algorithm>
#include <cmath>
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

// The centre and radius of a ball holding every object whole (each object inside its own ball
// of radius size).
static void objectCloud(const drawWorld& world, vorn::Vector3dT<double>& centre, double& radius) {
    double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
    for (const drawObject& o : world.objects) {
        const double p[3] = {o.pos.x, o.pos.y, o.pos.z};
        for (int k = 0; k < 3; k++) {
            lo[k] = std::min(lo[k], p[k] - o.size);
            hi[k] = std::max(hi[k], p[k] + o.size);
        }
    }
    centre = vorn::Vector3dT<double>(0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2]));
    radius = 0.0;
    for (const drawObject& o : world.objects) radius = std::max(radius, (o.pos - centre).mag() + o.size);
}

int main(int argc, char** argv) {
    oglOptions options;
    options.title = "Harness Example";
    options.stencilBuffer = true;
    options.background = vorn::Vector3dT<double>(0.1, 0.12, 0.2);
    oglSetup(options, &argc, argv);

    // Orbit the middle of the objects' cloud, seen from the south and above, from just far
    // enough for the whole cloud to fit the window's narrower angle (the field of view is
    // horizontal), with a little room around it.
    worldScene* scene = new worldScene;
    vorn::Vector3dT<double> centre;
    double radius;
    objectCloud(scene->world, centre, radius);
    const double fov = 60.0, halfWidth = std::tan(0.5 * fov * M_PI / 180.0);
    const double halfNarrow = std::atan(halfWidth * std::min(1.0, double(options.height) / options.width));
    oglTrackballController* camera = new oglTrackballController(1.1 * radius / std::sin(halfNarrow), fov, centre);
    camera->axes = vorn::Axes3d(vorn::Vector3dT<double>(1, 0, 0), vorn::Vector3dT<double>(0, 0.6, 0.8),
                                vorn::Vector3dT<double>(0, -0.8, 0.6));

    printf("Left drag: turn; right drag: zoom; P: snapshot.ppm; D/S: depth/stencil view; q: quit\n");
    fflush(stdout);
    return oglEventloop(camera, scene);
}
