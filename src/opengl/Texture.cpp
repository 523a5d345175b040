/*
 * Makes and frees the engine's GL textures. It handles single 2D textures loaded from image files
 * with mipmaps, 2D array textures built from a list of SDL surfaces, and frame buffers that own a
 * colour and a depth texture. The array and frame-buffer constructors check their sizes against
 * the limits the current context reports before making any storage. Image and array uploads clear
 * pending GL errors first and turn any error raised afterwards into an exception naming the files
 * and sizes. Each destructor hands its name back through releaseName of the GLObject base, and
 * requireUsable refuses an object whose context has ended.
 */
#include "opengl/Texture.h"

#include "base/ImageDecoders.h"
#include "base/ScopeGuard.h"
#include "base/Utilities.h"
#include "opengl/ImageFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Throws, `what` first, when the GL calls since clearGLErrors failed (a size
// the driver refuses, GL_OUT_OF_MEMORY).
void throwIfGLFailed(const std::string& what, const char* calls) {
    try {
        throwOnGLError(calls);
    } catch (const std::runtime_error& e) {
        // The GL failure text is kept after the caller's description, so the message reads
        // "<what>: <GL error text>".
        throw std::runtime_error(what + ": " + e.what());
    }
}

std::string sizeText(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

} // namespace

// Works on whatever level 0 the texture already holds, so it must come after pixels are uploaded.
// Mipmaps made before that would be built from nothing.
void Texture::useMipmapsAndRepeat() {
    glBindTexture(GL_TEXTURE_2D, id);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    ORVO_GL_CHECK("texture mipmaps and parameters (glGenerateMipmap, glTexParameteri)");
    glBindTexture(GL_TEXTURE_2D, 0);
}

void FrameBufferObject::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, id);
    ORVO_GL_CHECK("glBindFramebuffer");
}

void unbindTexture2D() {
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Only reserves a name. Width and height stay 0 until loadFromFile sets them.
Texture::Texture() {
    glGenTextures(1, &id);
}

// A load that fails leaves through ~Texture, which releases the name: the
// object is whole once the constructor it delegates to has run.
Texture::Texture(const std::string& path) : Texture() {
    loadFromFile(path);
}

// Clearing filePath first means requireUsable can no longer name the file once destruction has
// begun.
Texture::~Texture() {
    filePath.clear();
    releaseName(GLName::Texture);
}

// nameIsLive comes from the GLObject base. The message names the file when one was loaded, and
// otherwise says "A texture".
void Texture::requireUsable() const {
    if (nameIsLive())
        return;
    const std::string what = filePath.empty() ? std::string("A texture") : "The texture '" + filePath + "'";
    throw std::runtime_error(what +
                             " was made in an OpenGL context that has ended (the last Context went since): its "
                             "pixels are gone with that context, so it cannot be drawn here; load it again "
                             "under the present Context");
}

// The path is stored before loading so that later requireUsable messages can name it.
void Texture::loadFromFile(const std::string& path) {
    filePath = path;
    std::shared_ptr<SDL_Surface> surface = loadImageFile(path);
    GLenum format = GL_RGB;
    // "format is not true color: the image file '...' holds SDL_PIXELFORMAT_INDEX8 pixels (...), ..."
    auto refuse = [&](const char* what) {
        throw std::invalid_argument(std::string("Error in Texture::loadFromFile: ") + what + ": the image file '" +
                                    path + "' holds " + ut::describePixelFormat(*surface->format) +
                                    " pixels, and a texture takes 24- or 32-bit RGB or RGBA pixels with red "
                                    "first");
    };
    // The byte count decides the GL format: 3 gives GL_RGB and 4 gives GL_RGBA. refuse throws, so
    // any other size (such as 1-byte indexed pixels) never reaches the upload.
    switch (surface->format->BytesPerPixel) {
    case 3:
        format = GL_RGB;
        break;
    case 4:
        format = GL_RGBA;
        break;
    default:
        refuse("format is not true color");
    }
    // The red mask must be the low byte of the pixel; a surface whose red is elsewhere (BGR order)
    // is refused rather than uploaded with swapped channels.
    if (surface->format->Rmask != 0x000000FF)
        refuse("format not handled");
    if (SDL_HasColorKey(surface.get())) {
        // A colour key (an RGB PNG's tRNS chunk) is the image's transparency:
        // it becomes alpha 0 in an RGBA copy.
        SDL_Surface* converted = SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_ABGR8888, 0);
        if (!converted)
            throw std::runtime_error("Unable to convert the image '" + path + "' to RGBA: " + SDL_GetError());
        // The converted surface replaces the loaded one, so the later checks and the upload read
        // the RGBA copy, and format follows it.
        surface = ut::SDL_make_shared(converted);
        format = GL_RGBA;
    }
    // The size is recorded before the upload, so it is already set if the upload throws.
    width = static_cast<uint32_t>(surface->w);
    height = static_cast<uint32_t>(surface->h);
    glBindTexture(GL_TEXTURE_2D, id);
    // GL reads rows padded to 4 bytes (its default unpack alignment), which
    // is how SDL lays out its surfaces; a surface with any other pitch is
    // repacked first so that GL never reads past a row or the buffer.
    const size_t bpp = surface->format->BytesPerPixel;
    const size_t rowBytes = static_cast<size_t>(surface->w) * bpp;
    // Rounds the tight row length up to a multiple of 4. For example, a 5-pixel RGB row is 15
    // bytes and gives 16, while a 4-pixel RGBA row stays 16.
    const size_t glRowBytes = (rowBytes + 3) & ~static_cast<size_t>(3);
    const void* pixels = surface->pixels;
    std::vector<Uint8> repacked;
    // A surface whose pitch already equals that rounded length is passed to GL as is. Otherwise
    // each row's rowBytes are copied into a buffer laid out with glRowBytes per row.
    if (static_cast<size_t>(surface->pitch) != glRowBytes) {
        repacked.resize(glRowBytes * static_cast<size_t>(surface->h));
        for (int row = 0; row < surface->h; ++row)
            std::memcpy(&repacked[static_cast<size_t>(row) * glRowBytes],
                        static_cast<const Uint8*>(surface->pixels) + static_cast<size_t>(row) * surface->pitch,
                        rowBytes);
        pixels = repacked.data();
    }
    // Errors left by earlier calls are dropped here, so throwIfGLFailed below reports only the
    // upload and mipmap calls.
    clearGLErrors();
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), surface->w, surface->h, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The check runs after the unbind, so a failed upload still leaves no 2D texture bound.
    throwIfGLFailed("Unable to make the texture of '" + path + "' (" + sizeText(surface->w, surface->h) + ")",
                    "glTexImage2D, glGenerateMipmap");
}

