/*
 * Generates a small grid mesh in cell units and runs it through WriteTileBlob, so tests get tile
 * blobs in the real format. MakeGridTile emits the shared corner vertices, then one polygon per
 * quad that is not a hole, and takes neighbour numbers from GridPolygonIndex. Both skip holes in
 * the same x-fastest order, and the edge links are right only while they agree.
 */
#include "Runtime/Navigation/Tiles/Tests/NavTestTiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

namespace
{
bool IsHole(const NavTestGrid& grid, int x, int z)
{
    const int quad = x + z * grid.quadsPerSide;
    return std::find(grid.holes.begin(), grid.holes.end(), quad) != grid.holes.end();
}
} // namespace

int GridPolygonIndex(const NavTestGrid& grid, int x, int z)
{
    // The range test has to come before the hole lookup: in a grid 4 wide, (4, 0) would number as
    // quad 4, which is really (0, 1).
    if (x < 0 || z < 0 || x >= grid.quadsPerSide || z >= grid.quadsPerSide || IsHole(grid, x, z))
        return -1;
    int index = 0;
    // The index is the number of kept quads before this one. With 4 quads per side and quad 1 a
    // hole, (2, 0) has one kept quad before it and gets index 1.
    for (int q = 0; q < x + z * grid.quadsPerSide; ++q)
    {
        if (!IsHole(grid, q % grid.quadsPerSide, q / grid.quadsPerSide))
            ++index;
    }
    return index;
}

dynamic_array<uint8_t> MakeGridTile(const NavTestGrid& grid)
{
    const int n = grid.quadsPerSide;
    // Integer division: the last vertex row lands on the tile edge only when cellsPerTile is a
    // multiple of quadsPerSide, as with 8 / 4 = 2 and 4 * 2 = 8.
    const int step = grid.cellsPerTile / n;
    std::vector<uint16_t> vertices;
    for (int z = 0; z <= n; ++z)
    {
        for (int x = 0; x <= n; ++x)
        {
            vertices.push_back(uint16_t(x * step));
            vertices.push_back(uint16_t(x * grid.slopeCellsPerQuad));
            vertices.push_back(uint16_t(z * step));
        }
    }
    auto vertexAt = [n](int x, int z) { return uint16_t(x + z * (n + 1)); };
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    for (int z = 0; z < n; ++z)
    {
        for (int x = 0; x < n; ++x)
        {
            if (IsHole(grid, x, z))
                continue;
            // Edges: 0 along -x, 1 along +z, 2 along +x, 3 along -z.
            const uint16_t corners[4] = {vertexAt(x, z), vertexAt(x, z + 1), vertexAt(x + 1, z + 1), vertexAt(x + 1, z)};
            const int nx[4] = {x - 1, x, x + 1, x};
            const int nz[4] = {z, z + 1, z, z - 1};
            const uint16_t tileSideCode[4] = {0x8000, 0x8001, 0x8002, 0x8003};
            uint16_t codes[4];
            for (int e = 0; e < 4; ++e)
            {
                // The two cases in which GridPolygonIndex returns -1 are taken out first, so the
                // cast in the last branch sees real indices only.
                if (nx[e] < 0 || nz[e] < 0 || nx[e] >= n || nz[e] >= n)
                    codes[e] = tileSideCode[e];
                else if (IsHole(grid, nx[e], nz[e]))
                    codes[e] = 0x800F;
                else
                    codes[e] = uint16_t(GridPolygonIndex(grid, nx[e], nz[e]));
            }
            for (int s = 0; s < 6; ++s)
                polygons.push_back(s < 4 ? corners[s] : 0xFFFF);
            for (int s = 0; s < 6; ++s)
                polygons.push_back(s < 4 ? codes[s] : 0x800F);
            uint8_t area = 0;
            for (const auto& entry : grid.quadAreas)
            {
                if (entry.first == x + z * n)
                    area = entry.second;
            }
            flags.push_back(1u << (area & 31u));
            areas.push_back(area);
        }
    }
    const float edge = float(grid.cellsPerTile) * grid.cellSize;
    TileBuildInput input;
    input.meshVertices = vertices.data();
    input.meshVertexCount = int32_t(vertices.size() / 3);
    input.meshPolygons = polygons.data();
    input.polygonFlags = flags.data();
    input.polygonAreas = areas.data();
    input.polygonCount = int32_t(flags.size());
    input.slotsPerPolygon = 6;
    input.agentTypeID = grid.agentTypeID;
    input.tileX = grid.tileX;
    input.tileY = grid.tileY;
    input.boundsMin[0] = float(grid.tileX) * edge;
    input.boundsMin[1] = grid.baseHeight;
    input.boundsMin[2] = float(grid.tileY) * edge;
    input.boundsMax[0] = input.boundsMin[0] + edge;
    // The highest vertex plus one unit of headroom, which keeps the box from being flat when the
    // slope is 0.
    input.boundsMax[1] = grid.baseHeight + float(n * grid.slopeCellsPerQuad) * grid.cellHeight + 1.0f;
    input.boundsMax[2] = input.boundsMin[2] + edge;
    input.cellSize = grid.cellSize;
    input.cellHeight = grid.cellHeight;
    input.buildTree = grid.buildTree;
    // The writer leaves its output alone when it refuses, so a grid made of holes only gives an
    // empty blob.
    dynamic_array<uint8_t> blob(kMemAI);
    WriteTileBlob(input, blob);
    return blob;
}

uint8_t* CopyBlobForStore(const dynamic_array<uint8_t>& blob)
{
    auto* copy = static_cast<uint8_t*>(AllocateMemory(blob.size(), 16, kMemAI));
    std::memcpy(copy, blob.data(), blob.size());
    return copy;
}
