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
    // Loads an RGB or RGBA image (red in the first byte) with mipmaps.
    explicit Texture(const std::string& filePath);
    ~Texture() override;

    uint32_t width = 0;
    uint32_t height = 0;
    std::string filePath;

    // Mipmaps from the current image, trilinear filtering, repeated
    // coordinates (a terrain tile); leaves no 2D texture bound.
    void useMipmapsAndRepeat();

private:
    void loadFromFile(const std::string& path);
};

class TextureArray : public GLObject {
public:
    // Layer i from surfaces[i]; every layer is maxWidth x maxHeight.
    explicit TextureArray(const std::vector<std::shared_ptr<SDL_Surface>>& surfaces);
    ~TextureArray() override;

    // Mipmap levels for a largest side: floor(log2(side)) + 1, at most 4.
    static int levelCount(int largestSide);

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

    glm::ivec2 size;
    std::shared_ptr<Texture> colorTexture;
    std::shared_ptr<Texture> depthTexture;

private:
    void init(GLint internalFormat, GLenum format, GLenum type);
};

void unbindTexture2D();

