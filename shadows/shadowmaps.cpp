#include "scene/world.h"
#include "shadows/shadows.h"

shadowMaps::shadowMaps() : tex(nullptr), last_size(0) {}
shadowMaps::~shadowMaps() {}
void shadowMaps::draw(const drawWorld& world) { world.drawScene(); }
void shadowMaps::makeShadowMap(const drawWorld&, const shadowMapParameters&, oglTexture*&) {}
void shadowMaps::drawWithShadows(const drawWorld&, const shadowMapParameters&) {}
penumbraLimitMaps::~penumbraLimitMaps() {}
