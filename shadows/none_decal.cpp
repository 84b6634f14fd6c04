// "None" and "Decal": the lit scene alone, and the lit scene with a soft dark spot under every
// object.
#include <GL/glew.h>

#include <cmath>

#include "demo/settings.h"
#include "glutil/texture.h"
#include "scene/world.h"
#include "shadows/shadows.h"

void noShadows::draw(const drawWorld& world) { world.drawScene(); }

// The blob: 0.2 of full brightness within 0.2 texture widths of texel 16, a linear ramp out to
// 0.4 widths, white beyond, so the square's edge never shows on the ground.
decalShadows::decalShadows() {
    const int n = 32;
    unsigned char blob[n * n];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) {
            double dy = i * 0.03125 - 0.5, dx = j * 0.03125 - 0.5;
            double r = std::sqrt(dx * dx + dy * dy);
            double f = r < 0.2 ? 0.0 : r > 0.4 ? 1.0 : (r - 0.2) / (0.4 - 0.2);
            blob[i * n + j] = (unsigned char)((f * 0.8 + 0.2) * 255);
        }
    tex = new oglTexture(blob, n, n, oglTexture_mipmap, GL_LUMINANCE, GL_UNSIGNED_BYTE, GL_LUMINANCE8,
                         GL_CLAMP_TO_EDGE, GL_TEXTURE_2D);
}

decalShadows::~decalShadows() { delete tex; }

void decalShadows::draw(const drawWorld& world) {
    set_shadow_detail_names("Show shadow centerline", "", "");
    on = {shadow_detail1 != 0};
    // The lit scene, which the spots darken.
    world.drawScene();
    // Dim the ground where each object's light line meets it.
    shadowObjects(world, world.flatten);
}

void decalShadows::shadowObjects(const drawWorld& world, const vorn::mat4& flatten) {
    glUseProgramObjectARB(0);
    // A light at or below the horizon leaves the ground unlit: nothing casts a shadow on it,
    // and the flattening has no finite ground point to offer.
    if (!lightAboveHorizon(world.lightDir)) return;
    for (const drawObject& obj : world.objects) shadowObject(world, obj, flatten);
}

void decalShadows::shadowObject(const drawWorld& world, const drawObject& obj, const vorn::mat4& flatten) {
    // Where the light line through the centre meets the (lifted) ground.
    vorn::Vector4dT<float> V = world.modelMat * vorn::Vector4dT<float>(vorn::Vector3dT<float>(obj.pos), 1.0f);
    vorn::Vector4dT<float> S = flatten * V;

    // Drawn before the spot, object by object: where the two overlap, the order shows.
    if (on.centreLine) {
        glColor4f(1.0f, 1.0f, 0.0f, 0.5f);
        glBegin(GL_LINES);
        glVertex4fv(V);
        glVertex4fv(S);
        glEnd();
    }

    // Multiply the blob into what the ground already shows; depth-tested so that objects in
    // front of the ground stay untouched, but never written, so spots can overlap.
    double s = 1.7 * obj.size;
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBlendFunc(GL_DST_COLOR, GL_ZERO);
    glDepthMask(GL_FALSE);
    vorn::Vector3dT<double> G(S.x, S.y, S.z);
    oglTextureQuad(*tex, G + vorn::vec3(-s, s, 0), G + vorn::vec3(s, s, 0), G + vorn::vec3(-s, -s, 0),
                   G + vorn::vec3(s, -s, 0));
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}
