/*
 * Measures and prints strings in GLUT's Helvetica bitmap fonts, one byte a character.
 */
#include "glutil/text.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

namespace {

void* glut_font(oglFont font) {
    return font == oglFont::helvetica10 ? GLUT_BITMAP_HELVETICA_10 : GLUT_BITMAP_HELVETICA_12;
}

}  // namespace

int oglTextWidth(oglFont font, const std::string& text) {
    return glutBitmapLength(glut_font(font), reinterpret_cast<const unsigned char*>(text.c_str()));
}

void oglPrintAt(oglFont font, float x, float y, const std::string& text) {
    // Each glyph drawn advances the raster position, so one call places the whole line.
    glRasterPos2f(x, y);
    for (char c : text) glutBitmapCharacter(glut_font(font), static_cast<unsigned char>(c));
}
