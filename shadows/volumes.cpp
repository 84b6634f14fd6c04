#include "scene/world.h"
#include "shadows/shadows.h"

void shadowVolumes::draw(const drawWorld& world) { world.drawScene(); }
void shadowVolumes::drawShadows(const drawWorld&, const vorn::Vector3dT<float>&) {}
void shadowVolumes::drawSilhouettes(const drawWorld&, const vorn::Vector3dT<float>&, unsigned int, bool) {}