namespace {
// "layer 2 ('units/walk.png')", or "layer 2" when the layer has no name.
std::string layerName(const std::vector<std::string>& names, size_t i) {
    // Indices past the end of names, or empty names, give just "layer i".
    std::string text = "layer " + std::to_string(i);
    if (i < names.size() && !names[i].empty())
        text += " ('" + names[i] + "')";
    return text;
}

// The first names of the layers, for messages about the whole array.
std::string someNames(const std::vector<std::string>& names) {
    // Lists up to three non-empty names. For example, {"a", "", "b", "c", "d"} skips the empty
    // one, lists a, b and c, then meets d with listed at 3 and appends ", ..." to give " from 'a',
    // 'b', 'c', ...". No names at all gives "".
    std::string text;
    size_t listed = 0;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        if (listed == 3) {
            text += ", ...";
            break;
        }
        text += (listed++ ? ", '" : "'") + name + "'";
    }
    return text.empty() ? text : " from " + text;
}
} // namespace

// Every limit check and the sizes of all layers come before glGenTextures, so a refused array
// never reserves a name.
TextureArray::TextureArray(const std::vector<std::shared_ptr<SDL_Surface>>& surfaces,
                           const std::vector<std::string>& names) {
    if (surfaces.empty())
        throw std::invalid_argument("A texture array needs at least one surface");
    layerCount = static_cast<int>(surfaces.size());
    for (const auto& surface : surfaces) {
        if (!surface)
            throw std::invalid_argument("A texture array cannot be built from a null surface");
        // Each layer's own size is kept for the upload. For example, layers of 64 x 32 and 16 x
        // 128 make maxWidth 64 and maxHeight 128, so every layer is stored at 64 x 128.
        sizes.emplace_back(surface->w, surface->h);
        maxWidth = std::max(maxWidth, surface->w);
        maxHeight = std::max(maxHeight, surface->h);
    }
    // What this context cannot hold is refused before anything is made.
    const int maxSide = Texture::maxSide();
    for (size_t i = 0; i < sizes.size(); ++i)
        if (sizes[i].x > maxSide || sizes[i].y > maxSide)
            throw std::runtime_error("Unable to make a texture array: its " + layerName(names, i) + " is " +
                                     sizeText(sizes[i].x, sizes[i].y) + ", more than the " +
                                     std::to_string(maxSide) +
                                     " pixels a side of this OpenGL context (GL_MAX_TEXTURE_SIZE)");
    checkLayerCount(layerCount, names);
    checkExtent(maxWidth, maxHeight, layerCount, names);
    // glTexStorage3D is a loaded function pointer; it is null when the driver does not provide it.
    if (!glTexStorage3D)
        throw std::runtime_error("This OpenGL driver offers no glTexStorage3D (OpenGL 4.2 or "
                                 "ARB_texture_storage is needed for texture arrays)");
    // Built before any GL call, so that building the message cannot fail once a name exists.
    const std::string what = "Unable to make a texture array of " + std::to_string(layerCount) + " layers of " +
                             sizeText(maxWidth, maxHeight) + someNames(names);
    glGenTextures(1, &id);
    clearGLErrors();
    glBindTexture(GL_TEXTURE_2D_ARRAY, id);
    // If anything below throws, the guard unbinds the array, deletes the name and zeroes id, so
    // the destructor finds nothing to release.
    auto release = ut::onFailure([this] {
        // Nothing is left made.
        glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
        glDeleteTextures(1, &id);
        id = 0;
    });
    // One level: the unit shader fetches exact texels of level 0 and
    // never reads a mipmap.
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, 1, GL_RGBA8, maxWidth, maxHeight, layerCount);
    // Checked before the layer loop so that an allocation GL refused is reported, not hidden
    // behind upload errors on storage that does not exist.
    throwIfGLFailed(what, "glTexStorage3D");
    for (int i = 0; i < layerCount; ++i) {
        std::shared_ptr<SDL_Surface> layer = surfaces[static_cast<size_t>(i)];
        // Each layer is brought to ABGR8888, the byte layout that GL_RGBA with GL_UNSIGNED_BYTE
        // reads below. The converted copy is freed when layer goes out of scope at the end of the
        // iteration.
        if (layer->format->format != SDL_PIXELFORMAT_ABGR8888) {
            SDL_Surface* converted = SDL_ConvertSurfaceFormat(layer.get(), SDL_PIXELFORMAT_ABGR8888, 0);
            if (!converted)
                throw std::runtime_error("Unable to convert the texture array's " +
                                         layerName(names, static_cast<size_t>(i)) + ": " + SDL_GetError());
            layer = ut::SDL_make_shared(converted);
        }
        // A pitch wider than 4 bytes per pixel is described to GL in pixels. For example, a
        // 10-pixel row with a 48-byte pitch gives a row length of 12. The row length is reset to 0
        // afterwards so later uploads read tight rows.
        const bool padded = layer->pitch != layer->w * 4;
        if (padded)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, layer->pitch / 4);
        // Only the layer's own rectangle at the origin is written. The rest of the maxWidth x
        // maxHeight slice is left as allocated.
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, i, sizes[static_cast<size_t>(i)].x,
                        sizes[static_cast<size_t>(i)].y, 1, GL_RGBA, GL_UNSIGNED_BYTE, layer->pixels);
        if (padded)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    // A minifying filter that reads level 0 alone keeps the texture
    // complete without mipmaps: nearest, the exact texels the shader
    // fetches.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    throwIfGLFailed(what, "glTexSubImage3D, glTexParameteri");
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

