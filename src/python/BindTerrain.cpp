/*
 * Registers Heightmap as a window Component whose state scripts read and write as flat Python
 * lists and small vector values. The three constructors are factory lambdas that take the window
 * first, so window.create(Heightmap, cells) can supply it, and that then give progressively more
 * of the initial data: nothing, the vertex heights, then the heights and the cell texture ids.
 * Lists cross by value through pybind11/stl.h: each getter returns a new Python list and each
 * setter converts a whole list into a new std::vector. Overloaded C++ members are chosen with
 * py::overload_cast, and getTexture and resize each get two Python overloads.
 */
#include "python/BindTerrain.h"

#include "core/Window.h"
#include "opengl/Camera.h"
#include "opengl/Texture.h"
#include "python/BindValues.h"
#include "python/Collectable.h"
#include "python/FilePaths.h"
#include "python/VectorView.h"
#include "terrain/Heightmap.h"

#include <pybind11/functional.h>
#include <pybind11/stl.h>
#include <pybind11/stl_bind.h>

// Exposes Heightmap: its constructors, per-vertex and per-cell data, normals, size and drawing
// switches.
void bindHeightmap(py::module_& m) {
    // getTexture and resize are each registered twice under one name; pybind11 tries the overloads
    // in registration order and keeps the first whose argument converts, so an int picks the
    // texture-id form and a Vec2 the world-point form, and an iVec2 or an iVec4 picks the matching
    // resize.
    py::class_<Heightmap, Component, std::shared_ptr<Heightmap>>(
        m, "Heightmap",
        "The terrain, a component of the window. A grid of cells with a height and a colour per vertex and a "
        "texture id and a walkable flag per cell; grid (x, y) is world (x, y), and arrays are flat lists, "
        "x-major.",
        collectable<Heightmap>())
        .def(py::init([](const std::shared_ptr<Window>& window, glm::ivec2 nbCells) {
                 // The cell count also fixes the vertex count: nbCells (4, 3) gives 4 * 3 = 12
                 // cells and 5 * 4 = 20 vertices.
                 return std::make_shared<Heightmap>(nbCells, window);
             }),
             "Makes a flat terrain of arg1 cells (iVec2) for the window arg0 (use window.create(Heightmap, "
             "cells)).")
        .def(py::init([](const std::shared_ptr<Window>& window, glm::ivec2 nbCells, std::vector<float> heights) {
                 // The Python list is converted into a new vector that is moved into the terrain;
                 // for nbCells (4, 3) it should hold one height per vertex, 20 values, x-major.
                 return std::make_shared<Heightmap>(nbCells, std::move(heights), window);
             }),
             "As above, with arg2 the vertex heights in world units, (arg1.x + 1) * (arg1.y + 1) of them, "
             "x-major.")
        .def(py::init([](const std::shared_ptr<Window>& window, glm::ivec2 nbCells, std::vector<float> heights,
                         std::vector<int> textureIDs) {
                 // Texture ids are per cell, not per vertex: nbCells (4, 3) takes 12 ids beside
                 // the 20 heights, both lists moved into the constructor.
                 return std::make_shared<Heightmap>(nbCells, std::move(heights), std::move(textureIDs), window);
             }),
             "As above, with arg3 the cells' texture ids, arg1.x * arg1.y of them, x-major (-1 draws the vertex "
             "colours).")
        .def(
            "loadTexture", [](Heightmap& h, const FilePath& path) { return h.loadTexture(path.bytes); },
            "Loads the image file at path arg0 as a repeating ground texture and returns its texture id (the "
            "same id for a path loaded before).")
        .def_readwrite("wireframe", &Heightmap::wireframe, "bool. True draws the mesh as lines.")
        .def_property_readonly("maxCoord", &Heightmap::getMaxCoord,
                               "Vec2, world units, read-only. The largest grid coordinate, the cell counts as "
                               "floats.")
        .def("isOutsideBounds", &Heightmap::isOutsideBounds,
             "Returns True unless the world point arg0 (Vec2) lies on a cell.")
        .def("getNavigation", &Heightmap::getNavigation,
             "Returns a new list of the cells' walkable flags, x-major.")
        .def("setNavigation", &Heightmap::setNavigation,
             "Replaces the cells' walkable flags with the list arg0, one per cell, x-major (IndexError for "
             "another length).")
        .def("getIsNavigable", &Heightmap::getIsNavigable,
             "Returns the walkable flag of the cell under the world point arg0 (Vec2); False off the grid.")
        .def("setIsNavigable", &Heightmap::setIsNavigable,
             "Sets the walkable flag of the cell arg0 (iVec2) to arg1; nothing off the grid.")
        .def("getHeights", &Heightmap::getHeights,
             "Returns a new list of the vertex heights in world units, x-major.")
        .def("setHeights", &Heightmap::setHeights,
             "Replaces the vertex heights with the list arg0 (world units, one per vertex, x-major).")
        .def("getHeight", &Heightmap::getHeight,
             "Returns the ground height in world units at the world point arg0 (Vec2), between the vertices; 0 "
             "off the grid.")
        .def("setHeight", &Heightmap::setHeight,
             "Sets the height of the vertex arg0 (iVec2) to arg1 world units; nothing off the grid.")
        .def("getTextureIDs", &Heightmap::getTextureIDs,
             "Returns a new list of the cells' texture ids, x-major (-1 for vertex colours).")
        .def("setTextureIDs", &Heightmap::setTextureIDs,
             "Replaces the cells' texture ids with the list arg0, one per cell, x-major (-1 draws vertex "
             "colours).")
        .def("getTextureID", &Heightmap::getTextureID,
             "Returns the texture id of the cell under the world point arg0 (Vec2); 0 off the grid.")
        .def("setTextureID", &Heightmap::setTextureID,
             "Sets the texture id of the cell arg0 (iVec2) to arg1 (-1 for vertex colours); nothing off the "
             "grid.")
        .def("getColors", py::overload_cast<>(&Heightmap::getColors),
             "Returns a new list of the vertex colours, x-major.")
        .def("setColors", &Heightmap::setColors,
             "Replaces the vertex colours with the list arg0 of Color, one per vertex, x-major.")
        .def("getColor", &Heightmap::getColor,
             "Returns the colour of the vertex at the lower corner of the cell under the world point arg0 "
             "(Vec2); Color() off the grid.")
        .def("setColor", &Heightmap::setColor,
             "Sets the colour of the vertex arg0 (iVec2) to the Color arg1; nothing off the grid.")
        .def("getTexture", py::overload_cast<int>(&Heightmap::getTexture, py::const_),
             "Returns the Texture of texture id arg0, or None for an id that has none.")
        .def("getTexture", py::overload_cast<glm::vec2>(&Heightmap::getTexture, py::const_),
             "Returns the Texture of the cell under the world point arg0 (Vec2), or None for a cell of vertex "
             "colours.")
        .def("resize", py::overload_cast<glm::ivec2>(&Heightmap::resize),
             "Makes the grid arg0 cells (iVec2), keeping what overlaps and filling the rest flat, green and "
             "walkable.")
        .def("resize", py::overload_cast<glm::ivec4>(&Heightmap::resize),
             "Crops or extends the grid to arg0.z by arg0.w cells, its cell (0, 0) being the old cell (arg0.x, "
             "arg0.y).")
        .def("getVertexNormal", &Heightmap::getVertexNormal,
             "Returns the unit normal (Vec3) of the vertex arg0 (iVec2) at the last mesh build; (0, 0, 1) off "
             "the grid.")
        .def("getCellNormal", &Heightmap::getCellNormal,
             "Returns the unit normal (Vec3) of the cell under the world point arg0 (Vec2) at the last mesh "
             "build; (0, 0, 1) off the grid.")
        .def("getNbCells", &Heightmap::getNbCells, "Returns the number of cells along x and y (iVec2).")
        .def("getNbVertices", &Heightmap::getNbVertices,
             "Returns the number of vertices along x and y (iVec2), one more than the cells.")
        .def_property("originOffset", &Heightmap::getOriginOffset, &Heightmap::setOriginOffset,
                      "Vec3, world units. Moves the drawn mesh, not the lookups.")
        .def_readwrite("noNormalInShader", &Heightmap::noNormalInShader,
                       "bool. True draws the ground without the normals' shading.")
        .def_property("smoothNormals", &Heightmap::getSmoothNormals, &Heightmap::setSmoothNormals,
                      "bool. True shades with vertex normals (default), False with flat cell normals.")
        .def_property(
            "smoothColors", &Heightmap::getSmoothColors, &Heightmap::setSmoothColors,
            "bool. True blends the four vertex colours across a cell; False (default) paints a cell in its "
            "lower corner's colour.");
}
