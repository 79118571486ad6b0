/*
 * Checks UpdateNavMeshTiles with tiles whose blobs are short strings. Each case builds the current
 * tiles, the indices to remove and the added tiles, then compares the remaining blobs and the
 * reported indices. Each tile carries the hash of its own bytes, so a blob parted from its hash is
 * noticed too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Navigation/Data/NavMeshTileData.h"

namespace
{
NavMeshTileData Tile(const std::string& bytes)
{
    NavMeshTileData tile;
    tile.m_MeshData = dynamic_array<uint8_t>(kMemAI);
    for (char c : bytes)
        tile.m_MeshData.push_back(uint8_t(c));
    tile.m_Hash = Hash128FromBytes(bytes.data(), bytes.size());
    return tile;
}

// Also checks each tile's hash against its blob, so a tile moved without its hash fails here.
std::vector<std::string> Names(const dynamic_array<NavMeshTileData>& tiles)
{
    std::vector<std::string> names;
    for (const NavMeshTileData& tile : tiles)
    {
        names.emplace_back(tile.m_MeshData.begin(), tile.m_MeshData.end());
        EXPECT_TRUE(tile.m_Hash == Hash128FromBytes(names.back().data(), names.back().size()));
    }
    return names;
}

std::vector<int32_t> Values(const dynamic_array<int32_t>& values)
{
    return std::vector<int32_t>(values.begin(), values.end());
}
} // namespace

TEST(NavMeshTileData, UpdatingRemovesTheListedTilesAndAppendsTheBuiltOnes)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> tiles; // "" is an empty blob
        std::vector<int32_t> removals;
        std::vector<std::string> added;
        std::vector<std::string> expected;
        // Where the added tiles end up in the updated list, not where they were in added.
        std::vector<int32_t> indices;
    };
    // In the first row, taking out 1 and 3 leaves A and C, so E lands at index 2. The second row
    // drops an empty blob that no removal listed.
    const Case cases[] = {
        {"[A, B, C, D] - [1, 3] + [E]", {"A", "B", "C", "D"}, {1, 3}, {"E"}, {"A", "C", "E"}, {2}},
        {"[A, B(empty)] + [C]", {"A", ""}, {}, {"C"}, {"A", "C"}, {1}},
        {"an index past the end is ignored", {"A"}, {5, -1}, {"B"}, {"A", "B"}, {1}},
        {"nothing removed or added", {"A", "", "C"}, {}, {}, {"A", "C"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        dynamic_array<NavMeshTileData> tiles(kMemAI);
        for (const std::string& t : c.tiles)
            tiles.push_back(Tile(t));
        dynamic_array<int32_t> removals;
        for (int32_t r : c.removals)
            removals.push_back(r);
        dynamic_array<NavMeshTileData> added(kMemAI);
        for (const std::string& t : c.added)
            added.push_back(Tile(t));
        dynamic_array<int32_t> indices;
        // A leftover entry shows that the output is cleared first, even when nothing is added.
        indices.push_back(99);
        UpdateNavMeshTiles(tiles, removals, added, indices);
        EXPECT_EQ(Names(tiles), c.expected);
        EXPECT_EQ(Values(indices), c.indices);
        EXPECT_TRUE(added.empty());
    }
}
