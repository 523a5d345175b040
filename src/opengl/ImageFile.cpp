#include "opengl/ImageFile.h"

#include "base/ImageHeader.h"
#include "base/Utilities.h"
#include "opengl/Texture.h"

#include <SDL_image.h>

#include <stdexcept>

namespace {

using ut::ImageFormat;

// The library's signature test and decoder of each format, in the order the
// library tries them (TGA, which has no signature, apart).
struct Decoder {
    ImageFormat format;
    int (*is)(SDL_RWops*);
    SDL_Surface* (*load)(SDL_RWops*);
    int initFlag; // the library's IMG_Init flag of a decoder it may lack, else 0
};

// AVIF and JXL images are refused either way; their init flag only chooses the refusal's message.
const Decoder decoders[] = {
    {ImageFormat::AVIF, IMG_isAVIF, IMG_LoadAVIF_RW, IMG_INIT_AVIF},
    {ImageFormat::CUR, IMG_isCUR, IMG_LoadCUR_RW, 0},
    {ImageFormat::ICO, IMG_isICO, IMG_LoadICO_RW, 0},
    {ImageFormat::BMP, IMG_isBMP, IMG_LoadBMP_RW, 0},
    {ImageFormat::GIF, IMG_isGIF, IMG_LoadGIF_RW, 0},
    {ImageFormat::JPG, IMG_isJPG, IMG_LoadJPG_RW, 0},
    {ImageFormat::JXL, IMG_isJXL, IMG_LoadJXL_RW, IMG_INIT_JXL},
    {ImageFormat::LBM, IMG_isLBM, IMG_LoadLBM_RW, 0},
    {ImageFormat::PCX, IMG_isPCX, IMG_LoadPCX_RW, 0},
    {ImageFormat::PNG, IMG_isPNG, IMG_LoadPNG_RW, 0},
    {ImageFormat::PNM, IMG_isPNM, IMG_LoadPNM_RW, 0},
    {ImageFormat::SVG, IMG_isSVG, IMG_LoadSVG_RW, 0},
    {ImageFormat::TIF, IMG_isTIF, IMG_LoadTIF_RW, 0},
    {ImageFormat::XCF, IMG_isXCF, IMG_LoadXCF_RW, 0},
    {ImageFormat::XPM, IMG_isXPM, IMG_LoadXPM_RW, 0},
    {ImageFormat::XV, IMG_isXV, IMG_LoadXV_RW, 0},
    {ImageFormat::WEBP, IMG_isWEBP, IMG_LoadWEBP_RW, 0},
    {ImageFormat::QOI, IMG_isQOI, IMG_LoadQOI_RW, 0},
};
const Decoder tgaDecoder = {ImageFormat::TGA, nullptr, IMG_LoadTGA_RW, 0};

// The library reads a file named *.tga (in any case) as TGA, whatever it
// holds; any other by its signature.
const Decoder* decoderFor(const std::string& path, SDL_RWops* src) {
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && SDL_strcasecmp(path.c_str() + dot + 1, "tga") == 0)
        return &tgaDecoder;
    for (const Decoder& d : decoders)
        if (d.is(src))
            return &d;
    return nullptr;
}

class StreamCloser {
public:
    explicit StreamCloser(SDL_RWops* s) : stream(s) {}
    ~StreamCloser() { SDL_RWclose(stream); }
    StreamCloser(const StreamCloser&) = delete;
    StreamCloser& operator=(const StreamCloser&) = delete;

private:
    SDL_RWops* stream;
};

[[noreturn]] void refuse(const std::string& path, const std::string& why) {
    throw std::runtime_error("Unable to load the image '" + path + "': " + why);
}

// `what` starts the message: "its PNG header claims".
void checkSize(const std::string& path, const std::string& what, int64_t width, int64_t height) {
    const int64_t maxSide = Texture::maxSide();
    const std::string claimed = what + " " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width > maxSide || height > maxSide)
        refuse(path, claimed + ", more than the " + std::to_string(maxSide) +
                         " pixels a side that a texture may have in this OpenGL context (GL_MAX_TEXTURE_SIZE)");
    if (width * height > ut::maxImagePixels)
        refuse(path,
               claimed + ", more than the " + std::to_string(ut::maxImagePixels) + " pixels an image may have");
}

} // namespace

std::string imageFileNote(const std::string& path) {
    return " (image file '" + path + "')";
}

std::shared_ptr<SDL_Surface> loadImageFile(const std::string& path) {
    throwIfNoGLContext(); // the limits are the context's
    ut::FileToRead file(path, "image file", ut::maxSpriteFileBytes);
    if (!file.isOpen())
        throw std::runtime_error(SDL_GetError());
    SDL_RWops* src = file.releaseToSDL();
    if (!src)
        throw std::runtime_error(std::string(SDL_GetError()) + imageFileNote(path));
    StreamCloser closer(src);

    const Decoder* decoder = decoderFor(path, src);
    if (!decoder)
        throw std::runtime_error("Unsupported image format" + imageFileNote(path));
    const char* format = ut::imageFormatName(decoder->format);
    if (decoder->initFlag && !(IMG_Init(decoder->initFlag) & decoder->initFlag))
        throw std::runtime_error(std::string(SDL_GetError()) + imageFileNote(path));

    const ut::ImageClaim claim = ut::readImageClaim(src, decoder->format);
    if (!claim.refusal.empty())
        refuse(path, "it " + claim.refusal);
    if (!claim.known)
        refuse(path, std::string("its ") + format + " header is cut short or gives no size");
    checkSize(path, std::string("its ") + format + " header claims", claim.width, claim.height);

    SDL_ClearError();
    SDL_Surface* raw = claim.drawnAtClaimedSize ? IMG_LoadSizedSVG_RW(src, static_cast<int>(claim.width),
                                                                      static_cast<int>(claim.height))
                                                : decoder->load(src);
    if (!raw) {
        const char* error = SDL_GetError();
        throw std::runtime_error(std::string(*error ? error : "The image could not be decoded") +
                                 imageFileNote(path));
    }
    std::shared_ptr<SDL_Surface> surface = ut::SDL_make_shared(raw);
    // What was decoded, whatever the header said.
    checkSize(path, "it decodes to", surface->w, surface->h);
    return surface;
}
