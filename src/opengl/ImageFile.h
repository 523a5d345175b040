#pragma once
// Image files read into SDL surfaces for textures and texture arrays: only
// regular files, and only images whose header claims no more than a texture
// of the current OpenGL context can hold.
#include <SDL.h>

#include <memory>
#include <string>

// The image at `path`, decoded by ut::decodeImage (base/ImageDecoders.h)
// within the limits of this context: GL_MAX_TEXTURE_SIZE a side and
// ut::maxImagePixels in all. Throws std::runtime_error naming the path for
// what ut::FileToRead refuses (a folder, a FIFO, a device...), a file that
// cannot be opened (SDL's message), and every refusal of the decoders.
// Needs a GL context (for its limit).
std::shared_ptr<SDL_Surface> loadImageFile(const std::string& path);

// " (image file '<path>')": what follows the messages about an image file
// that come from elsewhere.
std::string imageFileNote(const std::string& path);
