// Small fixed-function drawing helpers: a line, text labels in the scene, a directional light.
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
