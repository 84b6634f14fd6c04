// "Projected (no stencil)" and "Projected (stencil)": every object drawn a second time, squashed
// onto the ground along the light, either straight in translucent black or counted in the
// stencil and darkened once.
#include <GL/glew.h>

#include "demo/settings.h"
#include "glutil/program.h"
#include "scene/world.h"
#include "shadows/shadows.h"

void projectedShadows::draw(const drawWorld& world) {
    set_shadow_detail_names("", "", "Enable depth writes");
    on = {false, false, shadow_detail3 != 0};
    // The lit scene, which the shadows darken.
    world.drawScene();
    // Black out the ground each object hides from the light.
    squishAndDraw(world, world.flatten);
}

void projectedShadows::squishAndDraw(const drawWorld& world, const vorn::mat4& flatten) {
    static oglProgramObject* p = nullptr;
    if (!lightAboveHorizon(world.lightDir)) {
        glUseProgramObjectARB(0);
        return;
    }

    // Squash onto the lifted ground first, then project.
    vorn::mat4 M = (world.projMat * world.viewMat) * flatten;

    if (!p)
        p = oglProgramFromStrings(
            "/* Vertex program */\nuniform mat4 m;\nvoid main(void) { gl_Position=m*(gl_ModelViewMatrix*gl_Vertex); }\n",
            "/* Fragment program */\nvoid main(void) { gl_FragColor=vec4(0.0,0.0,0.0,0.7);}\n");
    glUseProgramObjectARB(p->handle);
    glUniformMatrix4fvARB(glGetUniformLocationARB(p->handle, "m"), 1, GL_FALSE, M);

    // Blacken the ground under every object; without depth writes, every layer of squashed
    // surface darkens again.
    if (!on.depthWrites) glDepthMask(GL_FALSE);
    world.drawObjects();
    if (!on.depthWrites) glDepthMask(GL_TRUE);

    glUseProgramObjectARB(0);
}

void projectedStencilShadows::draw(const drawWorld& world) {
    set_shadow_detail_names("Show double-shadow locations", "Show stencil buffer", "Enable depth writes");
    on = {shadow_detail1 != 0, shadow_detail2 != 0, shadow_detail3 != 0};
    // The lit scene, which the shadows darken.
    world.drawScene();
    // Darken the ground each object hides from the light, once however many objects hide it.
    stencilSquish(world, world.flatten);
}

void projectedStencilShadows::stencilSquish(const drawWorld& world, const vorn::mat4& flatten) {
    // Count the squashed layers over every visible ground pixel, drawing no colour.
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    squishAndDraw(world, flatten);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    if (on.countOnly) {
        glDisable(GL_STENCIL_TEST);
        return;
    }

    // Darken every counted pixel once, however many layers covered it (or, to find the
    // double-covered places, every pixel counted other than twice).
    glStencilFunc(GL_NOTEQUAL, on.doubleShadows ? 2 : 0, 0xFF);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    screenQuad(0.8);
    glDisable(GL_STENCIL_TEST);
}
