#pragma once
// Tiles for the navigation tests, all written by the tile writer from generated polygon meshes: a
// square tile of quads (optionally with holes and a slope), and a single polygon tile.
#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct NavTestGrid
{
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t agentTypeID = 0;
    int quadsPerSide = 4;
    int cellsPerTile = 8;     // the tile edge in cells
    float cellSize = 0.5f;    // the tile edge is cellsPerTile * cellSize
    float cellHeight = 0.25f;
    int slopeCellsPerQuad = 0; // y rises along x by this many cell heights per quad
    float baseHeight = 0.0f;
    bool buildTree = true;
    std::vector<int> holes; // quad indices (x + z * quadsPerSide) left out
    std::vector<std::pair<int, uint8_t>> quadAreas; // (quad index, area): flags 1 << area; others area 0
};

/// The tile blob of a grid of quads; polygon order is x fastest, holes skipped. Border edges of the
/// tile face its four neighbours, edges next to holes are plain borders.
dynamic_array<uint8_t> MakeGridTile(const NavTestGrid& grid);

/// The polygon index of quad (x, z) in a grid's tile, or -1 for a hole.
int GridPolygonIndex(const NavTestGrid& grid, int x, int z);

/// A copy of the blob in a block of its own under "AI", for a store that takes ownership.
uint8_t* CopyBlobForStore(const dynamic_array<uint8_t>& blob);
