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

void bindHeightmap(py::module_& m) {
    py::class_<Heightmap, Component, std::shared_ptr<Heightmap>>(m, "Heightmap", collectable<Heightmap>())
        .def(py::init([](const std::shared_ptr<Window>& window, glm::ivec2 nbCells) {
            return std::make_shared<Heightmap>(nbCells, window);
        }))
        .def(py::init([](const std::shared_ptr<Window>& window, glm::ivec2 nbCells, std::vector<float> heights) {
            return std::make_shared<Heightmap>(nbCells, std::move(heights), window);
        }))
        .def(py::init([](const std::shared_ptr<Window>& window, glm::ivec2 nbCells, std::vector<float> heights,
                         std::vector<int> textureIDs) {
            return std::make_shared<Heightmap>(nbCells, std::move(heights), std::move(textureIDs), window);
        }))
        .def("loadTexture", [](Heightmap& h, const FilePath& path) { return h.loadTexture(path.bytes); })
        .def_readwrite("wireframe", &Heightmap::wireframe)
        .def_property_readonly("maxCoord", &Heightmap::getMaxCoord)
        .def("isOutsideBounds", &Heightmap::isOutsideBounds)
        .def("getNavigation", &Heightmap::getNavigation)
        .def("setNavigation", &Heightmap::setNavigation)
        .def("getIsNavigable", &Heightmap::getIsNavigable)
        .def("setIsNavigable", &Heightmap::setIsNavigable)
        .def("getHeights", &Heightmap::getHeights)
        .def("setHeights", &Heightmap::setHeights)
        .def("getHeight", &Heightmap::getHeight)
        .def("setHeight", &Heightmap::setHeight)
        .def("getTextureIDs", &Heightmap::getTextureIDs)
        .def("setTextureIDs", &Heightmap::setTextureIDs)
        .def("getTextureID", &Heightmap::getTextureID)
        .def("setTextureID", &Heightmap::setTextureID)
        .def("getColors", py::overload_cast<>(&Heightmap::getColors))
        .def("setColors", &Heightmap::setColors)
        .def("getColor", &Heightmap::getColor)
        .def("setColor", &Heightmap::setColor)
        .def("getTexture", py::overload_cast<int>(&Heightmap::getTexture, py::const_))
        .def("getTexture", py::overload_cast<glm::vec2>(&Heightmap::getTexture, py::const_))
        .def("resize", py::overload_cast<glm::ivec2>(&Heightmap::resize))
        .def("resize", py::overload_cast<glm::ivec4>(&Heightmap::resize))
        .def("getVertexNormal", &Heightmap::getVertexNormal)
        .def("getCellNormal", &Heightmap::getCellNormal)
        .def("getNbCells", &Heightmap::getNbCells)
        .def("getNbVertices", &Heightmap::getNbVertices)
        .def_property("originOffset", &Heightmap::getOriginOffset, &Heightmap::setOriginOffset)
        .def_readwrite("noNormalInShader", &Heightmap::noNormalInShader)
        .def_property("smoothNormals", &Heightmap::getSmoothNormals, &Heightmap::setSmoothNormals)
        .def_property("smoothColors", &Heightmap::getSmoothColors, &Heightmap::setSmoothColors);
}
