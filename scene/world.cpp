#include "scene/world.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cmath>

#include "demo/settings.h"
#include "glutil/program.h"
#include "glutil/readback.h"
#include "math/random.h"
#include "scene/shadow_method.h"

using vorn::mat4;

// Seconds since GLUT was initialised.
static double glutClock() { return glutGet(GLUT_ELAPSED_TIME) * 0.001; }

drawWorld::drawWorld() : ground(0.0), readback(new oglReadback), clock(glutClock) {
    // The matrices start as zero (mat4's default) until the first frame sets them.
    initObjects();
}

drawWorld::drawWorld(const drawWorld& o)
    : lightDir(o.lightDir), flatten(o.flatten), ground(o.ground), modelMat(o.modelMat), viewMat(o.viewMat),
      projMat(o.projMat), readback(new oglReadback), objects(o.objects), clock(o.clock), nextFrame(o.nextFrame),
      paused(o.paused), stepDue(o.stepDue) {}

drawWorld& drawWorld::operator=(const drawWorld& o) {
    lightDir = o.lightDir;
    flatten = o.flatten;
    ground = o.ground;
    modelMat = o.modelMat;
    viewMat = o.viewMat;
    projMat = o.projMat;
    objects = o.objects;
    clock = o.clock;
    nextFrame = o.nextFrame;
    paused = o.paused;
    stepDue = o.stepDue;
    return *this;
}

drawWorld::~drawWorld() { delete readback; }

void drawWorld::initObjects() {
    objects.clear();
    vorn::Random48 rng(1);
    for (int i = 0; i < 20; i++) objects.push_back(drawObject(rng));
}

mat4 make_flatten(double h, vorn::Vector3dT<float> L) {
    // A light at the horizon would put the shadow plane at infinity; keep the projection
    // finite by treating it as a light a hair above (or below) the horizon.
    const float minZ = 1e-6f;
    if (!(std::fabs(L.z) >= minZ)) L.z = std::signbit(L.z) ? -minZ : minZ;
    L = L * (1.0f / L.z);
    mat4 m = mat4::identity();
    m.c[2] = m.c[2] - vorn::Vector4dT<float>(L.x, L.y, L.z, 0);
    m.c[3] = m.c[3] + vorn::Vector4dT<float>(float(h * L.x), float(h * L.y), float(h * L.z), 0);
    return m;
}

void translate(mat4& m, const vorn::Vector4dT<float>& v) {
    for (int i = 0; i < 4; i++) m(i, 3) += v[i];
}

static const char* simpleVertex =
    "/* Vertex program */\n"
    "uniform mat4 clipFmWorld;\n"
    "varying vec4 color;\n"
    "varying vec3 normal;\n"
    "void main(void) { \n"
    "\tvec4 world=gl_ModelViewMatrix*gl_Vertex; /* world coords */ \n"
    "\tgl_Position=clipFmWorld*world; \n"
    "\tcolor=gl_Color;\n"
    "\tnormal=normalize(gl_NormalMatrix*gl_Normal);\n"
    "}\n";

static const char* simpleFragment =
    "/* Fragment program-- usual per-pixel lighting */\n"
    "varying vec4 color;\n"
    "varying vec3 normal;\n"
    "uniform vec4 lightDir;\n"
    "void main(void) { \n"
    "\tvec3 N=normalize(normal);\n"
    "\tfloat dotNL=clamp(dot(N,vec3(lightDir)),0.0,1.0);\n"
    "\tgl_FragColor=color*(0.1+0.8*dotNL);\n"
    "\tgl_FragColor.a=1.0;\n"
    "}\n";

// Cleared until the animation clock is first read, and again by reset(): that frame steps by 0.
static bool animStarted = false;
// The clock's reading at the last animation step.
static double lastAnim = 0.0;

void drawWorld::reset() {
    initObjects();
    animStarted = false;
    stepDue = 0.0;
}

void drawWorld::draw(shadowMethod& method) {
    static oglProgramObject* simpleP = nullptr;

    oglCheck("start draw");

    // The light ball turns the world's z axis onto the light direction.
    lightDir = vorn::Vector3dT<float>(light1Mat[8], light1Mat[9], light1Mat[10]);
    flatten = make_flatten(ground + 0.002, lightDir);

    modelMat = mat4(gui_modelMat);
    viewMat = mat4(gui_viewMat);

    // Turn the view about the scene centre rather than the world origin.
    mat4 negView;
    for (int i = 0; i < 16; i++) negView[i] = -viewMat[i];
    translate(viewMat, negView * vorn::Vector4dT<float>(0.5f, 0.5f, 0.7f, 0.0f));

    // An empty drawing area has no aspect ratio; a square one keeps the projection finite.
    float aspect = (view_w > 0 && view_h > 0) ? float(view_h) / float(view_w) : 1.0f;
    projMat = mat4::identity();
    projMat(0, 0) = cameraZoom * cameraDist * aspect;
    projMat(1, 1) = cameraZoom * cameraDist;
    projMat(2, 2) = -0.1f;
    projMat(3, 2) = -1.0f;
    projMat(3, 3) = cameraDist;

    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(projMat * viewMat);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (!simpleP) simpleP = oglProgramFromStrings(simpleVertex, simpleFragment);

    glUseProgramObjectARB(simpleP->handle);
    glUniformMatrix4fvARB(glGetUniformLocationARB(simpleP->handle, "clipFmWorld"), 1, GL_FALSE,
                          projMat * viewMat);
    float light[4] = {lightDir.x, lightDir.y, lightDir.z, 0.0f};
    glUniform4fvARB(glGetUniformLocationARB(simpleP->handle, "lightDir"), 1, light);
    oglCheck("after uploading simple program");

    method.draw(*this);

    glUseProgramObjectARB(0);

    advance();
    if (nextFrame) nextFrame(model_anim != 0 && !paused);
    else glutPostRedisplay();
}

void drawWorld::advance() {
    // The clock runs whatever "Animate:" says, so switching animation on never makes a jump.
    double t = clock();
    if (!animStarted) {
        lastAnim = t;
        animStarted = true;
    }
    double dt = t - lastAnim;
    if (dt > 0.1) dt = 0.1;
    lastAnim = t;
    if (paused) dt = stepDue;
    stepDue = 0.0;

    if (model_anim == 0) dt = 0.0;
    else if (model_anim == 2) dt *= 0.01;

    if (dt > 0)
        for (drawObject& o : objects) o.animate(*this, dt);
}

void drawWorld::step(double seconds) {
    if (paused) stepDue += seconds;
}

void drawWorld::drawScene() const {
    drawGround();
    drawObjects();
}

void drawWorld::drawGround() const {
    glColor3f(0.6f, 0.6f, 0.6f);
    glNormal3f(0, 0, 1);
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUAD_STRIP);
    glVertex3f(-20, -20, 0);
    glVertex3f(21, -20, 0);
    glVertex3f(-20, 21, 0);
    glVertex3f(21, 21, 0);
    glEnd();
}

void drawWorld::drawObjects() const {
    glLoadMatrixf(modelMat);
    for (const drawObject& o : objects) o.draw(*this);
    glLoadIdentity();
}
