#pragma once
// The pipeline state and draw calls the engine's drawables share, so that
// only this folder talks to OpenGL directly.
#include <GL/glew.h>

#include <cstddef>
#include <string>

namespace render {
// Depth test (less or equal), back faces culled, lines `lineWidth` wide.
void setSceneDefaults(float lineWidth);
// Clears colour and depth of the bound frame buffer.
void clearColorAndDepth();
// Makes the window's own frame buffer the target.
void bindWindowFramebuffer();
// Blending by source alpha on, or blending off.
void enableAlphaBlending();
void disableBlending();
// Polygons drawn as outlines (wireframe) or filled.
void setWireframe(bool wireframe);
void disablePolygonOffsetFill();
// `count` indices (uint32) from byte `offset` of the bound element buffer,
// as triangles.
void drawIndexedTriangles(size_t count, size_t offset);
// Binds a 2D texture name (0: none) or a 2D array texture name (0: none).
void bindTexture2D(GLuint name);
void bindTexture2DArray(GLuint name);
// The GL_VERSION string of the current context (null when GL is not loaded).
const char* versionString();
// Drops every pending GL error.
void clearErrors();
// Loads the GL functions of the current context through GLEW (every entry
// point, core profile included). Throws std::runtime_error when GLEW fails.
void loadFunctions();
// Why SDL can show no window, or empty when it can: with no X display to
// reach, SDL falls back to a video driver that draws nowhere ("offscreen",
// "dummy"), and only the first GL calls fail. The text names DISPLAY (unset,
// or its value) or the SDL_VIDEODRIVER that asked for such a driver.
std::string displayProblem();
} // namespace render
