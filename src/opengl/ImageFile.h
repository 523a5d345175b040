#pragma once
// Image files read into SDL surfaces for textures and texture arrays: only
// regular files, and only images whose header claims no more than a texture
// of the current OpenGL context can hold.
#include <SDL.h>

#include <memory>
#include <string>

// The image at `path`, decoded by the image library. Refused before decoding,
// with std::runtime_error naming the path: what ut::FileToRead refuses (a
// folder, a FIFO, a device...), an image whose header claims a side beyond
// GL_MAX_TEXTURE_SIZE or more than ut::maxImagePixels pixels, a header that
// gives no size. Decoding errors keep the image library's message, followed
// by the path. Needs a GL context (for its limit).
std::shared_ptr<SDL_Surface> loadImageFile(const std::string& path);

// " (image file '<path>')": what follows the image library's own messages
// and the other errors of an image file.
std::string imageFileNote(const std::string& path);
