// JPEG through libjpeg-turbo, as the image library has always decoded it
// (accurate integer DCT, smooth upsampling) into 24-bit RGB surfaces. CMYK
// and YCCK images are converted to RGB (Adobe's inverted CMYK, as Photoshop
// writes it, when the file carries Adobe's marker). The end of the file
// before the image's end marker is an error, and so is a progressive image
// of more scans than any encoder writes.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

namespace ut {

namespace {

// More scans than this is a file made to keep the decoder busy (encoders
// write about ten).
constexpr int maxJPEGScans = 500;
// What libjpeg may take for its buffers (a progressive image keeps all its
// coefficients: 2 bytes a sample).
constexpr long maxJPEGMemory = 1L << 30;

struct JPEGSource {
    jpeg_source_mgr pub;
    ImageJob* job;
    JOCTET buffer[4096];
};

struct JPEGError {
    jpeg_error_mgr pub;
    jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    bool tooManyScans;
};

void initSource(j_decompress_ptr) {}
void termSource(j_decompress_ptr) {}

boolean fillInput(j_decompress_ptr cinfo) {
    JPEGSource* src = reinterpret_cast<JPEGSource*>(cinfo->src);
    const size_t got = src->job->readAvailable(src->buffer, sizeof src->buffer);
    if (got == 0) {
        src->job->markCutShort();
        // libjpeg's usual answer to the end of the data: a warning, then a
        // made-up end marker. The warning ends the decoding (onMessage).
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = 0xFF;
        src->buffer[1] = JPEG_EOI;
        src->pub.next_input_byte = src->buffer;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    return TRUE;
}

void skipInput(j_decompress_ptr cinfo, long count) {
    JPEGSource* src = reinterpret_cast<JPEGSource*>(cinfo->src);
    if (count <= 0)
        return;
    while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
        count -= static_cast<long>(src->pub.bytes_in_buffer);
        fillInput(cinfo);
    }
    src->pub.next_input_byte += count;
    src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

[[noreturn]] void onFatal(j_common_ptr cinfo) {
    JPEGError* err = reinterpret_cast<JPEGError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->escape, 1);
}

// Warnings are silent, but the end of the file is an error.
void onMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        onFatal(cinfo);
}

void onProgress(j_common_ptr cinfo) {
    if (!cinfo->is_decompressor)
        return;
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > maxJPEGScans) {
        reinterpret_cast<JPEGError*>(cinfo->err)->tooManyScans = true;
        std::snprintf(reinterpret_cast<JPEGError*>(cinfo->err)->message, JMSG_LENGTH_MAX,
                      "it has more than %d scans", maxJPEGScans);
        std::longjmp(reinterpret_cast<JPEGError*>(cinfo->err)->escape, 1);
    }
}

struct JPEGState {
    ImageJob* job = nullptr;
    SDL_Surface* surface = nullptr;
    JSAMPLE* cmykRow = nullptr;
    bool headerRefused = false;
    jpeg_progress_mgr progress{};
};

// The CMYK samples of a row as RGB: with Adobe's marker the samples are
// stored inverted (255 is no ink), without it as they are.
void cmykToRGB(const JSAMPLE* cmyk, Uint8* rgb, JDIMENSION width, bool inverted) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned c = inverted ? cmyk[0] : 255u - cmyk[0];
        const unsigned m = inverted ? cmyk[1] : 255u - cmyk[1];
        const unsigned y = inverted ? cmyk[2] : 255u - cmyk[2];
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        rgb[0] = static_cast<Uint8>((c * k + 127) / 255);
        rgb[1] = static_cast<Uint8>((m * k + 127) / 255);
        rgb[2] = static_cast<Uint8>((y * k + 127) / 255);
    }
}

// Everything that may jump back with longjmp, with no C++ object alive in
// between. False on an error (the message is in the error manager).
bool readJPEG(jpeg_decompress_struct& cinfo, JPEGError& err, JPEGState& state) {
    if (setjmp(err.escape))
        return false;
    jpeg_create_decompress(&cinfo); // clears every field but the error manager
    cinfo.progress = &state.progress;
    cinfo.mem->max_memory_to_use = maxJPEGMemory;
    JPEGSource* src = static_cast<JPEGSource*>(
        (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JPEGSource)));
    src->pub.init_source = initSource;
    src->pub.fill_input_buffer = fillInput;
    src->pub.skip_input_data = skipInput;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = termSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->job = state.job;
    cinfo.src = &src->pub;

    jpeg_read_header(&cinfo, TRUE);
    const bool cmyk = cinfo.num_components == 4;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    cinfo.quantize_colors = FALSE;
    jpeg_calc_output_dimensions(&cinfo);
    if (!state.job->withinLimits(cinfo.output_width, cinfo.output_height)) {
        state.headerRefused = true;
        return true;
    }
    state.surface =
        SDL_CreateRGBSurface(0, static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 24,
                             0x0000FF, 0x00FF00, 0xFF0000, 0);
    if (!state.surface) {
        std::snprintf(err.message, sizeof err.message, "%s", SDL_GetError());
        return false;
    }
    if (cmyk) {
        state.cmykRow = static_cast<JSAMPLE*>(SDL_malloc(static_cast<size_t>(cinfo.output_width) * 4));
        if (!state.cmykRow) {
            std::snprintf(err.message, sizeof err.message, "out of memory");
            return false;
        }
    }
    jpeg_start_decompress(&cinfo);
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        Uint8* row = static_cast<Uint8*>(state.surface->pixels) +
                     static_cast<size_t>(cinfo.output_scanline) * static_cast<size_t>(state.surface->pitch);
        JSAMPROW target = cmyk ? state.cmykRow : row;
        if (jpeg_read_scanlines(&cinfo, &target, 1) != 1) {
            std::snprintf(err.message, sizeof err.message, "libjpeg gave no row");
            return false;
        }
        if (cmyk)
            cmykToRGB(state.cmykRow, row, cinfo.output_width, inverted);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

} // namespace

std::shared_ptr<SDL_Surface> decodeJPEG(ImageJob& job) {
    jpeg_decompress_struct cinfo;
    std::memset(&cinfo, 0, sizeof cinfo);
    JPEGError err;
    std::memset(&err, 0, sizeof err);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onFatal;
    err.pub.emit_message = onMessage;
    JPEGState state;
    state.job = &job;
    state.progress.progress_monitor = onProgress;

    const bool done = readJPEG(cinfo, err, state);
    jpeg_destroy_decompress(&cinfo);
    SDL_free(state.cmykRow);
    std::shared_ptr<SDL_Surface> surface = state.surface ? SDL_make_shared(state.surface) : nullptr;
    if (!done) {
        if (err.tooManyScans)
            job.refuse(err.message);
        job.failDecoding(err.message);
    }
    if (state.headerRefused)
        job.claim(job.report.claimedWidth, job.report.claimedHeight); // throws the limit's message
    return surface;
}

} // namespace ut
