// GIF through giflib: the first image that has pixels becomes an 8-bit
// surface of its own size, with its colour map (the local one, else the
// global one) and the transparent index of the graphic control extensions
// before it as the colour key, as the image library has always read it. The
// rest of the file is read through to its trailer without decoding: every
// image's size is checked, and a file cut anywhere is an error.
#include "base/ImageDecoders.h"
#include "base/Utilities.h"

#include <gif_lib.h>

#include <cstring>
#include <vector>

namespace ut {

namespace {

struct GIFState {
    ImageJob* job;
    // The logical screen descriptor as read (its packed byte gives the size
    // of the global colour map, also when there is none).
    uint8_t screen[13] = {0};
    size_t screenBytes = 0;
};

int readProc(GifFileType* gif, GifByteType* out, int n) {
    GIFState& state = *static_cast<GIFState*>(gif->UserData);
    if (n <= 0)
        return 0;
    const size_t got = state.job->read(out, static_cast<size_t>(n));
    for (size_t i = 0; i < got && state.screenBytes < sizeof state.screen; ++i)
        state.screen[state.screenBytes++] = out[i];
    return static_cast<int>(got);
}

struct GifCloser {
    GifFileType* gif;
    ~GifCloser() {
        if (gif)
            DGifCloseFile(gif, nullptr);
    }
};

std::string errorText(int code) {
    // giflib gives this code also for data it refuses (an LZW code size
    // beyond 8 bits) where the file goes on; a read that came short is told
    // apart by the job.
    if (code == D_GIF_ERR_READ_FAILED)
        return "giflib refuses its data";
    const char* text = GifErrorString(code);
    return text ? text : "unknown giflib error " + std::to_string(code);
}

} // namespace

std::shared_ptr<SDL_Surface> decodeGIF(ImageJob& job) {
    GIFState state{&job};
    int error = 0;
    GifCloser gif{DGifOpen(&state, readProc, &error)};
    if (!gif.gif)
        job.failDecoding(errorText(error));
    auto fail = [&]() { job.failDecoding(errorText(gif.gif->Error)); };

    std::shared_ptr<SDL_Surface> surface;
    int transparent = -1;
    int images = 0;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.gif, &type) == GIF_ERROR)
            fail();
        if (type == TERMINATE_RECORD_TYPE)
            break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.gif, &code, &block) == GIF_ERROR)
                fail();
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4 && (block[1] & 1))
                transparent = block[4];
            while (block)
                if (DGifGetExtensionNext(gif.gif, &block) == GIF_ERROR)
                    fail();
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            fail();
        if (DGifGetImageDesc(gif.gif) == GIF_ERROR)
            fail();
        ++images;
        const GifImageDesc& desc = gif.gif->Image;
        const int64_t w = desc.Width, h = desc.Height;
        const bool decode = !surface && w > 0 && h > 0;
        if (decode)
            job.claim(w, h);
        else
            job.checkSize(w, h, "its GIF image " + std::to_string(images) + " claims");
        if (decode) {
            surface = job.surface(8, 0, 0, 0, 0);
            SDL_Palette* palette = surface->format->palette;
            const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif.gif->SColorMap;
            if (map) {
                for (int i = 0; i < map->ColorCount && i < palette->ncolors; ++i) {
                    palette->colors[i].r = map->Colors[i].Red;
                    palette->colors[i].g = map->Colors[i].Green;
                    palette->colors[i].b = map->Colors[i].Blue;
                }
            } else if (state.screenBytes >= 11) {
                // No colour map at all: the screen's entries are black.
                const int count = 2 << (state.screen[10] & 7);
                for (int i = 0; i < count && i < palette->ncolors; ++i)
                    palette->colors[i].r = palette->colors[i].g = palette->colors[i].b = 0;
            }
            // Rows in the order they are stored: by passes when interlaced.
            std::vector<int> rows;
            if (desc.Interlace) {
                const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int y = starts[pass]; y < h; y += steps[pass])
                        rows.push_back(y);
            } else {
                for (int y = 0; y < h; ++y)
                    rows.push_back(y);
            }
            for (int y : rows) {
                GifPixelType* line = static_cast<GifPixelType*>(surface->pixels) +
                                     static_cast<size_t>(y) * static_cast<size_t>(surface->pitch);
                if (DGifGetLine(gif.gif, line, static_cast<int>(w)) == GIF_ERROR)
                    fail();
            }
            if (transparent >= 0)
                SDL_SetColorKey(surface.get(), SDL_TRUE, static_cast<Uint32>(transparent));
        } else {
            // Read past the image's data without decoding it.
            int codeSize = 0;
            GifByteType* block = nullptr;
            if (DGifGetCode(gif.gif, &codeSize, &block) == GIF_ERROR)
                fail();
            while (block)
                if (DGifGetCodeNext(gif.gif, &block) == GIF_ERROR)
                    fail();
        }
        // giflib keeps a record of every image it has read until the file is
        // closed; none is of use here, so a file of countless images costs
        // no more memory than one.
        GifFreeSavedImages(gif.gif);
        gif.gif->ImageCount = 0;
    }
    if (!surface)
        job.refuse(images == 0 ? "it holds no image" : "none of its images has pixels");
    return surface;
}

} // namespace ut
