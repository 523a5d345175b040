// Units benchmark: N units of two types that see each other, on a 256 x 256
// cell map, walking towards random targets. For N = 1 000, 10 000 and
// 100 000 it reports the cost per unit of one simulation step (movement and
// the visibility rebuild), of one frame's visual update (orientation, cell
// normals, vertex data and upload), without rasterization, and of the unit
// selector's projection of every unit, with the draw itself for reference.
//
// The floor of that work is measured in the same run, step by step: a bare
// movement step over the same units held contiguously (a position, a
// direction and a speed each, and a height looked up on the same heightmap
// grid). The last lines, one per unit count, compare the two:
//   units N: step+frame+projection X ns, floor Y ns, ratio R
//
// Usage: orvo_bench_units [--steps K] [N ...]
// (K steps per unit count instead of 40, or 12 from 100 000 units on.) Run on
// a display (tools/with_display.sh build/orvo_bench_units), with
// ORVO_SOURCE_PATH naming the source folder; bench/units.py does both.
// ORVO_BENCH_NO_DRAW=1 leaves the draw out.
#include "core/Context.h"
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
#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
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
            unit->state().normal = ground.getCellNormal(unit->getPosition());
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

// CPU time of this thread: what other processes of a loaded machine take
// does not count. (The draw is timed on the wall clock instead: the driver
// rasterizes on threads of its own.)
double threadNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

template <typename Work>
double cpuNs(Work&& work) {
    const double start = threadNs();
    work();
    return threadNs() - start;
}

double wallNsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Bytes malloc has handed out (in its arenas and in mappings of their own).
double heapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks) + static_cast<double>(info.hblkhd);
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// The floor of a unit's movement: its state side by side with the other
// units', and one step of it without targets, checks or callbacks.
struct Mover {
    glm::vec2 position;
    glm::vec2 direction;
    float speed;
    float height;
};

