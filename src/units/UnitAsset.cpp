/*
 * Loads a unit asset's picture material: each asset path becomes one layer of a texture array,
 * along with the list of sprite rectangles cut from that layer. buildLoad reads every path into a
 * surface and a sprite list without touching the asset. commitLoad then swaps the results in, so a
 * load that throws leaves the asset exactly as it was. getTexCoords and textureExists work only
 * after a load and check every index they are given.
 */
#include "units/UnitAsset.h"

#include "base/Utilities.h"
#include "opengl/ImageFile.h"
#include "opengl/Texture.h"
#include "units/SLP.h"
#include "units/SpriteDescription.h"

#include <algorithm>
#include <stdexcept>

namespace {

std::shared_ptr<SDL_Surface> plainColorSurface(const Color& color) {
    SDL_Surface* raw = SDL_CreateRGBSurface(0, 1, 1, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    if (!raw)
        throw std::runtime_error(SDL_GetError());
    std::shared_ptr<SDL_Surface> surface = ut::SDL_make_shared(raw);
    SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, color.a));
    return surface;
}

bool endsWithSLP(const std::string& name) {
    // The match is case-sensitive, so "unit.SLP" is loaded as an ordinary image file; for "a.slp"
    // (size 5) the compare starts at index 1.
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".slp") == 0;
}

} // namespace

std::shared_ptr<SDL_Surface> loadImageWithSpriteDescription(const std::string& imagePath,
                                                            const std::string& descriptionPath,
                                                            std::vector<SpriteInfo>& sprites) {
    // The image first: when both are missing, the image is what is missed.
    std::shared_ptr<SDL_Surface> image = loadImageFile(imagePath);
    std::vector<int> lines;
    std::vector<SpriteInfo> records = loadSpriteDescription(descriptionPath, &lines);
    // A sprite that cannot be cut from the image would show stretched edge
    // texels, and no sprite at all an invisible unit.
    checkSpriteRecords(records, lines, glm::ivec2(image->w, image->h), descriptionPath, imagePath);
    sprites.insert(sprites.end(), records.begin(), records.end());
    return image;
}

UnitAsset::UnitAsset() = default;

UnitAsset::UnitAsset(std::vector<std::string> paths) : assetPaths(std::move(paths)) {}

UnitAsset::UnitAsset(const std::string& path) : assetPaths{path} {}

UnitAsset::UnitAsset(const Color& fill, const glm::ivec2& size) : color(fill), width(size.x), height(size.y) {}

UnitAsset::~UnitAsset() = default;

void UnitAsset::load() {
    commitLoad(buildLoad());
}

UnitAsset::LoadResult UnitAsset::buildLoad() const {
    LoadResult result;
    result.paths = assetPaths;
    // With no paths, one empty path is loaded, which the loop turns into a plain-colour layer;
    // after the commit, assetPaths holds that one empty path, so isLoaded compares against a count
    // of one.
    if (result.paths.empty())
        result.paths.emplace_back();
    // More layers than a texture array takes are refused before any is read.
    TextureArray::checkLayerCount(static_cast<int>(result.paths.size()), result.paths);
    std::vector<std::shared_ptr<SDL_Surface>> surfaces;
    int maxWidth = 0, maxHeight = 0;
    for (const std::string& path : result.paths) {
        result.sprites.emplace_back();
        std::vector<SpriteInfo>& list = result.sprites.back();
        // The path is split at its first ';': "img.png;img.txt" gives image "img.png" and
        // description "img.txt". Without a ';', substr(0, npos) keeps the whole path as the image
        // name.
        const size_t separator = path.find(';');
        const std::string imageName = path.substr(0, separator);
        if (imageName.empty()) {
            surfaces.push_back(plainColorSurface(color));
            // One sprite of the asset's width and height, with width / 2 and height as its last
            // two values, e.g. 10 and 30 for the default 20 x 30.
            list.push_back({0, 0, width, height, width / 2, height});
        } else if (separator == std::string::npos && endsWithSLP(imageName)) {
            surfaces.push_back(loadSLP(imageName, list));
        } else if (separator == std::string::npos) {
            surfaces.push_back(loadImageFile(imageName));
            const int w = surfaces.back()->w;
            const int h = surfaces.back()->h;
            list.push_back({0, 0, w, h, w / 2, h});
        } else {
            surfaces.push_back(loadImageWithSpriteDescription(imageName, path.substr(separator + 1), list));
        }
        // The array's size is known layer by layer: what it could not hold
        // is refused before more layers are decoded.
        maxWidth = std::max(maxWidth, surfaces.back()->w);
        maxHeight = std::max(maxHeight, surfaces.back()->h);
        // The check gets the running largest width and height, so a layer that makes the array too
        // large stops the load before later paths are decoded.
        TextureArray::checkExtent(maxWidth, maxHeight, static_cast<int>(result.paths.size()), result.paths);
    }
    result.textureArray = std::make_shared<TextureArray>(surfaces, result.paths);
    return result;
}

