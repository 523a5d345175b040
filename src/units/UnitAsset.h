#pragma once
// UnitAsset: the picture material of one kind of unit. Every asset path is one
// layer of a texture array (an SLP sprite file, an image, an image with a
// sprite-description file, or a plain colour), and every layer has its list of
// sprites cut from it.
#include "units/SpriteInfo.h"
#include "values/Color.h"

#include <SDL.h>
#include <glm/glm.hpp>

#include <memory>
#include <string>
#include <vector>

class TextureArray;

class UnitAsset {
public:
    UnitAsset();
    explicit UnitAsset(std::vector<std::string> paths);
    explicit UnitAsset(const std::string& path);
    // A plain-colour asset: no paths, sprites of the given size.
    UnitAsset(const Color& color, const glm::ivec2& size);

    // Builds the sprite lists and a new texture array from the paths. An
    // empty path list becomes one plain-colour layer. Everything is built
    // aside first: a load that fails (std::runtime_error) leaves the asset as
    // it was (texture array, sprite lists, loaded or not).
    virtual void load();
    // Sprite rectangle as fractions of the texture array's largest layer size
    // (u, v, w, h); a layer without sprites gives its whole surface. Throws
    // std::runtime_error when not loaded, std::out_of_range for bad indices.
    virtual glm::vec4 getTexCoords(int layer, int sprite) const;
    virtual ~UnitAsset();

    // The texture array exists and has one layer per asset path.
    bool isLoaded() const;
    // 0 <= index < layer count and the index's path is not empty. Throws
    // std::runtime_error when not loaded.
    bool textureExists(int index) const;

    std::vector<std::string> assetPaths;
    std::vector<std::vector<SpriteInfo>> sprites; // one list per layer
    int32_t maxHotspotY = 0;                      // largest hotspotY ever loaded
    uint32_t loadCount = 0;                       // loads done so far; sprite data changes with it
    int32_t unitID = -1;                          // the script's tag, unused by the engine
    Color color = Color(uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(255));
    int32_t width = 20; // plain-colour sprite size
    int32_t height = 30;
    // One layer per path. Shared: the unit renderer holds the arrays it will
    // draw until the draw, whatever happens to the asset meanwhile.
    std::shared_ptr<TextureArray> textureArray;

protected:
    void requireLoaded(const char* operation) const;

    // What a load makes, built aside from the asset.
    struct LoadResult {
        std::vector<std::string> paths; // the asset paths, one empty one for none
        std::vector<std::vector<SpriteInfo>> sprites;
        std::shared_ptr<TextureArray> textureArray;
    };
    // Reads every path and makes the texture array; the asset is not changed.
    LoadResult buildLoad() const;
    // Puts a built load in place (maxHotspotY grows with it).
    void commitLoad(LoadResult&& result) noexcept;
};

// The image, then the records of the description file into `sprites`.
// Throws std::runtime_error naming the description file when it cannot be
// read, describes no sprite, or has a rectangle that the image cannot serve.
std::shared_ptr<SDL_Surface> loadImageWithSpriteDescription(const std::string& imagePath,
                                                            const std::string& descriptionPath,
                                                            std::vector<SpriteInfo>& sprites);
