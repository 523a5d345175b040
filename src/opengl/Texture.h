#pragma once
// 2D textures, 2D array textures and frame buffers with a colour and a depth
// texture.
#include "opengl/GLObject.h"

#include <SDL.h>
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class Texture : public GLObject {
public:
    // An empty texture: a name without storage.
    Texture();
    // Loads an RGB or RGBA image (red in the first byte) with mipmaps; an
    // RGB image with a colour key becomes RGBA, the key transparent.
    explicit Texture(const std::string& filePath);
    ~Texture() override;

    // Throws std::runtime_error unless the GL context the texture was made
    // with still exists: a texture made before the last Context went has no
    // pixels left (they went with that context).
    void requireUsable() const;

    uint32_t width = 0;
    uint32_t height = 0;
    std::string filePath;

    // The largest side of a 2D texture in the current GL context
    // (GL_MAX_TEXTURE_SIZE). Needs a GL context.
    static int maxSide();
    // The most layers of a 2D array texture (GL_MAX_ARRAY_TEXTURE_LAYERS).
    // Needs a GL context.
    static int maxArrayLayers();

    // Mipmaps from the current image, trilinear filtering, repeated
    // coordinates (a terrain tile); leaves no 2D texture bound.
    void useMipmapsAndRepeat();

private:
    void loadFromFile(const std::string& path);
};

class TextureArray : public GLObject {
public:
    // Layer i from surfaces[i]; every layer is maxWidth x maxHeight, in one
    // level without mipmaps, minified by nearest texels (the unit shader
    // fetches exact texels of level 0). Layers
    // beyond GL_MAX_TEXTURE_SIZE, more of them than
    // GL_MAX_ARRAY_TEXTURE_LAYERS, and storage OpenGL cannot allocate throw
    // std::runtime_error naming the limit and the layers' `names` (their
    // files), when given; nothing is left made.
    explicit TextureArray(const std::vector<std::shared_ptr<SDL_Surface>>& surfaces,
                          const std::vector<std::string>& names = {});
    ~TextureArray() override;

    // Throws the constructor's error for more than GL_MAX_ARRAY_TEXTURE_LAYERS
    // layers (before their surfaces are made); nothing without a GL context.
    static void checkLayerCount(int count, const std::vector<std::string>& names);
    // Every layer is as large as the widest layer by the tallest. Throws the
    // constructor's error when such a layer would hold more pixels than an
    // image may (ut::maxImagePixels) or the layers more than maxPixels in
    // all: a few small files of other shapes could ask for gigabytes.
    static void checkExtent(int width, int height, int layers, const std::vector<std::string>& names);
    static constexpr int64_t maxPixels = int64_t(1) << 28;

    // As Texture::requireUsable.
    void requireUsable() const;

    int layerCount = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    std::vector<glm::ivec2> sizes;
};

class FrameBufferObject : public GLObject {
public:
    FrameBufferObject(const glm::ivec2& size, GLint internalFormat, GLenum format, GLenum type);
    ~FrameBufferObject() override;

    // Makes this frame buffer the drawing target.
    void bind() const;

    // Name of a glCheckFramebufferStatus value ("" when unlisted).
    static const char* statusName(GLenum status);

    // The largest side a frame buffer can have in the current context: the
    // smallest of GL_MAX_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE and
    // GL_MAX_VIEWPORT_DIMS. Needs a GL context.
    static int maxSide();
    // Throws std::invalid_argument, naming the limit, unless both sides are
    // in [1, maxSide()]. `what` starts the message ("A camera's viewport").
    static void checkSize(const glm::ivec2& size, const char* what);

    glm::ivec2 size;
    std::shared_ptr<Texture> colorTexture;
    std::shared_ptr<Texture> depthTexture;

private:
    void init(GLint internalFormat, GLenum format, GLenum type);
};

void unbindTexture2D();
