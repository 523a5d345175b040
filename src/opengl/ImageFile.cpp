/*
 * Reads an image file into an SDL surface within limits taken from the current GL context. The
 * opened stream is handed to the decoder and closed however decoding ends.
 */
#include "opengl/ImageFile.h"

#include "base/ImageDecoders.h"
#include "base/Utilities.h"
#include "opengl/Texture.h"

#include <stdexcept>

namespace {

class StreamCloser {
public:
    explicit StreamCloser(SDL_RWops* s) : stream(s) {}
    // Closes the stream on every exit, including when decodeImage throws.
    ~StreamCloser() { SDL_RWclose(stream); }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

private:
    SDL_RWops* stream;
};

} // namespace

std::string imageFileNote(const std::string& path) {
    return ut::imageFileNote(path);
}

std::shared_ptr<SDL_Surface> loadImageFile(const std::string& path) {
    throwIfNoGLContext(); // the limits are the context's
    ut::ImageLimits limits;
    limits.maxSide = Texture::maxSide();
    limits.sideLimitText = "pixels a side that a texture may have in this OpenGL context (GL_MAX_TEXTURE_SIZE)";
    ut::FileToRead file(path, "image file", ut::maxSpriteFileBytes);
    if (!file.isOpen())
        throw std::runtime_error(file.openFailure());
    // From here on, closing the stream is the closer's job.
    SDL_RWops* src = file.releaseToSDL();
    StreamCloser closer(src);
    return ut::decodeImage(src, path, limits);
}
