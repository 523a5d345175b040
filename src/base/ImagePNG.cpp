// PNG through libpng, with the transforms and surfaces the image library has
// always used: 16-bit channels cut to 8, interlacing undone, low bit depths
// unpacked, grey expanded, a single transparent palette entry (or the tRNS
// colour of an RGB image) as the colour key, other transparency as alpha.
// Everything up to the end chunk is read, so a file cut anywhere is an error.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace ut {

namespace {

struct PNGState {
    ImageJob* job = nullptr;
    char message[256] = {0};
    // Set once the header is within the limits and the surface exists.
    SDL_Surface* surface = nullptr;
    png_bytep* rows = nullptr;
    bool headerRefused = false;
    bool imageRead = false;
};

PNGState& stateOf(png_structp png) {
    return *static_cast<PNGState*>(png_get_error_ptr(png));
}

// A short read is an error at once: libpng never waits on data that is not
// there (it would otherwise go on reading a chunk that the file cut off).
void readData(png_structp png, png_bytep out, size_t length) {
    PNGState& state = stateOf(png);
    if (!state.job->readExact(out, length))
        png_error(png, "the file ends inside a chunk");
}

void onError(png_structp png, png_const_charp text) {
    PNGState& state = stateOf(png);
    std::snprintf(state.message, sizeof state.message, "%s", text ? text : "unknown error");
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Everything that may jump back with longjmp, with no C++ object alive in
// between: the header (whose size is checked before anything of the image's
// size is allocated), then the pixels and the chunks after them. Returns
// false on an error (the message is in the state).
bool readPNG(png_structp png, png_infop info, PNGState& state) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, nullptr, readData);
    png_read_info(png, info);
    png_uint_32 width, height;
    int bitDepth, colorType, interlace;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (!state.job->withinLimits(width, height)) {
        state.headerRefused = true;
        return true;
    }

    png_set_strip_16(png);
    png_set_interlace_handling(png);
    png_set_packing(png);
    if (colorType == PNG_COLOR_TYPE_GRAY)
        png_set_expand(png);
    int ckey = -1;
    png_color_16p transparent = nullptr;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) {
        int count = 0;
        png_bytep alphas = nullptr;
        png_get_tRNS(png, info, &alphas, &count, &transparent);
        if (colorType == PNG_COLOR_TYPE_PALETTE) {
            // One fully transparent entry and all others opaque: a colour key.
            int j, t = -1;
            for (j = 0; j < count; ++j) {
                if (alphas[j] == 0) {
                    if (t >= 0)
                        break;
                    t = j;
                } else if (alphas[j] != 255) {
                    break;
                }
            }
            if (j == count)
                ckey = t;
            else
                png_set_expand(png);
        } else if (colorType == PNG_COLOR_TYPE_GRAY) {
            // Expanded to an alpha channel (png_set_expand above): grey and
            // alpha, made RGBA below.
        } else if (bitDepth == 16) {
            // Stripped to 8 bits, several colours would share the key: the
            // key becomes an alpha channel while the samples are exact.
            png_set_expand(png);
        } else {
            ckey = 0;
        }
    }
    const bool greyAndAlpha = colorType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                              (colorType == PNG_COLOR_TYPE_GRAY && png_get_valid(png, info, PNG_INFO_tRNS));
    if (greyAndAlpha)
        png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);

    const int channels = png_get_channels(png, info);
    Uint32 r = 0, g = 0, b = 0, a = 0;
    if (channels >= 3) {
        r = 0x000000FF;
        g = 0x0000FF00;
        b = 0x00FF0000;
        a = channels == 4 ? 0xFF000000 : 0;
    }
    state.surface = SDL_CreateRGBSurface(0, static_cast<int>(width), static_cast<int>(height), bitDepth * channels,
                                         r, g, b, a);
    if (!state.surface)
        png_error(png, SDL_GetError());
    if (ckey != -1) {
        if (colorType != PNG_COLOR_TYPE_PALETTE)
            ckey = static_cast<int>(SDL_MapRGB(state.surface->format, static_cast<Uint8>(transparent->red),
                                               static_cast<Uint8>(transparent->green),
                                               static_cast<Uint8>(transparent->blue)));
        SDL_SetColorKey(state.surface, SDL_TRUE, static_cast<Uint32>(ckey));
    }
    state.rows = static_cast<png_bytep*>(SDL_malloc(sizeof(png_bytep) * height));
    if (!state.rows)
        png_error(png, "out of memory");
    for (png_uint_32 row = 0; row < height; ++row)
        state.rows[row] = static_cast<png_bytep>(state.surface->pixels) + row * state.surface->pitch;
    png_read_image(png, state.rows);
    state.imageRead = true;

    SDL_Palette* palette = state.surface->format->palette;
    if (palette) {
        int count = 0;
        png_colorp colors = nullptr;
        png_get_PLTE(png, info, &colors, &count);
        if (colorType == PNG_COLOR_TYPE_GRAY) {
            palette->ncolors = 256;
            for (int i = 0; i < 256; ++i)
                palette->colors[i].r = palette->colors[i].g = palette->colors[i].b = static_cast<Uint8>(i);
        } else if (count > 0) {
            palette->ncolors = count;
            for (int i = 0; i < count; ++i) {
                palette->colors[i].b = colors[i].blue;
                palette->colors[i].g = colors[i].green;
                palette->colors[i].r = colors[i].red;
            }
        }
    }
    // The chunks after the image, up to the end chunk.
    png_read_end(png, info);
    return true;
}

} // namespace

std::shared_ptr<SDL_Surface> decodePNG(ImageJob& job) {
    PNGState state;
    state.job = &job;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job.refuse("libpng cannot start (out of memory)");
    }
    // Sides are checked by the engine's limits (with its message).
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // No ancillary chunk but the transparency is of use to the surface:
    // the others are skipped as they are read, without being kept (libpng
    // would otherwise allocate, and clear, as much as a text chunk claims).
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);

    const bool done = readPNG(png, info, state);
    std::shared_ptr<SDL_Surface> surface = state.surface ? SDL_make_shared(state.surface) : nullptr;
    SDL_free(state.rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!done) {
        // Chunks after a complete image that libpng refuses (a bad checksum,
        // an unknown critical chunk) leave the image as it was read; only a
        // file cut short is refused then.
        if (!state.imageRead || job.cutShort())
            job.failDecoding(state.message);
    }
    if (state.headerRefused)
        job.claim(job.report.claimedWidth, job.report.claimedHeight); // throws the limit's message
    return surface;
}

} // namespace ut
