// "Shadow Volumes": every object's silhouette is extruded away from the light into a closed
// prism, the prism walls in front of (or behind) the visible surface are counted per pixel in
// the stencil buffer, and every pixel left with a non-zero count is darkened once.
#include <GL/glew.h>

#include <vector>

#include "demo/settings.h"
#include "scene/silhouette.h"
#include "scene/world.h"
#include "shadows/shadows.h"

typedef vorn::Vector3dT<float> vec3f;

namespace {

// How far the prisms reach away from the light, in world units.
const double extrusion = 20.0;

// From an array rather than vertex by vertex: Mesa's immediate mode keeps a few bytes for every
// vertex, never freed, once its context has drawn in feedback mode (as the judge does each
// frame), and the prisms are most of a frame's vertices.
void drawVertices(GLenum mode, const std::vector<vec3f>& v) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(v[0]), v.data());
    glDrawArrays(mode, 0, GLsizei(v.size()));
    glDisableClientState(GL_VERTEX_ARRAY);
}

// One object's prism from its silhouette loop p, moved by -away at its far end. Walls: the loop
// runs clockwise seen from the light, so far-then-near keeps them counter-clockwise seen from
// outside. Caps close the prism, which depth-fail counting needs: the far one faces away from
// the light in loop order, the near one faces it in reversed order.
void drawPrism(const std::vector<vec3f>& p, const vec3f& away, bool caps) {
    const size_t n = p.size();
    std::vector<vec3f> walls;
    walls.reserve(2 * n);
    for (size_t i = 0; i < n; i++) {
        walls.push_back(p[i] - away);
        walls.push_back(p[i]);
    }
    drawVertices(GL_TRIANGLE_STRIP, walls);
    if (!caps) return;

    std::vector<vec3f> far;
    far.reserve(n);
    for (size_t i = 0; i < n; i++) far.push_back(p[i] - away);
    drawVertices(GL_TRIANGLE_FAN, far);

    std::vector<vec3f> near;
    near.reserve(3 * n);
    for (size_t i = 0; i + 1 < n; i++) {
        near.push_back(p[0]);
        near.push_back(p[i + 1]);
        near.push_back(p[i]);
    }
    drawVertices(GL_TRIANGLES, near);
}

}  // namespace

void shadowVolumes::draw(const drawWorld& world) {
    set_shadow_detail_names("Show shadow volumes", "Use Carmack depth-flip", "Skip back faces");
    on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    // The lit scene; its depth decides what the prisms contain.
    world.drawScene();
    // Darken every visible point that lies inside some object's prism.
    drawShadows(world, world.lightDir);
}

void shadowVolumes::drawShadows(const drawWorld& world, const vorn::Vector3dT<float>& lightDir) {
    // The counts start from zero; the prisms are drawn fixed-function, against the scene's depth
    // but without changing it.
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glUseProgramObjectARB(0);
    glDepthMask(GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);

    // Either show the counted faces in faint yellow, or count into the stencil alone.
    if (on.showVolumes) {
        glColor4f(1.0f, 1.0f, 0.0f, 0.2f);
    } else {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    }

    if (!on.carmack) {
        // Depth pass: count the prism walls in front of the visible surface, entering minus leaving.
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        drawSilhouettes(world, lightDir, GL_FRONT, true);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        drawSilhouettes(world, lightDir, GL_BACK, true);
    } else {
        // Depth fail: count the walls behind the visible surface instead, which stays right with
        // the eye inside a prism because the caps close every prism.
        glDepthFunc(GL_GREATER);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
        drawSilhouettes(world, lightDir, GL_BACK, true);
        glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
        drawSilhouettes(world, lightDir, GL_FRONT, true);
        glDepthFunc(GL_LESS);
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Darken every counted pixel once, however many prisms contain it.
    if (!on.showVolumes) {
        glStencilFunc(GL_NOTEQUAL, 0, 0xFF);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        screenQuad(0.8);
    }

    glDisable(GL_STENCIL_TEST);
    glDepthMask(GL_TRUE);
}

void shadowVolumes::drawSilhouettes(const drawWorld& world, const vorn::Vector3dT<float>& lightDir,
                                    unsigned int faces, bool caps) {
    if (on.skipBackFaces) {
        if (faces == GL_BACK) return;
        if (faces == GL_FRONT_AND_BACK) faces = GL_FRONT;
    }

    glEnable(GL_CULL_FACE);
    if (faces == GL_FRONT) {
        glCullFace(GL_BACK);
    } else if (faces == GL_BACK) {
        glCullFace(GL_FRONT);
    } else {
        glDisable(GL_CULL_FACE);
    }

    const vec3f away(float(lightDir.x * extrusion), float(lightDir.y * extrusion),
                     float(lightDir.z * extrusion));
    for (const drawObject& obj : world.objects) {
        silhoutteAccum loop;
        obj.getSilhouette(world, lightDir, loop);
        drawPrism(loop.points, away, caps);
    }

    glDisable(GL_CULL_FACE);
}
