#include "scene/world.h"
#include "shadows/shadows.h"

void projectedShadows::draw(const drawWorld& world) { world.drawScene(); }
void projectedShadows::squishAndDraw(const drawWorld&, const vorn::mat4&) {}
void projectedStencilShadows::draw(const drawWorld& world) { world.drawScene(); }
void projectedStencilShadows::stencilSquish(const drawWorld&, const vorn::mat4&) {}
void screenQuad(double) {}
