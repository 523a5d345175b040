/*
 * Switches GL alpha blending on for an object's lifetime, then off.
 */
#include "opengl/Blending.h"

#include <GL/glew.h>

ScopedAlphaBlending::ScopedAlphaBlending() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

ScopedAlphaBlending::~ScopedAlphaBlending() {
    glDisable(GL_BLEND);
}
