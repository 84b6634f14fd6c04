// The world: its matrices, the lit frame, the state it hands a technique and its animation clock.
#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "demo/display.h"
#include "tests/scene_fixture.h"

using vorn::mat4;
using vorn::Vector3dT;
using vorn::Vector4dT;
typedef Vector3dT<double> vec3d;

namespace {

const int W = 900, H = 600;

Vector4dT<float> apply(const mat4& m, const vec3d& p) { return m * Vector4dT<float>(p, 1.0f); }

// Column-major rotation by angle a (radians) about a coordinate axis (0 x, 1 y, 2 z).
void rotation(float* m, int axis, double a) {
    for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m[4 * i + i] = float(std::cos(a));
    m[4 * j + j] = float(std::cos(a));
    m[4 * i + j] = float(std::sin(a));   // element (j, i)
    m[4 * j + i] = float(-std::sin(a));  // element (i, j)
}

vec3d rotate(const float* m, const vec3d& v) {
    return vec3d(m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
                 m[2] * v.x + m[6] * v.y + m[10] * v.z);
}

class World : public GLTest {
protected:
    void SetUp() override {
        scenetest::resetSettings();
        scenetest::world().initObjects();
    }
    void frame(int w = W, int h = H) { scenetest::drawFrame(none, w, h); }
    noShadows none;
};

// Expects the ground grey at every point of a 0.25 grid over [x0, x1] x [y0, y1] that is in
// view and clear of the objects; returns how many points were checked.
int expectGroundGrey(const drawWorld& world, double x0, double x1, double y0, double y1, double grey) {
    int checked = 0;
    for (double x = x0; x <= x1; x += 0.25)
        for (double y = y0; y <= y1; y += 0.25) {
            vec3d p(x, y, 0);
            vec3d px = scenetest::toPixel(world, p);
            if (px.x < 1 || px.y < 1 || px.x > W - 1 || px.y > H - 1) continue;
            if (!scenetest::clearOfObjects(world, p)) continue;
            SCOPED_TRACE(testing::Message() << "ground " << x << "," << y);
            EXPECT_RGB_NEAR(scenetest::pixelAt(world, p), grey, grey, grey, 1);
            checked++;
        }
    return checked;
}

}  // namespace

// --- Matrices -------------------------------------------------------------------------------

TEST(WorldMatrices, FlattenMovesPointsAlongTheLightOntoThePlane) {
    struct Case {
        double h;
        Vector3dT<float> L;
        vec3d p, want;
    };
    const Case cases[] = {
        {0.002, {0, 0, 1}, {0.3, -0.7, 1.9}, {0.3, -0.7, 0.002}},
        {0.002, {1, 0, 1}, {0, 0, 1}, {-0.998, 0, 0.002}},
        {0.5, {0, 2, 4}, {1, 1, 0}, {1, 1.25, 0.5}},              // from below the plane, light not unit
        {0.0, {-0.6f, 0.0f, 0.8f}, {1, 2, 2}, {2.5, 2, 0}},       // tilted light
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "h " << c.h << " L " << c.L.x << "," << c.L.y << "," << c.L.z);
        mat4 f = make_flatten(c.h, c.L);
        Vector4dT<float> q = apply(f, c.p);
        EXPECT_NEAR(q.x / q.w, c.want.x, 1e-6);
        EXPECT_NEAR(q.y / q.w, c.want.y, 1e-6);
        EXPECT_NEAR(q.z / q.w, c.want.z, 1e-6);
        EXPECT_EQ(q.w, 1.0f);
    }
}

TEST(WorldMatrices, FlattenStaysFiniteForALightAtTheHorizon) {
    for (Vector3dT<float> L : {Vector3dT<float>(1, 0, 0), Vector3dT<float>(0, -1, 0.0f), Vector3dT<float>(0.6f, 0.8f, -0.0f)}) {
        mat4 f = make_flatten(0.002, L);
        for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(f[i])) << "element " << i;
        // Points on the shadow plane stay where they are.
        Vector4dT<float> q = apply(f, vec3d(0.25, 0.75, 0.002));
        EXPECT_NEAR(q.x, 0.25, 1e-3);
        EXPECT_NEAR(q.y, 0.75, 1e-3);
    }
}