void UnitAsset::commitLoad(LoadResult&& result) noexcept {
    // After the swaps, the asset's previous data sits in result and is destroyed with it; plain
    // swaps keep the commit noexcept.
    assetPaths.swap(result.paths);
    sprites.swap(result.sprites);
    textureArray.swap(result.textureArray);
    ++loadCount;
    // maxHotspotY only grows: reloading with smaller sprites keeps the earlier maximum.
    for (const auto& list : sprites)
        for (const SpriteInfo& s : list)
            maxHotspotY = std::max(maxHotspotY, s.hotspotY);
}

bool UnitAsset::isLoaded() const {
    // Since assetPaths is public, changing the path list without reloading makes this false until
    // the next load.
    return textureArray && textureArray->layerCount == static_cast<int>(assetPaths.size());
}

void UnitAsset::requireLoaded(const char* operation) const {
    if (!isLoaded())
        throw std::runtime_error(std::string(operation) + ": the unit asset is not loaded");
}

glm::vec4 UnitAsset::getTexCoords(int layer, int sprite) const {
    requireLoaded("UnitAsset::getTexCoords");
    // The layer must exist both in the texture array and in the sprite lists.
    if (layer < 0 || layer >= textureArray->layerCount || static_cast<size_t>(layer) >= sprites.size())
        throw std::out_of_range("UnitAsset::getTexCoords: layer " + std::to_string(layer) + " out of range (" +
                                std::to_string(std::min<size_t>(sprites.size(), textureArray->layerCount)) +
                                " layers)");
    const float maxWidth = static_cast<float>(textureArray->maxWidth);
    const float maxHeight = static_cast<float>(textureArray->maxHeight);
    const std::vector<SpriteInfo>& list = sprites[static_cast<size_t>(layer)];
    if (list.empty()) {
        const glm::ivec2 size = textureArray->sizes[static_cast<size_t>(layer)];
        // A 64 x 32 layer in an array whose largest layer is 128 x 64 gives (0, 0, 0.5, 0.5).
        return glm::vec4(0.0f, 0.0f, size.x / maxWidth, size.y / maxHeight);
    }
    if (sprite < 0 || static_cast<size_t>(sprite) >= list.size())
        throw std::out_of_range("UnitAsset::getTexCoords: sprite " + std::to_string(sprite) + " out of range (" +
                                std::to_string(list.size()) + " sprites in layer " + std::to_string(layer) + ")");
    const SpriteInfo& s = list[static_cast<size_t>(sprite)];
    return glm::vec4(s.x / maxWidth, s.y / maxHeight, s.w / maxWidth, s.h / maxHeight);
}

bool UnitAsset::textureExists(int index) const {
    requireLoaded("UnitAsset::textureExists");
    // An empty path is a plain-colour layer, so its index reports false here.
    return index >= 0 && index < textureArray->layerCount && !assetPaths[static_cast<size_t>(index)].empty();
}
