// The world: ground, objects, camera, light and the per-frame driver.
#pragma once
#include <vector>

#include "math/vector.h"
#include "scene/object.h"

class shadowMethod;
class oglReadback;

class drawWorld {
public:
    vorn::Vector3dT<float> lightDir;  // unit, from the scene toward the light
    vorn::mat4 flatten;               // along lightDir onto z = ground + 0.002
    double ground;                    // 0.0
    vorn::mat4 modelMat;              // "Model:" ball, objects only
    vorn::mat4 viewMat;               // world to eye, turning about (0.5, 0.5, 0.7)
    vorn::mat4 projMat;               // eye to clip
    oglReadback* readback;            // used by the shadow maps
    std::vector<drawObject> objects;

    // Seconds on the world's clock; GLUT's elapsed time unless a test or tool sets another.
    double (*clock)();
    // Asked at the end of every frame for the next one. moving: the objects are animated, so the
    // next frame differs even without input. Unset, GLUT is asked to redisplay at once, every
    // frame; the demo sets it to pace its frames and to draw none while nothing changes.
    void (*nextFrame)(bool moving) = nullptr;
    // Paused, the clock's time moves no object (the clock runs on, so that going on makes no
    // jump) and the world asks for no frame of its own: only step() moves the objects then.
    bool paused = false;

    drawWorld();
    // A copy is the same scene with a readback of its own: the reader holds only scratch pixels.
    drawWorld(const drawWorld& other);
    drawWorld& operator=(const drawWorld& other);
    ~drawWorld();
    void initObjects();
    // The seeded objects as they start, with the animation clock restarted.
    void reset();
    void draw(shadowMethod& method);
    // The animation step that ends every frame, by the clock, without drawing: the world as the
    // next frame would find it. For a program that needs only a later state of the world.
    void advance();
    // While paused: the next advance() moves the objects by this many seconds of the clock, as
    // a frame that came so much later would ("Animate:" scales it as it scales any frame's).
    void step(double seconds);
    void drawScene() const;
    void drawGround() const;
    void drawObjects() const;

private:
    double stepDue = 0.0;  // the seconds step() asked for, taken by the next advance()
};

vorn::mat4 make_flatten(double h, vorn::Vector3dT<float> L);
void translate(vorn::mat4& m, const vorn::Vector4dT<float>& v);