TEST(WorldMatrices, TranslateAddsToColumnThree) {
    float r[16];
    rotation(r, 2, M_PI / 2);
    mat4 m(r);
    translate(m, Vector4dT<float>(1, 2, 3, 0));
    // The rotation first, then the move: (1, 0, 0) -> (0, 1, 0) -> (1, 3, 3).
    Vector4dT<float> q = apply(m, vec3d(1, 0, 0));
    EXPECT_NEAR(q.x, 1, 1e-6);
    EXPECT_NEAR(q.y, 3, 1e-6);
    EXPECT_NEAR(q.z, 3, 1e-6);
    EXPECT_EQ(q.w, 1.0f);
    // All four components are added, w included.
    mat4 z;
    translate(z, Vector4dT<float>(1, 2, 3, 4));
    for (int i = 0; i < 16; i++) EXPECT_EQ(z[i], i >= 12 ? float(i - 11) : 0.0f) << i;
}

// Where a world point lands in a w x h drawing area, from the camera's geometry alone (view ball
// untouched): the eye looks down at the scene centre (0.5, 0.5, 0.7) from dist above it; at the
// centre's height the area's half-height spans 1 / zoom world units and its half-width that times
// w / h (square pixels); a point `up` nearer the eye looks larger by dist / (dist - up).
vec3d expectedPixel(const vec3d& p, double dist, double zoom, int w, int h) {
    double up = p.z - 0.7, perPixel = zoom * (h / 2.0) * dist / (dist - up);
    return vec3d(w / 2.0 + (p.x - 0.5) * perPixel, h / 2.0 + (p.y - 0.5) * perPixel, 0);
}

TEST_F(World, ProjectionFollowsDistanceZoomAndDrawingArea) {
    struct Case {
        float dist, zoom;
        int w, h;
    };
    const Case cases[] = {
        {3.0f, 0.5f, 600, 600},
        {3.0f, 0.5f, 1200, 600},  // twice as wide as high
        {5.0f, 2.0f, 400, 800},
    };
    const vec3d points[] = {{0.5, 0.5, 0.7}, {0.9, 0.2, 0.7}, {0.1, 0.8, 1.2}, {0.7, 0.65, 0.0}, {0.3, 0.4, -2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dist << " " << c.zoom << " " << c.w << "x" << c.h);
        cameraDist = c.dist;
        cameraZoom = c.zoom;
        model_mode = 3;  // flat squares, facing the eye and lit straight from above
        scenetest::spreadObjects(scenetest::world());
        frame(c.w, c.h);
        // OpenGL's projection holds world to clip: points land where the geometry says.
        float gl[16];
        glGetFloatv(GL_PROJECTION_MATRIX, gl);
        const mat4 clip(gl);
        for (const vec3d& p : points) {
            SCOPED_TRACE(testing::Message() << "point " << p.x << "," << p.y << "," << p.z);
            vec3d want = expectedPixel(p, c.dist, c.zoom, c.w, c.h);
            vec3d got = gltest::project(clip, p, c.w, c.h);
            EXPECT_NEAR(got.x, want.x, 1e-3);
            EXPECT_NEAR(got.y, want.y, 1e-3);
            // The eye sits dist above the centre: clip w is the distance along the view axis.
            EXPECT_FLOAT_EQ(apply(clip, p).w, c.dist - (p.z - 0.7));
        }
        // Depth: the centre halfway, the near plane (an eleventh of the distance in front of the
        // eye) at 0, nearer points smaller, and no far plane: however far, below 0.55.
        auto depth = [&](double up) { return gltest::project(clip, vec3d(0.5, 0.5, 0.7 + up), c.w, c.h).z; };
        EXPECT_NEAR(depth(0), 0.5, 1e-6);
        EXPECT_NEAR(depth(c.dist * 10 / 11), 0.0, 1e-5);
        EXPECT_LT(depth(0.5), depth(0));
        EXPECT_GT(depth(-100), depth(-1));
        EXPECT_LT(depth(-1e5), 0.55);
        EXPECT_GT(depth(-1e5), 0.549);
        // And the picture: each square's centre shows its own colour at the pixel worked out.
        int checked = 0;
        for (const drawObject& o : scenetest::world().objects) {
            vec3d px = expectedPixel(o.pos, c.dist, c.zoom, c.w, c.h);
            if (px.x < 2 || px.y < 2 || px.x > c.w - 2 || px.y > c.h - 2) continue;
            vec3d n(o.orient.x.z, o.orient.y.z, o.orient.z.z);
            if (n.z < 0.5) continue;
            SCOPED_TRACE(testing::Message() << "object at " << o.pos.x << "," << o.pos.y);
            const vec3d up(0, 0, 1);
            EXPECT_RGB_NEAR(gltest::pixel(int(px.x), int(px.y)), scenetest::litValue(o.color.x, n, up),
                            scenetest::litValue(o.color.y, n, up), scenetest::litValue(o.color.z, n, up), 2);
            checked++;
        }
        EXPECT_GE(checked, 2);
    }
}

