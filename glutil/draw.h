// Small fixed-function drawing helpers: a line, text labels in the scene, a directional light,
// and 2-D drawing in pixels over a finished frame.
#pragma once
#include <GL/glew.h>

#include "math/vector.h"

// Draws one segment in the current colour. Leaves GL_TEXTURE_2D disabled.
void oglLine(const vorn::Vector3dT<double>& a, const vorn::Vector3dT<double>& b);

// Draws text at a 3-D position in the current colour, unlit and never hidden by geometry.
void oglPrint(const vorn::Vector3dT<double>& position, const char* text);

// printf-style oglPrint; the formatted text is cut to 999 characters.
void oglPrintf(const vorn::Vector3dT<double>& position, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// Enables `light` (GL_LIGHT0...) as a directional light shining from `direction` (toward the
// light, any length) with ambient*colour and diffuse*colour terms and a grey specular term.
void oglDirectionLight(unsigned int light, const vorn::Vector3dT<double>& direction,
                       const vorn::Vector3dT<double>& colour, double ambient, double diffuse,
                       double specular);

// Sets up 2-D drawing in pixel units over a finished frame, inside the window rectangle x, y, w, h:
// viewport and scissor on it (nothing drawn spills out of it), an orthographic projection from
// 0..w, 0..h, alpha blending, and no depth test or writes, stencil, lighting, texturing or culling.
// oglEndPixelOverlay puts back every state this changed, the two matrices included.
void oglBeginPixelOverlay(int x, int y, int w, int h);
void oglEndPixelOverlay();
