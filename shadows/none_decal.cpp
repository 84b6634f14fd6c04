#include "scene/world.h"
#include "shadows/shadows.h"

void noShadows::draw(const drawWorld& world) { world.drawScene(); }

decalShadows::decalShadows() : tex(nullptr) {}
void decalShadows::draw(const drawWorld& world) { world.drawScene(); }
void decalShadows::shadowObjects(const drawWorld&, const vorn::mat4&) {}
void decalShadows::shadowObject(const drawWorld&, const drawObject&, const vorn::mat4&) {}