TEST_F(World, ViewBallTurnsTheSceneAboutItsCentre) {
    const vec3d centre(0.5, 0.5, 0.7);
    for (double angle : {0.0, 0.4, -1.1}) {
        SCOPED_TRACE(angle);
        rotation(gui_viewMat, 0, angle);
        frame();
        const mat4& v = scenetest::world().viewMat;
        Vector4dT<float> c = apply(v, centre);
        EXPECT_NEAR(c.x, 0, 1e-6);
        EXPECT_NEAR(c.y, 0, 1e-6);
        EXPECT_NEAR(c.z, 0, 1e-6);
        // A point above the centre turns with the ball.
        vec3d want = rotate(gui_viewMat, vec3d(0, 0, 1));
        Vector4dT<float> a = apply(v, centre + vec3d(0, 0, 1));
        EXPECT_NEAR(a.x, want.x, 1e-6);
        EXPECT_NEAR(a.y, want.y, 1e-6);
        EXPECT_NEAR(a.z, want.z, 1e-6);
        // The centre is always in the middle of the picture.
        vec3d px = scenetest::toPixel(scenetest::world(), centre);
        EXPECT_NEAR(px.x, W / 2.0, 1e-3);
        EXPECT_NEAR(px.y, H / 2.0, 1e-3);
    }
}

TEST_F(World, LightDirectionAndFlattenFollowTheLightBall) {
    frame();
    const drawWorld& world = scenetest::world();
    EXPECT_EQ(world.lightDir.x, 0.0f);
    EXPECT_EQ(world.lightDir.y, 0.0f);
    EXPECT_EQ(world.lightDir.z, 1.0f);
    Vector4dT<float> q = apply(world.flatten, vec3d(0.3, 0.6, 1.7));
    EXPECT_NEAR(q.x, 0.3, 1e-6);
    EXPECT_NEAR(q.y, 0.6, 1e-6);
    EXPECT_NEAR(q.z, 0.002, 1e-6);

    rotation(light1Mat, 1, std::atan2(0.6, 0.8));  // turns z onto (0.6, 0, 0.8)
    frame();
    EXPECT_NEAR(world.lightDir.x, 0.6, 1e-6);
    EXPECT_NEAR(world.lightDir.y, 0.0, 1e-6);
    EXPECT_NEAR(world.lightDir.z, 0.8, 1e-6);
    q = apply(world.flatten, vec3d(0, 0, 1));
    EXPECT_NEAR(q.x, 0.75 * (0.002 - 1), 1e-6);
    EXPECT_NEAR(q.z, 0.002, 1e-6);
}

TEST_F(World, EmptyDrawingAreaKeepsTheProjectionFinite) {
    frame();
    struct Area {
        int w, h;
    };
    for (Area a : {Area{0, 600}, Area{900, 0}, Area{0, 0}}) {
        SCOPED_TRACE(testing::Message() << a.w << "x" << a.h);
        view_w = a.w;
        view_h = a.h;
        draw_frame(none);
        EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));
        const mat4& p = scenetest::world().projMat;
        for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(p[i])) << "element " << i;
        float gl[16];
        glGetFloatv(GL_PROJECTION_MATRIX, gl);
        for (int i = 0; i < 16; i++) EXPECT_TRUE(std::isfinite(gl[i])) << "element " << i;
    }
}