void TextureArray::checkLayerCount(int count, const std::vector<std::string>& names) {
    // Without a context there is no limit to ask for, since maxArrayLayers would throw.
    if (!engineState.glContext)
        return; // the constructor refuses to run then
    const int maxLayers = Texture::maxArrayLayers();
    if (count > maxLayers)
        throw std::runtime_error("Unable to make a texture array of " + std::to_string(count) + " layers" +
                                 someNames(names) + ": more than the " + std::to_string(maxLayers) +
                                 " layers of this OpenGL context (GL_MAX_ARRAY_TEXTURE_LAYERS)");
}

void TextureArray::checkExtent(int width, int height, int layers, const std::vector<std::string>& names) {
    // Computed in 64 bits so that two int sides cannot overflow. For example, 16384 x 16384 is
    // 2^28.
    const int64_t box = int64_t(width) * height;
    if (box > ut::maxImagePixels)
        throw std::runtime_error("Unable to make a texture array of " + std::to_string(layers) + " layers" +
                                 someNames(names) + ": each layer would be " + sizeText(width, height) +
                                 " (the widest layer's width by the tallest layer's height), more than the " +
                                 std::to_string(ut::maxImagePixels) + " pixels an image may hold");
    // box * layers is compared with maxPixels, which is 2^28. For example, 1024 x 1024 layers pass
    // up to 256 of them (exactly 2^28), and a 257th is refused.
    if (box * layers > maxPixels)
        throw std::runtime_error("Unable to make a texture array of " + std::to_string(layers) + " layers of " +
                                 sizeText(width, height) + someNames(names) + ": more than the " +
                                 std::to_string(maxPixels) + " pixels a texture array may hold in all");
}

