// Terrain benchmark: a full mesh rebuild (normals, the three vertex blocks
// and their upload), the index-buffer rebuild, and one frame's draw, for maps
// of 128^2, 512^2 and 1024^2 cells, in nanoseconds per cell; then the
// selector's per-frame cost (its update and its draw) for footprints of 1, 16
// and 64 cells square over a 512^2 map, and for the 16-cell one over maps of
// 128^2 and 1024^2, which must not change it.
//
// Usage: orvo_bench_terrain [side ...]
// Map sides given replace 128, 512 and 1024; the selector is then measured
// over the first of them, with the footprints of 1, 16 and 64 cells square
// that fit. Run on a display (tools/with_display.sh build/orvo_bench_terrain),
// with ORVO_SOURCE_PATH naming the source folder; bench/terrain.py does both.
#include "core/Context.h"
#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "terrain/Heightmap.h"
#include "terrain/HeightmapMesh.h"
#include "terrain/HeightmapSelector.h"

#include <GL/glew.h>
#include <SDL.h>
#include <SDL_image.h>
#include <pybind11/embed.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Best and mean time of `reps` runs of `work`, in nanoseconds.
struct Timing {
    double best = 1e300;
    double mean = 0.0;
};

Timing measure(int reps, const std::function<void()>& work) {
    Timing t;
    for (int r = 0; r < reps; ++r) {
        const auto start = Clock::now();
        work();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        t.best = std::min(t.best, ns);
        t.mean += ns / reps;
    }
    return t;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sides;
    for (int i = 1; i < argc; ++i)
        sides.push_back(std::max(2, std::atoi(argv[i])));
    // The selector's cases: (map side, footprint side).
    std::vector<std::pair<int, int>> cases = {{512, 1}, {512, 16}, {512, 64}, {128, 16}, {1024, 16}};
    if (sides.empty()) {
        sides = {128, 512, 1024};
    } else {
        cases.clear();
        for (int footprint : {1, 16, 64})
            if (footprint <= sides.front())
                cases.emplace_back(sides.front(), footprint);
    }

    pybind11::scoped_interpreter interpreter;
    Context context;
    auto window = std::make_shared<Window>(glm::ivec4(0, 0, 1024, 768), SDL_WINDOW_HIDDEN);
    Camera& camera = *window->getCamera();

    // A 64 x 64 checker texture for the textured cells.
    const std::string texturePath = "/tmp/orvo_bench_terrain_" + std::to_string(getpid()) + ".png";
    {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ABGR8888);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                static_cast<Uint32*>(s->pixels)[y * (s->pitch / 4) + x] =
                    ((x / 8 + y / 8) % 2) ? 0xff808080u : 0xff30a030u;
        if (IMG_SavePNG(s, texturePath.c_str()) != 0) {
            std::fprintf(stderr, "IMG_SavePNG: %s\n", SDL_GetError());
            return 1;
        }
        SDL_FreeSurface(s);
    }

    std::printf("%-9s %13s %11s %11s %11s %11s %9s\n", "cells", "rebuild ns/c", "cpu part", "index ns/c",
                "resize ns/c", "draw ns/c", "draw ms");
    for (int side : sides) {
        const glm::ivec2 nbCells(side, side);
        const size_t nv = terrain::vertexCount(nbCells);
        const size_t nc = terrain::cellCount(nbCells);
        std::vector<float> heights(nv);
        std::vector<Color> colors(nv);
        std::vector<int> ids(nc);
        for (int x = 0; x <= side; ++x)
            for (int y = 0; y <= side; ++y) {
                const size_t v = static_cast<size_t>(x) * (side + 1) + y;
                heights[v] = 4.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f);
                colors[v] = Color(uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(255));
            }
        for (int x = 0; x < side; ++x)
            for (int y = 0; y < side; ++y)
                ids[static_cast<size_t>(x) * side + y] = ((x / 16 + y / 16) % 3) - 1; // -1, 0, 1 patches

        Heightmap map(nbCells, heights, ids, window);
        map.setColors(colors);
        map.loadTexture(texturePath);
        map.updateVisuals(0, nullptr);

        const int reps = side >= 1024 ? 5 : (side >= 512 ? 10 : 40);
        const Timing rebuild = measure(reps, [&] {
            map.updateMesh();
            glFinish();
        });
        // The CPU part alone: normals and the three blocks, no upload.
        std::vector<glm::vec3> vn(nv), cn(nc);
        std::unique_ptr<float[]> blocks(new float[nc * terrain::kFloatsPerCell]);
        const Timing cpu = measure(reps, [&] {
            terrain::computeVertexNormals(map.getNbVertices(), heights.data(), vn.data());
            terrain::computeCellNormals(map.getNbVertices(), heights.data(), cn.data());
            float* p = blocks.get();
            terrain::fillMeshBlocks(map.getNbVertices(), heights.data(), colors.data(), vn.data(), cn.data(), true,
                                    false, p, p + nc * 18, p + nc * 36);
        });
        // resize alternating between two sizes: new arrays, index buffers and
        // a mesh build into newly allocated storage.
        int flip = 0;
        const Timing resize = measure(reps, [&] {
            map.resize(glm::ivec2(side - (flip ^= 1), side));
            glFinish();
        });
        map.resize(nbCells);
        map.setColors(colors);
        map.setTextureIDs(ids);
        map.updateVisuals(0, nullptr);
        const Timing index = measure(reps, [&] {
            map.updateIndexBuffers();
            glFinish();
        });

        // The whole map in view, seen from above at an angle.
        camera.lerpTimeMs = 0;
        camera.targetPosition = glm::vec3(side * 0.5f, -side * 0.4f, side * 0.9f);
        camera.targetDirection = glm::normalize(glm::vec3(0.0f, 0.9f, -1.0f));
        camera.targetUpVector = glm::vec3(0.0f, 0.0f, 1.0f);
        camera.farPlane = side * 4.0f;
        camera.setViewportSize(camera.getViewportSize());
        camera.update(0);
        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
        const Timing draw = measure(reps, [&] {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            map.render(&camera);
            glFinish();
        });
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        const double n = static_cast<double>(nc);
        std::printf("%4dx%-4d %13.1f %11.1f %11.1f %11.1f %11.1f %9.2f\n", side, side, rebuild.best / n,
                    cpu.best / n, index.best / n, resize.best / n, draw.best / n, draw.best / 1e6);
    }
    std::printf("Best of several runs. rebuild: updateMesh of an edited map (normals, the three vertex blocks\n"
                "written into the vertex buffer, 240 bytes per cell); cpu part: normals and blocks into memory;\n"
                "index: updateIndexBuffers (three texture ids); resize: resize to a new size (new arrays,\n"
                "index buffers, mesh into new storage); draw: one render of the whole map in view, 1024x768.\n\n");

    // The selector: one frame's update (mouse pick, heights under the
    // footprint, footprint rebuild) and draw, over a terrain already built.
    std::printf("%-9s %-10s %12s %14s %12s\n", "terrain", "footprint", "frame us", "no pick us", "pick us");
    for (const auto& [side, footprint] : cases) {
        auto map = std::make_shared<Heightmap>(glm::ivec2(side, side), window);
        map->updateVisuals(0, nullptr);
        HeightmapSelector selector(glm::ivec2(footprint, footprint), window, map);
        camera.lerpTimeMs = 0;
        camera.targetPosition = glm::vec3(side * 0.5f, side * 0.5f - 40.0f, 60.0f);
        camera.targetDirection = glm::normalize(glm::vec3(0.0f, 40.0f, -60.0f));
        camera.targetUpVector = glm::vec3(0.0f, 0.0f, 1.0f);
        camera.farPlane = 1000.0f;
        camera.setViewportSize(camera.getViewportSize());
        camera.update(0);
        // One frame drawn first, so that the pick reads a real depth.
        glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        map->render(&camera);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        selector.setPointedPos(glm::vec2(side * 0.5f, side * 0.5f));
        auto frame = [&] {
            selector.updateVisuals(16, &camera);
            glBindFramebuffer(GL_FRAMEBUFFER, camera.sceneFbo->id);
            selector.render(&camera);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glFinish();
        };
        const int reps = 60;
        selector.autoUpdatePointedPos = true;
        const Timing withPick = measure(reps, frame);
        selector.autoUpdatePointedPos = false;
        const Timing noPick = measure(reps, frame);
        const Timing pick = measure(reps, [&] { camera.screenToWorldPos(glm::ivec2(512, 384)); });
        std::printf("%4dx%-4d %4dx%-5d %12.1f %14.1f %12.1f\n", side, side, footprint, footprint,
                    withPick.best / 1e3, noPick.best / 1e3, pick.best / 1e3);
    }
    std::printf("Best of 60 frames. frame: the selector's updateVisuals (mouse pick, terrain heights into the\n"
                "footprint, footprint mesh rebuild) and render; no pick: the same with autoUpdatePointedPos off;\n"
                "pick: Camera::screenToWorldPos alone (one full-viewport draw and a one-pixel read-back).\n");
    std::remove(texturePath.c_str());
    // The driver's work is done before the window and its context go.
    glFinish();
    return 0;
}