// One movement step of every mover, kept on the map, with its height
// interpolated on the heightmap's vertex grid as the heightmap does (the
// grid is x-major: vertex (i, j) at i * vertices.y + j). Not inlined, so that
// an instruction count can name it.
__attribute__((noinline)) void bareStep(std::vector<Mover>& movers, const float* heights, glm::ivec2 vertices,
                                        float seconds) {
    const glm::vec2 last(static_cast<float>(vertices.x - 1) - 1e-3f, static_cast<float>(vertices.y - 1) - 1e-3f);
    const size_t ny = static_cast<size_t>(vertices.y);
    for (Mover& m : movers) {
        const glm::vec2 p = glm::clamp(m.position + m.direction * (m.speed * seconds), glm::vec2(0.0f), last);
        const int i = static_cast<int>(p.x);
        const int j = static_cast<int>(p.y);
        const float fx = p.x - static_cast<float>(i);
        const float fy = p.y - static_cast<float>(j);
        const float* h = heights + static_cast<size_t>(i) * ny + static_cast<size_t>(j);
        m.position = p;
        m.height = (fx * h[ny + 1] + (1.0f - fx) * h[1]) * fy + ((1.0f - fx) * h[0] + fx * h[ny]) * (1.0f - fy);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int fixedSteps = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc)
            fixedSteps = std::max(1, std::atoi(argv[++i]));
        else
            counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    if (counts.empty())
        counts = {1000, 10000, 100000};

    pybind11::scoped_interpreter interpreter;
    Context context;
    auto window = std::make_shared<Window>(glm::ivec4(0, 0, 1024, 768), SDL_WINDOW_HIDDEN);
    Camera& camera = *window->getCamera();
    camera.targetPosition = glm::vec3(-20.0f, -20.0f, 60.0f);
    camera.targetDirection = glm::normalize(glm::vec3(148.0f, 148.0f, -60.0f));
    camera.update(0);

    const glm::ivec2 cells(256, 256);
    auto heightmap = std::make_shared<Heightmap>(cells, window);

    char folderTemplate[] = "/tmp/orvo_bench_units_XXXXXX";
    const char* made = mkdtemp(folderTemplate);
    if (!made) {
        std::perror("orvo_bench_units: mkdtemp");
        return 1;
    }
    const std::string folder = made;
    auto asset = std::make_shared<AnimatedUnitAsset>(std::vector<std::string>{writeSpriteSheet(folder)},
                                                     std::vector<float>{}, std::vector<float>{});
    asset->load();

    const bool draw = !std::getenv("ORVO_BENCH_NO_DRAW");
    std::printf("units benchmark: 256 x 256 cells, two unit types seeing each other (line of sight 6),\n"
                "random targets, 16 ms steps; ns per unit, median over the steps (thread CPU time; the draw\n"
                "in wall time, the driver rasterizing on threads of its own)\n\n");
    std::printf("%9s %14s %14s %14s %14s\n", "units", "step", "frame update", "step+frame", "draw (raster)");

    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(0.5f, 255.5f);
    std::vector<std::string> summary;
    for (int n : counts) {
        auto manager = std::make_shared<BenchUnitManager>(window, heightmap);
        manager->setVisibleTypes(1, {2}, 6.0f);
        manager->setVisibleTypes(2, {1}, 6.0f);
        const double heapBefore = heapBytes();
        for (int k = 0; k < n; ++k) {
            auto unit = std::make_shared<Unit>(manager, asset, glm::vec2(coordinate(random), coordinate(random)));
            unit->setType(k % 2 == 0 ? 1 : 2);
            unit->state().speed = 3.0f;
            unit->setTarget(glm::vec2(coordinate(random), coordinate(random)));
            manager->add(unit);
        }
        manager->rebuildVisibility();
        const double heapMade = heapBytes();
        double heapStepped = heapMade;

        // The same units' movement state, side by side.
        std::vector<Mover> movers;
        movers.reserve(static_cast<size_t>(n));
        for (const auto& unit : manager->getConsolidatedUnits())
            movers.push_back(
                Mover{unit->state().position, unit->state().direction, unit->state().speed, unit->state().height});
        const float* heights = heightmap->getHeights().data();
        const glm::ivec2 vertices = heightmap->getNbVertices();

        auto retarget = [&] {
            for (const auto& unit : manager->getConsolidatedUnits()) {
                if (unit->state().speed == 0.0f) {
                    unit->state().speed = 3.0f;
                    unit->setTarget(glm::vec2(coordinate(random), coordinate(random)));
                }
            }
        };

        auto selector = std::make_shared<UnitSelector>(window, manager);

        const int steps = fixedSteps ? fixedSteps : (n >= 100000 ? 12 : 40);
        std::vector<double> step, frame, drawn, orient, upload, rebuild, projection, bareSteps;
        for (int s = 0; s < steps; ++s) {
            retarget();
            step.push_back(cpuNs([&] { manager->updateSimulation(16); }));
            frame.push_back(cpuNs([&] {
                manager->updateVisuals(16, &camera);
                glFinish();
            }));
            projection.push_back(cpuNs([&] { selector->updateUnitScreenCorners(&camera); }));
            bareSteps.push_back(cpuNs([&] { bareStep(movers, heights, vertices, 0.016f); }));
            if (s == 0)
                heapStepped = heapBytes();

            rebuild.push_back(cpuNs([&] { manager->rebuildVisibility(); }));
            orient.push_back(cpuNs([&] { manager->orientAll(camera); }));
            upload.push_back(cpuNs([&] {
                manager->uploadAll();
                glFinish();
            }));

            if (draw) {
                glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
                const auto start = Clock::now();
                manager->render(&camera);
                glFinish();
                drawn.push_back(wallNsSince(start));
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
        }
        const double stepNs = median(step), frameNs = median(frame), projectionNs = median(projection);
        const double floorNs = median(bareSteps);
        if (draw)
            std::printf("%9d %14.1f %14.1f %14.1f %14.1f\n", n, stepNs / n, frameNs / n, (stepNs + frameNs) / n,
                        median(drawn) / n);
        else
            std::printf("%9d %14.1f %14.1f %14.1f %14s\n", n, stepNs / n, frameNs / n, (stepNs + frameNs) / n,
                        "-");

        std::printf("%9s memory: sizeof(Unit) %zu bytes; heap per unit %.0f bytes once made, %.0f after a step, "
                    "a frame update and a projection\n",
                    "", sizeof(Unit), (heapMade - heapBefore) / n, (heapStepped - heapBefore) / n);
        std::printf("%9s of which each unit's record (UnitState, in the manager's store) %zu bytes\n", "",
                    sizeof(UnitState));
        std::printf("%9s step includes a visibility rebuild of %.1f\n", "", median(rebuild) / n);
        std::printf("%9s apart, in two passes: orientation and normals %.1f, vertex data and upload %.1f\n", "",
                    median(orient) / n, median(upload) / n);
        // Further floors: copying the vertex data's bytes once, and a walk
        // over the manager's own unit list (no copy of it) that reads one
        // field of each unit.
        {
            std::vector<float> from(UnitRenderer::floatsPerUnit * static_cast<size_t>(n), 1.0f);
            std::vector<float> to(from.size());
            std::vector<double> copies, walks;
            float sum = 0.0f;
            for (int r = 0; r < 5; ++r) {
                copies.push_back(cpuNs([&] { std::memcpy(to.data(), from.data(), from.size() * sizeof(float)); }));
                walks.push_back(cpuNs([&] {
                    for (const auto& unit : manager->getConsolidatedUnits())
                        sum += unit->getPosition().x;
                }));
            }
            std::printf("%9s floors: memcpy of 192 bytes %.1f, walk of the unit list %.1f (%g), bare movement "
                        "step %.1f\n",
                        "", median(copies) / n, median(walks) / n, to[0] + sum * 0.0f, floorNs / n);
        }
        // The unit selector over the same scene: the per-frame projection of
        // every unit, a rectangle selection over the middle of the window and
        // a pick at its centre.
        {
            std::vector<double> selects, picks;
            size_t selected = 0;
            bool picked = false;
            for (int r = 0; r < 5; ++r) {
                selects.push_back(cpuNs([&] { selector->select(glm::ivec4(256, 192, 512, 384), false); }));
                selected = selector->selection.size();
                picks.push_back(
                    cpuNs([&] { picked = selector->getSelectableUnit(glm::ivec2(512, 384), 5.0f) != nullptr; }));
            }
            std::printf("%9s selector: projection %.1f; step + frame update + projection %.1f\n", "",
                        projectionNs / n, (stepNs + frameNs + projectionNs) / n);
            std::printf("%9s selector: select %.1f (%zu selected), getSelectableUnit %.1f (%s)\n", "",
                        median(selects) / n, selected, median(picks) / n, picked ? "found" : "none");
        }
        // A visibility query per unit, for reference (the median of three
        // rounds).
        const auto units = manager->getElements();
        size_t found = 0;
        std::vector<double> rounds;
        for (int r = 0; r < 3; ++r) {
            found = 0;
            rounds.push_back(cpuNs([&] {
                for (const auto& unit : units)
                    found += unit->getVisibleUnits().size();
            }));
        }
        const double queries = median(rounds);
        std::printf("%9s query: %.1f ns per unit, %.1f units seen on average\n", "", queries / n,
                    static_cast<double>(found) / n);

        const double total = (stepNs + frameNs + projectionNs) / n;
        char line[160];
        std::snprintf(line, sizeof line, "units %d: step+frame+projection %.1f ns, floor %.1f ns, ratio %.1f", n,
                      total, floorNs / n, floorNs > 0.0 ? (stepNs + frameNs + projectionNs) / floorNs : 0.0);
        summary.emplace_back(line);
    }
    std::printf("\nPer unit, against a bare contiguous movement step over the same units in the same run:\n");
    for (const std::string& line : summary)
        std::printf("%s\n", line.c_str());

    heightmap.reset();
    // The driver's work is done before the window and its context go.
    glFinish();
    window->run(0);
    std::remove((folder + "/sheet.bmp").c_str());
    std::remove((folder + "/sheet.txt").c_str());
    rmdir(folder.c_str());
    return 0;
}