void TextureArray::requireUsable() const {
    if (nameIsLive())
        return;
    // Unlike Texture, the array keeps no file names, so the message gives only the layer count.
    throw std::runtime_error("A texture array of " + std::to_string(layerCount) +
                             " layers was loaded in an OpenGL context that has ended (the last Context went "
                             "since): its pixels are gone with that context, so it cannot be drawn here; load "
                             "the asset again under the present Context");
}

TextureArray::~TextureArray() {
    sizes.clear();
    releaseName(GLName::Texture);
}

// Throws when there is no GL context rather than querying a missing one.
int Texture::maxSide() {
    throwIfNoGLContext();
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    // A driver that reports nothing sensible still gets a sane bound.
    return side > 0 ? side : 4096;
}

int Texture::maxArrayLayers() {
    throwIfNoGLContext();
    GLint layers = 0;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    // A driver that reports nothing sensible still gets the least GL allows.
    return layers > 0 ? layers : 256;
}

// A frame buffer's side must fit every one of the three limits. For example, texture 16384,
// renderbuffer 8192 and viewport 16384 x 16384 give 8192.
int FrameBufferObject::maxSide() {
    throwIfNoGLContext();
    GLint texture = 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int side = std::min({texture, renderbuffer, viewport[0], viewport[1]});
    // A driver that reports nothing sensible still gets a sane bound.
    if (side <= 0)
        side = 4096;
    return side;
}

void FrameBufferObject::checkSize(const glm::ivec2& size, const char* what) {
    const int limit = maxSide();
    // Zero and negative sides are refused too, as well as any side above the smallest context
    // limit.
    if (size.x < 1 || size.y < 1 || size.x > limit || size.y > limit)
        throw std::invalid_argument(std::string(what) + " size must be between 1 and " + std::to_string(limit) +
                                    " (GL_MAX_TEXTURE_SIZE, GL_MAX_RENDERBUFFER_SIZE and GL_MAX_VIEWPORT_DIMS) "
                                    "on each side, got (" +
                                    std::to_string(size.x) + ", " + std::to_string(size.y) + ")");
}

// The size is checked before glGenFramebuffers, so a refused size makes no name. If init throws,
// the guard deletes the frame buffer name, and init has already dropped its textures itself.
FrameBufferObject::FrameBufferObject(const glm::ivec2& sizeIn, GLint internalFormat, GLenum format, GLenum type)
    : size(sizeIn) {
    checkSize(size, "A frame buffer's");
    glGenFramebuffers(1, &id);
    auto release = ut::onFailure([this] { glDeleteFramebuffers(1, &id); });
    init(internalFormat, format, type);
}

// Drops this object's hold on both textures before releasing the frame buffer's own name.
FrameBufferObject::~FrameBufferObject() {
    depthTexture.reset();
    colorTexture.reset();
    releaseName(GLName::Framebuffer);
}

// Maps a glCheckFramebufferStatus value to its name for the error message. Any value not listed
// gives "", so the message then ends after the colon.
const char* FrameBufferObject::statusName(GLenum status) {
    switch (status) {
    case 33305:
        return "GL_FRAMEBUFFER_UNDEFINED";
    case 36054:
        return "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT";
    case 36055:
        return "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
    case 36059:
        return "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
    case 36060:
        return "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
    case 36061:
        return "GL_FRAMEBUFFER_UNSUPPORTED";
    case 36182:
        return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    case 36264:
        return "GL_FRAMEBUFFER_INCOMPLETE_LAYER_TARGETS";
    default:
        return "";
    }
}

// Both textures are created afresh on each call, replacing any held before.
void FrameBufferObject::init(GLint internalFormat, GLenum format, GLenum type) {
    colorTexture = std::make_shared<Texture>();
    depthTexture = std::make_shared<Texture>();

    glBindTexture(GL_TEXTURE_2D, colorTexture->id);
    // A minifying filter without mipmaps is needed here: with GL's default mipmapped filter and
    // only level 0 allocated, the texture would be incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // A null pointer allocates storage of size with the given formats and uploads no pixels. The
    // depth texture below is 24-bit and sampled by nearest texels.
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, size.x, size.y, 0, format, type, nullptr);

    glBindTexture(GL_TEXTURE_2D, depthTexture->id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size.x, size.y, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);

    glBindFramebuffer(GL_FRAMEBUFFER, id);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorTexture->id, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthTexture->id, 0);
    // Bindings are reset to 0 before the status is acted on, so a failure leaves neither the frame
    // buffer nor a texture bound.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // On failure both textures are released before throwing, so the object holds nothing
        // beyond its own name.
        depthTexture.reset();
        colorTexture.reset();
        throw std::runtime_error(std::string("Error in FrameBufferObject::init, unable to create FBO: ") +
                                 statusName(status));
    }
}