// --- The lit frame --------------------------------------------------------------------------

TEST_F(World, GroundAndObjectsAreLitFromTheLightDirection) {
    const vec3d lights[] = {{0, 0, 1}, {0.6, 0, 0.8}, {0, -0.8, 0.6}, {0.48, 0.36, 0.8}};
    for (const vec3d& L : lights) {
        SCOPED_TRACE(testing::Message() << "light " << L.x << "," << L.y << "," << L.z);
        scenetest::setLight(L);
        model_mode = 3;  // flat squares: one normal each
        scenetest::world().initObjects();
        frame();
        const drawWorld& world = scenetest::world();

        // Ground away from the objects, which cast no shadow without a technique.
        EXPECT_GT(expectGroundGrey(world, -1.5, 2.5, -1.0, 2.0, 255 * 0.6 * (0.1 + 0.8 * L.z)), 50);

        // Each square's centre: its colour times ambient plus diffuse through its normal.
        scenetest::spreadObjects(scenetest::world());
        frame();
        int checked = 0;
        for (int i = 0; i < int(world.objects.size()); i++) {
            const drawObject& o = world.objects[i];
            vec3d n(o.orient.x.z, o.orient.y.z, o.orient.z.z);  // the rows of the rotation are the axes
            vec3d eye(0.5, 0.5, 0.7 + cameraDist);
            if (std::fabs(dot(n, (o.pos - eye) / (o.pos - eye).mag())) < 0.3) continue;
            SCOPED_TRACE(testing::Message() << "object " << i);
            EXPECT_RGB_NEAR(scenetest::pixelAt(world, o.pos), scenetest::litValue(o.color.x, n, L),
                            scenetest::litValue(o.color.y, n, L), scenetest::litValue(o.color.z, n, L), 2);
            checked++;
        }
        EXPECT_GE(checked, 15);
    }
}

TEST_F(World, ModelBallTurnsObjectsAboutTheOriginAndNotTheGround) {
    model_mode = 3;
    const vec3d L(0, 0, 1);
    for (double angle : {0.35, -0.5}) {
        SCOPED_TRACE(angle);
        rotation(gui_modelMat, 0, angle);
        scenetest::world().initObjects();
        scenetest::spreadObjects(scenetest::world());
        frame();
        const drawWorld& world = scenetest::world();

        // The ground keeps its straight-up normal: a turned ground would be lit at cos(angle).
        EXPECT_GT(expectGroundGrey(world, -3.0, 4.0, -1.75, 2.75, 255 * 0.6 * 0.9), 100);

        // Each square sits at the turned centre, its normal turned with it.
        int checked = 0;
        for (int i = 0; i < int(world.objects.size()); i++) {
            const drawObject& o = world.objects[i];
            vec3d c = rotate(gui_modelMat, o.pos);
            vec3d n = rotate(gui_modelMat, vec3d(o.orient.x.z, o.orient.y.z, o.orient.z.z));
            vec3d eye(0.5, 0.5, 0.7 + cameraDist);
            vec3d px = scenetest::toPixel(world, c);
            if (px.x < 1 || px.y < 1 || px.x > W - 1 || px.y > H - 1) continue;
            if (std::fabs(dot(n, (c - eye) / (c - eye).mag())) < 0.3) continue;
            if (!scenetest::clearOfObjects(world, c, i, true)) continue;
            SCOPED_TRACE(testing::Message() << "object " << i);
            EXPECT_RGB_NEAR(scenetest::pixelAt(world, c), scenetest::litValue(o.color.x, n, L),
                            scenetest::litValue(o.color.y, n, L), scenetest::litValue(o.color.z, n, L), 2);
            checked++;
        }
        EXPECT_GE(checked, 10);
    }
}

// --- What a technique finds -----------------------------------------------------------------

