// Units benchmark: N units of two types that see each other, on a 256 x 256
// cell map, walking towards random targets. For N = 1 000, 10 000 and
// 100 000 it reports the cost per unit of one simulation step (movement and
// the visibility rebuild) and of one frame's visual update (orientation,
// cell normals, vertex data and upload), without rasterization, and the cost
// of the draw itself for reference.
//
// Run on a display (tools/with_display.sh build/orvo_bench_units), with
// ORVO_SOURCE_PATH naming the source folder; bench/units.py does both.
#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "units/AnimatedUnitAsset.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSelector.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_image.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A unit manager that takes units made in C++ (scripts make them through
// create, which needs a Python class).
class BenchUnitManager : public UnitManager {
public:
    using UnitManager::UnitManager;
    void add(const std::shared_ptr<Unit>& unit) {
        unit->setIndex(static_cast<int>(pendingElements.size()));
        pendingElements.push_back(unit);
    }
    // The two halves of the frame update, timed apart.
    void orientAll(const Camera& camera) {
        float angle = 0.0f;
        cameraAngle(camera, angle);
        const Heightmap& ground = getHeightmap();
        for (const auto& unit : elements) {
            unit->updateDisplayedOrientation(angle);
            unit->cornerNormals.fill(ground.getCellNormal(unit->position));
        }
    }
    void uploadAll() { renderer.update(elements); }
};

// A sprite sheet of five directions of eight frames, as an image with a
// sprite-description file.
std::string writeSpriteSheet(const std::string& folder) {
    const int w = 24, h = 32;
    SDL_Surface* sheet = SDL_CreateRGBSurfaceWithFormat(0, 8 * w, 5 * h, 32, SDL_PIXELFORMAT_ABGR8888);
    SDL_FillRect(sheet, nullptr, SDL_MapRGBA(sheet->format, 200, 60, 40, 255));
    const std::string image = folder + "/sheet.bmp";
    SDL_SaveBMP(sheet, image.c_str());
    SDL_FreeSurface(sheet);
    const std::string description = folder + "/sheet.txt";
    std::ofstream out(description);
    out << "# x, y, w, h, hotspot x, hotspot y\n";
    for (int d = 0; d < 5; ++d)
        for (int f = 0; f < 8; ++f)
            out << f * w << "," << d * h << "," << w << "," << h << "," << w / 2 << "," << h - 2 << "\n";
    return image + ";" + description;
}

double nsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    pybind11::scoped_interpreter interpreter;
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG)) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return 1;
    }
    auto window = std::make_shared<Window>(glm::ivec4(0, 0, 1024, 768), SDL_WINDOW_HIDDEN);
    Camera& camera = *window->getCamera();
    camera.targetPosition = glm::vec3(-20.0f, -20.0f, 60.0f);
    camera.targetDirection = glm::normalize(glm::vec3(148.0f, 148.0f, -60.0f));
    camera.update(0);

    const glm::ivec2 cells(256, 256);
    auto heightmap = std::make_shared<Heightmap>(cells, window);

    char folderTemplate[] = "/tmp/orvo_bench_units_XXXXXX";
    const std::string folder = mkdtemp(folderTemplate);
    auto asset = std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{writeSpriteSheet(folder)},
                                                     std::vector<float>{}, std::vector<float>{});
    asset->load();

    std::printf("units benchmark: 256 x 256 cells, two unit types seeing each other (line of sight 6),\n"
                "random targets, 16 ms steps; ns per unit (best of the repetitions)\n\n");
    std::printf("%9s %14s %14s %14s %14s\n", "units", "step", "frame update", "step+frame", "draw (raster)");

    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(0.5f, 255.5f);
    std::vector<int> counts = {1000, 10000, 100000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i)
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    for (int n : counts) {
        auto manager = std::make_shared<BenchUnitManager>(window, heightmap);
        manager->setVisibleTypes(1, {2}, 6.0f);
        manager->setVisibleTypes(2, {1}, 6.0f);
        for (int k = 0; k < n; ++k) {
            auto unit = std::make_shared<Unit>(manager, asset, glm::vec2(coordinate(random), coordinate(random)));
            unit->setType(k % 2 == 0 ? 1 : 2);
            unit->speed = 3.0f;
            unit->setTarget(glm::vec2(coordinate(random), coordinate(random)));
            manager->add(unit);
        }
        manager->rebuildVisibility();

        auto retarget = [&] {
            for (const auto& unit : manager->getElements()) {
                if (unit->speed == 0.0f) {
                    unit->speed = 3.0f;
                    unit->setTarget(glm::vec2(coordinate(random), coordinate(random)));
                }
            }
        };

        auto selector = std::make_shared<UnitSelector>(window, manager);

        const int steps = n >= 100000 ? 12 : 40;
        double bestStep = 1e300, bestFrame = 1e300, bestDraw = 1e300, bestOrient = 1e300, bestUpload = 1e300,
               bestRebuild = 1e300, bestProjection = 1e300;
        for (int s = 0; s < steps; ++s) {
            retarget();
            auto start = Clock::now();
            manager->updateSimulation(16);
            bestStep = std::min(bestStep, nsSince(start));

            start = Clock::now();
            manager->updateVisuals(16, &camera);
            glFinish();
            bestFrame = std::min(bestFrame, nsSince(start));

            start = Clock::now();
            selector->updateUnitScreenCorners(&camera);
            bestProjection = std::min(bestProjection, nsSince(start));

            start = Clock::now();
            manager->rebuildVisibility();
            bestRebuild = std::min(bestRebuild, nsSince(start));

            start = Clock::now();
            manager->orientAll(camera);
            bestOrient = std::min(bestOrient, nsSince(start));
            start = Clock::now();
            manager->uploadAll();
            glFinish();
            bestUpload = std::min(bestUpload, nsSince(start));

            if (!std::getenv("ORVO_BENCH_NO_DRAW")) {
                glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                start = Clock::now();
                manager->render(&camera);
                glFinish();
                bestDraw = std::min(bestDraw, nsSince(start));
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
        }
        if (bestDraw < 1e300)
            std::printf("%9d %14.1f %14.1f %14.1f %14.1f\n", n, bestStep / n, bestFrame / n,
                        (bestStep + bestFrame) / n, bestDraw / n);
        else
            std::printf("%9d %14.1f %14.1f %14.1f %14s\n", n, bestStep / n, bestFrame / n,
                        (bestStep + bestFrame) / n, "-");

        std::printf("%9s step includes a visibility rebuild of %.1f\n", "", bestRebuild / n);
        std::printf("%9s apart, in two passes: orientation and normals %.1f, vertex data and upload %.1f\n", "",
                    bestOrient / n, bestUpload / n);
        // Floors for comparison: copying the vertex data's bytes once, and a
        // walk over the units that reads one field of each.
        {
            std::vector<float> from(UnitRenderer::floatsPerUnit * static_cast<size_t>(n), 1.0f);
            std::vector<float> to(from.size());
            double bestCopy = 1e300, bestWalk = 1e300;
            float sum = 0.0f;
            for (int r = 0; r < 5; ++r) {
                auto start = Clock::now();
                std::memcpy(to.data(), from.data(), from.size() * sizeof(float));
                bestCopy = std::min(bestCopy, nsSince(start));
                start = Clock::now();
                for (const auto& unit : manager->getElements())
                    sum += unit->position.x;
                bestWalk = std::min(bestWalk, nsSince(start));
            }
            std::printf("%9s floors: memcpy of 192 bytes %.1f, walk of the unit list %.1f (%g)\n", "",
                        bestCopy / n, bestWalk / n, to[0] + sum * 0.0f);
        }
        // The unit selector over the same scene: the per-frame projection of
        // every unit, a rectangle selection over the middle of the window and
        // a pick at its centre.
        {
            double bestSelect = 1e300, bestPick = 1e300;
            size_t selected = 0;
            bool picked = false;
            for (int r = 0; r < 5; ++r) {
                auto start = Clock::now();
                selector->select(glm::ivec4(256, 192, 512, 384), false);
                bestSelect = std::min(bestSelect, nsSince(start));
                selected = selector->selection.size();
                start = Clock::now();
                picked = selector->getSelectableUnit(glm::ivec2(512, 384), 5.0f) != nullptr;
                bestPick = std::min(bestPick, nsSince(start));
            }
            std::printf("%9s selector: projection %.1f; step + frame update + projection %.1f\n", "",
                        bestProjection / n, (bestStep + bestFrame + bestProjection) / n);
            std::printf("%9s selector: select %.1f (%zu selected), getSelectableUnit %.1f (%s)\n", "",
                        bestSelect / n, selected, bestPick / n, picked ? "found" : "none");
        }
        // A visibility query per unit, for reference.
        const auto units = manager->getElements();
        auto start = Clock::now();
        size_t found = 0;
        for (const auto& unit : units)
            found += unit->getVisibleUnits().size();
        std::printf("%9s query: %.1f ns per unit, %.1f units seen on average\n", "", nsSince(start) / n,
                    static_cast<double>(found) / n);
    }
    heightmap.reset();
    window->run(0);
    std::remove((folder + "/sheet.bmp").c_str());
    std::remove((folder + "/sheet.txt").c_str());
    rmdir(folder.c_str());
    return 0;
}
