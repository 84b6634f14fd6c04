#include "scene/object.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include "demo/settings.h"
#include "scene/world.h"

using vorn::Vector3dT;
typedef Vector3dT<double> vec3d;

drawObject::drawObject(vorn::Random& rng) {
    // Every value is one draw, taken strictly in sequence: the scene depends on that order.
    auto f = [&rng]() { return double(rng.nextFloat()); };

    size = 0.1 + 0.1 * f();

    double px = f();
    double py = f();
    double pz = f();
    pos = vec3d(px, py, pz + 1 + size);

    // Rejection sampling inside a shell gives a direction uniform over the sphere.
    vec3d d;
    do {
        double dx = f() - 0.5;
        double dy = f() - 0.5;
        double dz = f() - 0.5;
        d = vec3d(dx, dy, dz);
    } while (!(0.04 <= d.magSqr() && d.magSqr() <= 0.25));
    vel = d / d.mag();

    double r = f();
    double g = f();
    double b = f();
    color = vec3d(r, g, b);

    orient = vorn::Axes3d();

    double sx = f();
    double sy = f();
    double sz = f();
    spin = vec3d(sx, sy, sz);

    // Random tilt of the x and y axes toward z.
    double ta = 2 * f() - 1;
    double tb = 2 * f() - 1;
    orient.x = orient.x + ta * orient.z;
    orient.y = orient.y + tb * orient.z;
    vorn::renormalise(orient);

    // Random twist about z.
    double t = 2 * f() - 1;
    orient.x = orient.x + t * orient.y;
    orient.y = orient.y - t * orient.x;
    vorn::renormalise(orient);
}

void drawObject::animate(const drawWorld& world, double dt) {
    vec3d z = orient.z;
    orient.x = orient.x + (dt * spin.x) * z;
    orient.y = orient.y + (dt * spin.y) * z;
    vorn::renormalise(orient);

    vel.z = vel.z - 9.8 * dt;
    pos = pos + dt * vel;

    // Every shape bounces as a ball of radius size; only a falling object is caught.
    if (world.ground + size > pos.z && vel.z < 0) {
        pos.z = world.ground + size;
        vel.z = vel.z * -0.93;
        vel = vel * 0.98;
        spin.y = -spin.y;
        spin = spin * 0.4;
    }
}

void multObjectTransform(const drawObject& o) {
    glTranslated(o.pos.x, o.pos.y, o.pos.z);
    // Rows of the rotation are the three axes (element (i, j) at flat index 4j + i).
    const vec3d* axes[3] = {&o.orient.x, &o.orient.y, &o.orient.z};
    double m[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 3; i++) {
        const double* a = *axes[i];
        for (int j = 0; j < 3; j++) m[4 * j + i] = a[j];
    }
    glMultMatrixd(m);
    glScaled(o.size, o.size, o.size);
}

void drawObject::draw(const drawWorld&) const {
    glPushMatrix();
    multObjectTransform(*this);
    glDisable(GL_TEXTURE_2D);
    glColor4f(float(color.x), float(color.y), float(color.z), 1.0f);
    if (void (*shape)() = shapeOf(model_mode).draw) shape();
    glPopMatrix();
}

const objectShape& shapeOf(int type) {
    // The sphere and the torus (0.5 + 0.2) as made, the teapot's spout tip (1.775), the plane's
    // corners.
    static const objectShape shapes[4] = {
        {drawSphere, 1.0f}, {drawTeapot, 1.78f}, {drawTorus, 0.7f}, {drawPlane, 1.4143f}};
    static const objectShape nothing = {nullptr, 1.0f};
    return type >= 0 && type < 4 ? shapes[type] : nothing;
}

void drawSphere() { glutSolidSphere(1.0, 10, 5); }

void drawTeapot() { glutSolidTeapot(1.0); }

void drawTorus() { glutSolidTorus(0.2, 0.5, 40, 60); }

void drawPlane() {
    glBegin(GL_TRIANGLE_FAN);
    glNormal3f(0, 0, 1);
    glVertex3f(-1, -1, 0);
    glVertex3f(1, -1, 0);
    glVertex3f(1, 1, 0);
    glVertex3f(-1, 1, 0);
    glEnd();
}