namespace {

// Records the state it is handed, then draws like "None".
class probe : public shadowMethod {
public:
    void draw(const drawWorld& world) override {
        calls++;
        program = glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
        if (program) {
            glGetUniformfvARB(program, glGetUniformLocationARB(program, "clipFmWorld"), clipUniform);
            glGetUniformfvARB(program, glGetUniformLocationARB(program, "lightDir"), lightUniform);
        }
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glGetIntegerv(GL_BLEND_SRC, &blendSrc);
        glGetIntegerv(GL_BLEND_DST, &blendDst);
        glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
        blend = glIsEnabled(GL_BLEND);
        depthTest = glIsEnabled(GL_DEPTH_TEST);
        lighting = glIsEnabled(GL_LIGHTING);
        cleared = gltest::pixel(W / 2, H / 2);
        world.drawScene();
    }
    int calls = 0;
    GLhandleARB program = 0;
    float clipUniform[16] = {}, lightUniform[4] = {}, projection[16] = {}, modelview[16] = {};
    GLint matrixMode = 0, blendSrc = 0, blendDst = 0, depthFunc = 0;
    GLboolean blend = 0, depthTest = 0, lighting = 1;
    std::array<int, 4> cleared{};
};

}  // namespace

TEST_F(World, TechniqueFindsTheLightingProgramAndTheFrameState) {
    scenetest::setLight(vec3d(0, 0.6, 0.8));
    rotation(gui_viewMat, 0, 0.3);
    probe p;
    scenetest::drawFrame(p, W, H);
    const drawWorld& world = scenetest::world();
    ASSERT_EQ(p.calls, 1);
    ASSERT_NE(p.program, 0u);

    mat4 clip = world.projMat * world.viewMat;
    for (int i = 0; i < 16; i++) {
        EXPECT_FLOAT_EQ(p.clipUniform[i], clip[i]) << i;
        EXPECT_FLOAT_EQ(p.projection[i], clip[i]) << i;
        EXPECT_EQ(p.modelview[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
    }
    EXPECT_FLOAT_EQ(p.lightUniform[0], world.lightDir.x);
    EXPECT_FLOAT_EQ(p.lightUniform[1], world.lightDir.y);
    EXPECT_FLOAT_EQ(p.lightUniform[2], world.lightDir.z);
    EXPECT_NEAR(world.lightDir.y, 0.6, 1e-6);
    EXPECT_EQ(p.matrixMode, GL_MODELVIEW);
    EXPECT_TRUE(p.blend);
    EXPECT_EQ(p.blendSrc, GL_SRC_ALPHA);
    EXPECT_EQ(p.blendDst, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(p.depthTest);
    EXPECT_EQ(p.depthFunc, GL_LESS);
    EXPECT_FALSE(p.lighting);
    EXPECT_RGB_NEAR(p.cleared, 0.2 * 255, 0.3 * 255, 0.4 * 255, 1);  // colour cleared before the technique

    // After the technique no program is current, and the next redisplay is already asked for.
    EXPECT_EQ(glGetHandleARB(GL_PROGRAM_OBJECT_ARB), 0u);
    EXPECT_EQ(gltest::drainErrors(), GLenum(GL_NO_ERROR));

    // The program is built once and kept.
    GLhandleARB first = p.program;
    scenetest::drawFrame(p, W, H);
    EXPECT_EQ(p.program, first);
}

namespace {
int redisplays = 0;
void countRedisplay() { redisplays++; }
}  // namespace

TEST_F(World, EveryFrameAsksForTheNextEvenWhenNothingMoves) {
    frame();
    glutDisplayFunc(countRedisplay);
    for (int i = 0; i < 5; i++) glutMainLoopEvent();  // settle anything pending
    for (int f = 1; f <= 3; f++) {
        redisplays = 0;
        draw_frame(none);
        glutMainLoopEvent();
        EXPECT_EQ(redisplays, 1) << "frame " << f;
    }
    redisplays = 0;
    glutMainLoopEvent();
    EXPECT_EQ(redisplays, 0) << "no frame, no redisplay";
}

namespace {
std::vector<bool> askedMoving;
void recordNextFrame(bool moving) { askedMoving.push_back(moving); }
}  // namespace

TEST_F(World, ANextFrameHookIsAskedInsteadAndToldWhetherTheObjectsMove) {
    frame();
    glutDisplayFunc(countRedisplay);
    for (int i = 0; i < 5; i++) glutMainLoopEvent();
    mainObject->nextFrame = recordNextFrame;
    struct Case {
        int anim;
        bool moving;
    };
    for (Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0, false}}) {
        SCOPED_TRACE("model_anim " + std::to_string(c.anim));
        model_anim = c.anim;
        askedMoving.clear();
        redisplays = 0;
        draw_frame(none);
        glutMainLoopEvent();
        EXPECT_EQ(askedMoving, std::vector<bool>{c.moving});
        EXPECT_EQ(redisplays, 0) << "GLUT was asked as well";
    }
    mainObject->nextFrame = nullptr;
    model_anim = 0;
}

// --- Animation clock ------------------------------------------------------------------------

namespace {

// Draws a frame at `t` on the test clock.
void frameAt(shadowMethod& m, double t) {
    scenetest::now = t;
    scenetest::drawFrame(m, W, H);
}

void expectAdvancedBy(const std::vector<drawObject>& before, double dt) {
    const drawWorld& world = scenetest::world();
    ASSERT_EQ(world.objects.size(), before.size());
    for (size_t i = 0; i < before.size(); i++) {
        drawObject want = before[i];
        if (dt > 0) want.animate(world, dt);
        const drawObject& got = world.objects[i];
        SCOPED_TRACE(testing::Message() << "object " << i << " dt " << dt);
        EXPECT_DOUBLE_EQ(got.pos.x, want.pos.x);
        EXPECT_DOUBLE_EQ(got.pos.y, want.pos.y);
        EXPECT_DOUBLE_EQ(got.pos.z, want.pos.z);
        EXPECT_DOUBLE_EQ(got.vel.z, want.vel.z);
        EXPECT_DOUBLE_EQ(got.orient.x.z, want.orient.x.z);
    }
}

}  // namespace

TEST_F(World, AnimationStepIsCappedAndScaledByTheAnimateChoice) {
    struct Case {
        int anim;
        double gap, dt;
    };
    const Case cases[] = {
        {1, 0.0625, 0.0625}, {1, 2.0, 0.1}, {1, 0.125, 0.1},  // "Fast": real time, at most 0.1 s
        {2, 2.0, 0.001},     {2, 0.0625, 0.000625},         // "Slow": a hundredth of that
        {0, 2.0, 0.0},                                      // "Off"
    };
    double t = 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << model_anim_names[c.anim] << ", " << c.gap << " s later");
        model_anim = 0;
        frameAt(none, t);  // the clock now reads t
        std::vector<drawObject> before = scenetest::world().objects;
        model_anim = c.anim;
        frameAt(none, t + c.gap);
        expectAdvancedBy(before, c.dt);
        t += 10;
    }
}

