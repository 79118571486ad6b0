#pragma once
// Turns one built tile (a quantised polygon mesh and an optional detail mesh) into a tile blob:
// floats from cells, the mesh's neighbour codes as edge links, the detail mesh packed without the
// vertices that repeat polygon vertices (or triangle fans when there is none), and the quantised
// bounding-volume tree. Main thread or the builder's worker; it touches nothing shared.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct TileBuildInput
{
    const uint16_t* meshVertices = nullptr; // x, z in cells, y in cell heights, from the minimum corner
    int32_t meshVertexCount = 0;
    const uint16_t* meshPolygons = nullptr; // per polygon: slots vertex indices (0xFFFF unused), slots codes
    const uint32_t* polygonFlags = nullptr;
    const uint8_t* polygonAreas = nullptr;
    int32_t polygonCount = 0;
    int32_t slotsPerPolygon = 0;
    const uint32_t* detailRanges = nullptr; // per polygon: first vertex, vertex count, first triangle, count
    const float* detailVertices = nullptr;
    int32_t detailVertexCount = 0;
    const uint8_t* detailTriangles = nullptr; // 8 bytes per triangle, already in the tile's layout
    int32_t detailTriangleCount = 0;
    int32_t agentTypeID = 0;
    int32_t tileX = 0;
    int32_t tileY = 0;
    float boundsMin[3] = {};
    float boundsMax[3] = {};
    float agentHeight = 0.0f;
    float agentRadius = 0.0f;
    float agentClimb = 0.0f;
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    bool buildTree = false;
};

/// One polygon's quantised box while the bounding-volume tree is subdivided.
struct TileTreeBuildItem
{
    uint16_t quantMin[3];
    uint16_t quantMax[3];
    int32_t polygon;
};

/// Writes the blob of one tile into `out` and answers true; false with `out` untouched when the
/// input cannot form a tile (more than 6 slots, 0 or 65535+ vertices, no polygons, or more extra
/// detail vertices or triangles per polygon than the tile's 16-bit fields hold). It logs nothing:
/// the build driver stores the empty tile and reports. `treeScratch`, when given, holds the tree's
/// items and keeps its room for the next tile (a builder writing many tiles allocates it once);
/// null: a temporary array.
bool WriteTileBlob(const TileBuildInput& input, dynamic_array<uint8_t>& out,
    dynamic_array<TileTreeBuildItem>* treeScratch = nullptr);
