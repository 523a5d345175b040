// TIFF through libtiff: the first image of the file, read by libtiff's RGBA
// interface into a 32-bit RGBA surface (top row first), as the image library
// has always read it. The size is the one libtiff reads from the directory
// (whatever integer type its tags have); errors in any strip or tile stop
// the decoding, and libtiff never allocates more than the image needs.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>

namespace ut {

namespace {

struct TIFFState {
    ImageJob* job;
    char message[512] = {0};
};

TIFFState& stateOf(thandle_t handle) {
    return *static_cast<TIFFState*>(handle);
}

tmsize_t readProc(thandle_t handle, void* out, tmsize_t n) {
    if (n <= 0)
        return 0;
    return static_cast<tmsize_t>(stateOf(handle).job->read(out, static_cast<size_t>(n)));
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    ImageJob& job = *stateOf(handle).job;
    if (offset > static_cast<toff_t>(INT64_MAX / 4))
        return static_cast<toff_t>(-1);
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = static_cast<int64_t>(offset);
        break;
    case SEEK_CUR:
        target = job.tell() + static_cast<int64_t>(offset);
        break;
    case SEEK_END:
        target = job.fileSize() + static_cast<int64_t>(offset);
        break;
    default:
        return static_cast<toff_t>(-1);
    }
    if (!job.seek(target))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(target);
}

int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    const int64_t size = stateOf(handle).job->fileSize();
    return size < 0 ? 0 : static_cast<toff_t>(size);
}

int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

// The first error libtiff gives is the one reported.
int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    TIFFState& state = *static_cast<TIFFState*>(user);
    if (state.message[0] == '\0') {
        char text[400];
        std::vsnprintf(text, sizeof text, format, args);
        std::snprintf(state.message, sizeof state.message, "%s%s%s", module ? module : "", module ? ": " : "",
                      text);
    }
    return 1;
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TIFFCloser {
    TIFF* tiff;
    ~TIFFCloser() {
        if (tiff)
            TIFFClose(tiff);
    }
};

struct OptionsHolder {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    ~OptionsHolder() {
        if (options)
            TIFFOpenOptionsFree(options);
    }
};

} // namespace

std::shared_ptr<SDL_Surface> decodeTIFF(ImageJob& job) {
    TIFFState state{&job};
    OptionsHolder holder;
    if (!holder.options)
        job.refuse("libtiff cannot start (out of memory)");
    TIFFOpenOptionsSetErrorHandlerExtR(holder.options, onError, &state);
    TIFFOpenOptionsSetWarningHandlerExtR(holder.options, onWarning, &state);
    // No single buffer beyond what the largest image takes (its RGBA raster
    // is the engine's own), whatever the file's strips claim.
    TIFFOpenOptionsSetMaxSingleMemAlloc(holder.options, static_cast<tmsize_t>(job.limits.maxPixels) * 4 + 65536);
    // "m": no memory mapping (the stream is read through the engine).
    TIFFCloser tiff{TIFFClientOpenExt("image", "rm", &state, readProc, writeProc, seekProc, closeProc, sizeProc,
                                      mapProc, unmapProc, holder.options)};
    if (!tiff.tiff)
        job.failDecoding(state.message[0] ? state.message : "libtiff cannot open it");
    uint32_t width = 0, height = 0;
    if (!TIFFGetField(tiff.tiff, TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.tiff, TIFFTAG_IMAGELENGTH, &height))
        job.failDecoding("its first directory gives no image width or length");
    job.claim(width, height);
    char why[1024] = {0};
    if (!TIFFRGBAImageOK(tiff.tiff, why))
        job.failDecoding(why);
    std::shared_ptr<SDL_Surface> surface = job.surface(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    // libtiff's RGBA raster is width x height words without padding, which
    // is how a 32-bit surface lies.
    if (surface->pitch != static_cast<int>(width) * 4)
        job.refuse("its surface has padded rows");
    const int ok = TIFFReadRGBAImageOriented(tiff.tiff, width, height, static_cast<uint32_t*>(surface->pixels),
                                             ORIENTATION_TOPLEFT, 1);
    if (!ok || job.cutShort())
        job.failDecoding(state.message[0] ? state.message : "libtiff cannot read its pixels");
    return surface;
}

} // namespace ut