TEST_F(World, ClockKeepsRunningWhileAnimationIsOff) {
    model_anim = 0;
    for (double t = 200.0; t <= 205.0; t += 0.5) frameAt(none, t);
    std::vector<drawObject> before = scenetest::world().objects;
    expectAdvancedBy(before, 0.0);
    model_anim = 1;
    frameAt(none, 205.0625);
    // Switching to "Fast" moves by the time since the last frame, not since the last motion.
    expectAdvancedBy(before, 0.0625);
}

// Paused, frames move nothing however far the clock runs, and ask for no next frame of their own;
// a step moves the objects by its seconds ("Animate:" scaling it) at the next frame only, steps
// asked for before it together; let go on, the first frame moves by the time since the last one.
TEST_F(World, PausedOnlyStepsMoveTheObjectsAndGoingOnMakesNoJump) {
    struct Case {
        int anim;
        std::vector<double> steps;  // asked for before the frame
        double dt;                  // the objects' move then
    };
    const Case cases[] = {
        {1, {}, 0.0},
        {1, {0.0625}, 0.0625},
        {1, {0.03125, 0.03125}, 0.0625},
        {2, {0.0625}, 0.000625},  // "Slow": a hundredth
        {0, {0.0625}, 0.0},       // "Off": steps move nothing either
    };
    mainObject->nextFrame = recordNextFrame;
    double t = 400.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << model_anim_names[c.anim] << ", " << c.steps.size() << " steps");
        model_anim = c.anim;
        frameAt(none, t);
        mainObject->paused = true;
        frameAt(none, t + 2.0);
        std::vector<drawObject> before = scenetest::world().objects;
        for (double step : c.steps) mainObject->step(step);
        askedMoving.clear();
        frameAt(none, t + 4.0);
        expectAdvancedBy(before, c.dt);
        EXPECT_EQ(askedMoving, std::vector<bool>{false}) << "a paused frame asked for the next";
        before = scenetest::world().objects;
        frameAt(none, t + 5.0);
        expectAdvancedBy(before, 0.0);
        mainObject->paused = false;
        frameAt(none, t + 5.0625);
        expectAdvancedBy(before, c.anim == 0 ? 0.0 : c.anim == 1 ? 0.0625 : 0.000625);
        t += 10;
    }
    // Running, a step is nothing.
    model_anim = 1;
    frameAt(none, t);
    std::vector<drawObject> before = scenetest::world().objects;
    mainObject->step(0.0625);
    frameAt(none, t);
    expectAdvancedBy(before, 0.0);
    mainObject->nextFrame = nullptr;
    model_anim = 0;
}

