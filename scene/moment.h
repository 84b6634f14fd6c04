// Several frames of one moment of the world: the error view's technique and "None" frames, the
// compare view's two parts. Each shows the objects as they stand; the world takes the one
// animation step a frame takes, as if only one frame had been drawn.
#pragma once
#include <vector>

#include "scene/object.h"

class drawWorld;

// While it lives, the world's clock reads what its own clock read first: the first frame drawn
// takes the animation step, the frames after it none. After the first frame, put_back() sets its
// stepped objects aside and puts back the objects as they stood before it, for the others to
// draw. When it goes, the world has its own clock again and, once put_back() ran, the stepped
// objects. One lives at a time; put_back() runs at most once.
class worldMoment {
public:
    explicit worldMoment(drawWorld& world);
    ~worldMoment();
    worldMoment(const worldMoment&) = delete;
    worldMoment& operator=(const worldMoment&) = delete;

    void put_back();

private:
    drawWorld& world;
    double (*ownClock)();
    std::vector<drawObject> aside;  // the objects as they stood, then the stepped ones
    bool stepped = false;
};
