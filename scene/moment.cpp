#include "scene/moment.h"

#include <utility>

#include "scene/world.h"

namespace {

// The world's clock reads a plain function, so the moment's reading is held here.
double (*heldClock)() = nullptr;
bool read = false;
double reading = 0.0;

double momentClock() {
    if (!read) reading = heldClock(), read = true;
    return reading;
}

}  // namespace

worldMoment::worldMoment(drawWorld& world_) : world(world_), ownClock(world_.clock), aside(world_.objects) {
    heldClock = ownClock;
    read = false;
    world.clock = momentClock;
}

worldMoment::~worldMoment() {
    world.clock = ownClock;
    if (stepped) std::swap(world.objects, aside);
}

void worldMoment::put_back() {
    std::swap(world.objects, aside);
    stepped = true;
}
