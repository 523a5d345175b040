/*
 * Decodes an image stream by telling its format from its first bytes and then running that
 * format's decoder through an ImageJob, which holds the stream, the limits and the error messages.
 * The job measures every position from where the stream stood when the job was made, and it notes
 * whether a needed read came up short. Every refusal throws runtime_error with the same "Unable to
 * load the image" prefix. decodeImageAs copies the job's report out before decoding, when the
 * decoder throws and after it returns. It also refuses a surface whose size differs from the
 * header's claim.
 */
#include "base/ImageDecoders.h"

#include "base/ScopeGuard.h"
#include "base/Utilities.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace ut {

std::string imageFileNote(const std::string& path) {
    return " (image file '" + path + "')";
}

std::string describePixelFormat(const SDL_PixelFormat& format) {
    char mask[16];
    // "0x" and eight hex digits plus the terminator take 11 bytes, so 16 is enough.
    std::snprintf(mask, sizeof mask, "0x%08X", static_cast<unsigned>(format.Rmask));
    std::string text = std::string(SDL_GetPixelFormatName(format.format)) + " (" +
                       std::to_string(format.BitsPerPixel) + " bits a pixel";
    // The red mask is shown only for formats without a palette.
    if (format.palette)
        text += ", indexed";
    else
        text += std::string(", red mask ") + mask;
    return text + ")";
}

ImageJob::ImageJob(SDL_RWops* stream, const std::string& filePath, const ImageLimits& imageLimits,
                   ImageFormat imageFormat)
    : path(filePath), limits(imageLimits), format(imageFormat), formatName(imageFormatName(imageFormat)),
      src(stream), origin(SDL_RWtell(stream)) {
    report.format = format;
    const Sint64 total = SDL_RWsize(stream);
    // The size is -1 when the total or the position is unknown, or when the position lies past the
    // end. For example, a total of 1000 with an origin of 200 gives 800.
    size = total >= 0 && origin >= 0 && total >= origin ? total - origin : -1;
}

