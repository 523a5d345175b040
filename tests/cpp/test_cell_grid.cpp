// The unit manager's visibility cells: cells off the map exist only while
// units are in them.
#include "units/UnitManager.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Cells = std::vector<uint32_t>;

TEST(CellGrid, CellsOffTheMapGoOnceEmpty) {
    UnitManager::CellGrid grid;
    grid.reset(2.0f, glm::ivec2(9, 9)); // a map of 8 x 8 cells: 5 x 5 grid cells
    grid.at({1, 1}).push_back(0);
    // A unit that wanders off the map, one cell further every step.
    glm::ivec2 from(1, 1);
    for (int k = 1; k <= 1000; ++k) {
        grid.move(0, from, {-k, 0});
        from = {-k, 0};
    }
    for (int k = 1; k < 1000; ++k)
        ASSERT_EQ(grid.find({-k, 0}), nullptr) << "cell " << -k;
    ASSERT_NE(grid.find({-1000, 0}), nullptr);
    EXPECT_EQ(*grid.find({-1000, 0}), Cells{0});
    grid.move(0, {-1000, 0}, {2, 2});
    EXPECT_EQ(grid.find({-1000, 0}), nullptr);
    EXPECT_EQ(*grid.find({2, 2}), Cells{0});
    // Cells on the map stay, empty or not.
    grid.move(0, {2, 2}, {3, 3});
    ASSERT_NE(grid.find({2, 2}), nullptr);
    EXPECT_TRUE(grid.find({2, 2})->empty());
    // A rebuild of the same size keeps no cell off the map.
    grid.at({-5, -5}).push_back(1);
    grid.reset(2.0f, glm::ivec2(9, 9));
    EXPECT_EQ(grid.find({-5, -5}), nullptr);
    ASSERT_NE(grid.find({3, 3}), nullptr);
    EXPECT_TRUE(grid.find({3, 3})->empty());
}

} // namespace
