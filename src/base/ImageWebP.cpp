// WebP through libwebp, into 24-bit RGB or 32-bit RGBA surfaces as the image
// library has always made them. The header is read first (its features give
// the canvas size); only then is the whole file read and decoded.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <webp/decode.h>

#include <vector>

namespace ut {

namespace {

// Bytes enough for the headers of every kind of WebP file.
constexpr size_t webpHeaderBytes = 4096;
// A WebP file within the image limits is smaller than this.
constexpr uint64_t maxWebPBytes = uint64_t(1) << 30;

const char* statusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
        return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
        return "the bitstream is corrupt";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "it uses a feature libwebp does not decode";
    case VP8_STATUS_SUSPENDED:
        return "decoding was suspended";
    case VP8_STATUS_USER_ABORT:
        return "decoding was stopped";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "the data ends early";
    default:
        return "unknown error";
    }
}

uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

std::shared_ptr<SDL_Surface> decodeWebP(ImageJob& job) {
    std::vector<uint8_t> data(webpHeaderBytes);
    data.resize(job.readAvailable(data.data(), data.size()));
    if (data.size() < 12)
        job.failCutShort();
    // The RIFF container's size: what the file must hold.
    const uint64_t riffBytes = uint64_t(le32(data.data() + 4)) + 8;
    if (riffBytes > maxWebPBytes)
        job.refuse("its RIFF header gives " + std::to_string(riffBytes) + " bytes, more than the " +
                   std::to_string(maxWebPBytes) + " a WebP image may have");

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        job.refuse("libwebp does not match the version the engine was built with");
    const VP8StatusCode headerStatus = WebPGetFeatures(data.data(), data.size(), &config.input);
    if (headerStatus == VP8_STATUS_NOT_ENOUGH_DATA && data.size() < webpHeaderBytes)
        job.failCutShort();
    if (headerStatus != VP8_STATUS_OK)
        job.failDecoding(std::string("its header cannot be read: ") + statusText(headerStatus));
    job.claim(config.input.width, config.input.height);
    if (config.input.has_animation)
        job.refuse("it is an animated WebP image, which the engine does not read");

    // The whole file (as far as its RIFF container goes).
    const size_t total = static_cast<size_t>(riffBytes);
    if (job.fileSize() >= 0 && static_cast<uint64_t>(job.fileSize()) < riffBytes)
        job.failCutShort();
    const size_t have = data.size();
    if (total > have) {
        data.resize(total);
        if (!job.readExact(data.data() + have, total - have))
            job.failCutShort();
    }

    const bool alpha = config.input.has_alpha != 0;
    std::shared_ptr<SDL_Surface> surface =
        job.surface(alpha ? 32 : 24, 0x000000FF, 0x0000FF00, 0x00FF0000, alpha ? 0xFF000000 : 0);
    config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = static_cast<uint8_t*>(surface->pixels);
    config.output.u.RGBA.stride = surface->pitch;
    config.output.u.RGBA.size = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
    const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status == VP8_STATUS_NOT_ENOUGH_DATA)
        job.failCutShort();
    if (status != VP8_STATUS_OK)
        job.failDecoding(statusText(status));
    return surface;
}

} // namespace ut