size_t ImageJob::readAvailable(void* out, size_t n) {
    size_t total = 0;
    // SDL_RWread may return fewer bytes than asked for, so the loop keeps reading. It stops on a
    // zero return, which is either the end or an error.
    while (total < n) {
        const size_t got = SDL_RWread(src, static_cast<uint8_t*>(out) + total, 1, n - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

size_t ImageJob::read(void* out, size_t n) {
    const size_t total = readAvailable(out, n);
    // Only read(), not readAvailable(), marks the file as cut short, because read() is for bytes
    // the image needs.
    if (total < n)
        shortRead = true;
    return total;
}

bool ImageJob::seek(int64_t offset) {
    // A negative offset is refused without seeking. Other offsets are moved by origin so that 0 is
    // the image's first byte.
    return offset >= 0 && SDL_RWseek(src, origin + offset, RW_SEEK_SET) >= 0;
}

int64_t ImageJob::tell() const {
    const Sint64 at = SDL_RWtell(src);
    return at < 0 ? -1 : at - origin;
}

void ImageJob::refuse(const std::string& why) const {
    throw std::runtime_error("Unable to load the image '" + path + "': " + why);
}

void ImageJob::failCutShort() const {
    refuse(std::string("the file is cut short: its ") + formatName + " data ends before the image does");
}

void ImageJob::failDecoding(const std::string& libraryMessage) const {
    // A short read seen earlier takes precedence, so a library error caused by truncated data is
    // reported as a cut-short file.
    if (shortRead)
        failCutShort();
    refuse(std::string("its ") + formatName + " data cannot be decoded: " + libraryMessage);
}

bool ImageJob::withinLimits(int64_t width, int64_t height) {
    report.claimedWidth = width;
    report.claimedHeight = height;
    // Unlike claim(), this records the size even when it is refused. The report then shows the
    // claim that failed.
    return width >= 1 && height >= 1 && width <= limits.maxSide && height <= limits.maxSide &&
           width * height <= limits.maxPixels;
}

void ImageJob::checkSize(int64_t width, int64_t height, const std::string& what) const {
    const std::string claimed = what + " " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
    // The side limit is tested before the pixel count. A 20000 x 1 claim fails on its side, even
    // though it has few pixels.
    if (width > limits.maxSide || height > limits.maxSide)
        refuse(claimed + ", more than the " + std::to_string(limits.maxSide) + " " + limits.sideLimitText);
    if (width * height > limits.maxPixels)
        refuse(claimed + ", more than the " + std::to_string(limits.maxPixels) + " pixels an image may have");
}

void ImageJob::claim(int64_t width, int64_t height) {
    report.claimedWidth = width;
    report.claimedHeight = height;
    const std::string what = std::string("its ") + formatName + " header claims";
    checkSize(width, height, what);
    // Sides below 1 pass checkSize's upper bounds unless their product is too large. They are
    // refused here, after checkSize.
    if (width < 1 || height < 1)
        refuse(what + " " + std::to_string(width) + " x " + std::to_string(height) +
               " pixels: an image has at least one pixel");
}

std::shared_ptr<SDL_Surface> ImageJob::surface(int depth, Uint32 rMask, Uint32 gMask, Uint32 bMask, Uint32 aMask) {
    // A recorded size is required, whether it came from claim() or from withinLimits(). Otherwise
    // claimedWidth is still -1.
    if (report.claimedWidth < 0)
        throw std::logic_error("an image surface is made before its size is checked");
    SDL_Surface* raw =
        SDL_CreateRGBSurface(0, static_cast<int>(report.claimedWidth), static_cast<int>(report.claimedHeight),
                             depth, rMask, gMask, bMask, aMask);
    if (!raw)
        refuse(std::string("its surface cannot be made: ") + SDL_GetError());
    return SDL_make_shared(raw);
}

namespace {

// The decoder of each decoded format, in the order of ImageFormat.
std::shared_ptr<SDL_Surface> (*const decoders[])(ImageJob&) = {decodePNG, decodeJPEG, decodeWebP, decodeTIFF,
                                                               decodeGIF, decodeBMP,  decodeTGA};

// The bytes the format is told from; the stream is put back.
std::vector<uint8_t> head(SDL_RWops* src) {
    // The vector holds up to imageSignatureBytes bytes, and it is shrunk below that when the
    // stream is shorter.
    std::vector<uint8_t> bytes(imageSignatureBytes);
    const Sint64 start = SDL_RWtell(src);
    size_t total = 0;
    while (total < bytes.size()) {
        const size_t got = SDL_RWread(src, bytes.data() + total, 1, bytes.size() - total);
        if (got == 0)
            break;
        total += got;
    }
    bytes.resize(total);
    // The start position is restored, so the decoder's job sees the image's first byte as its
    // origin.
    SDL_RWseek(src, start, RW_SEEK_SET);
    return bytes;
}

} // namespace

std::shared_ptr<SDL_Surface> decodeImageAs(ImageFormat format, SDL_RWops* src, const std::string& path,
                                           const ImageLimits& limits, ImageReport* report) {
    ImageJob job(src, path, limits, format);
    // Copying the report this early lets the caller see the format even when the format is refused
    // just below.
    if (report)
        *report = job.report;
    if (format == ImageFormat::Unknown)
        job.refuse("its format is not one the engine reads (it reads " + decodedImageFormats() + " images)");
    // A format that can be identified but has no decoder is named in the message, together with
    // the formats that can be read.
    if (!isDecodedImageFormat(format))
        job.refuse(std::string("its format, ") + job.formatName + ", is not one the engine reads (it reads " +
                   decodedImageFormats() + " images)");
    std::shared_ptr<SDL_Surface> surface;
    {
        // What the decoder found is reported when it fails too.
        auto reportIt = ut::onFailure([&] {
            if (report)
                *report = job.report;
        });
        // The enum's value indexes the decoders table, whose order follows ImageFormat.
        surface = decoders[static_cast<int>(format)](job);
    }
    if (report)
        *report = job.report;
    // For example, a header that claims 64 x 32 but decodes to 64 x 31 is refused, and both sizes
    // are named.
    if (surface->w != job.report.claimedWidth || surface->h != job.report.claimedHeight)
        job.refuse("it decodes to " + std::to_string(surface->w) + " x " + std::to_string(surface->h) +
                   " pixels, where its " + job.formatName + " header claims " +
                   std::to_string(job.report.claimedWidth) + " x " + std::to_string(job.report.claimedHeight));
    return surface;
}

std::shared_ptr<SDL_Surface> decodeImage(SDL_RWops* src, const std::string& path, const ImageLimits& limits,
                                         ImageReport* report) {
    const std::vector<uint8_t> bytes = head(src);
    return decodeImageAs(identifyImageFormat(bytes.data(), bytes.size(), path), src, path, limits, report);
}

} // namespace ut