TEST_F(World, AnimationRunsAfterTheTechniqueHasDrawn) {
    model_anim = 0;
    frameAt(none, 300.0);
    model_anim = 1;
    std::vector<drawObject> before = scenetest::world().objects;
    struct seen : public shadowMethod {
        void draw(const drawWorld& world) override {
            z = world.objects[0].pos.z;
            world.drawScene();
        }
        double z = 0;
    } s;
    frameAt(s, 300.05);
    EXPECT_EQ(s.z, before[0].pos.z) << "the frame shows the objects as the last frame left them";
    EXPECT_NE(scenetest::world().objects[0].pos.z, before[0].pos.z);
}

TEST_F(World, ResetBringsBackTheSeededObjectsAndRestartsTheClock) {
    vorn::Random48 rng(1);
    std::vector<drawObject> seeded;
    for (int i = 0; i < 20; i++) seeded.push_back(drawObject(rng));

    model_anim = 1;
    for (double t = 400.0; t < 401.0; t += 0.05) frameAt(none, t);
    ASSERT_NE(scenetest::world().objects[0].pos.z, seeded[0].pos.z) << "the animation moved nothing";

    scenetest::world().reset();
    expectAdvancedBy(seeded, 0.0);
    // However long since the last frame, the first one after the reset steps by nothing (where
    // a running clock would step by 0.1 s); the next steps by the time since it.
    frameAt(none, 460.0);
    expectAdvancedBy(seeded, 0.0);
    frameAt(none, 460.0625);
    expectAdvancedBy(seeded, 0.0625);
}

static void firstFrameOfTheProcess() {
    // Runs in a fresh process: this is its first frame, however late the clock.
    scenetest::resetSettings();
    model_anim = 1;
    scenetest::now = 50.0;
    std::vector<drawObject> before = scenetest::world().objects;
    noShadows none;
    scenetest::drawFrame(none, W, H);
    const std::vector<drawObject>& after = scenetest::world().objects;
    for (size_t i = 0; i < before.size(); i++)
        if (after[i].pos.z != before[i].pos.z || after[i].vel.z != before[i].vel.z) exit(1);
    // The next frame moves by the time since the first.
    scenetest::now = 50.0625;
    scenetest::drawFrame(none, W, H);
    drawObject want = before[0];
    want.animate(scenetest::world(), 0.0625);
    exit(after[0].pos.z == want.pos.z ? 0 : 2);
}

TEST(WorldClock, FirstFrameHasNoTimeStep) {
    EXPECT_EXIT(firstFrameOfTheProcess(), testing::ExitedWithCode(0), "");
}
