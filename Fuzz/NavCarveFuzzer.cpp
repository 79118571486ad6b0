// Obstacle carving of a fuzz-built tile: a grid of quads with fuzzed heights, holes and areas
// written by the tile writer, and up to 8 fuzzed box or capsule obstacles (any kind, any values,
// not-a-number included) through the carved-tile builder, once in carve order and once as given.
// Promise: no crash or read out of bounds; every carved result passes the store's full check
// and attaches; "AI" back where it was.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Carving/CarvedTileBuilder.h"
#include "Runtime/Navigation/Carving/ObstacleShapeGeometry.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

namespace
{
// An n x n grid of quads, `step` cells wide, each vertex at a fuzzed height; holes leave plain borders.
bool WriteFuzzGridTile(FuzzedDataProvider& input, float cellSize, dynamic_array<uint8_t>& blob)
{
    // At most 6 quads a side and 12 cells a quad give 49 vertices, 36 polygons and coordinates up
    // to 72, so the uint16_t casts below lose nothing.
    const int n = input.ConsumeIntegralInRange<int>(1, 6);
    const int step = input.ConsumeIntegralInRange<int>(1, 12);
    std::vector<uint16_t> vertices;
    for (int z = 0; z <= n; ++z)
    {
        for (int x = 0; x <= n; ++x)
        {
            vertices.push_back(uint16_t(x * step));
            vertices.push_back(input.ConsumeIntegralInRange<uint16_t>(0, 8));
            vertices.push_back(uint16_t(z * step));
        }
    }
    // Kept quads are numbered in a pass of their own because a quad also names neighbours that
    // come later in the grid; -1 marks a hole.
    std::vector<int> index(size_t(n * n), -1);
    int polygonCount = 0;
    for (int q = 0; q < n * n; ++q)
    {
        // The first quad is kept whatever is drawn, so polygonCount is at least 1.
        if (!input.ConsumeBool() || q == 0)
            index[size_t(q)] = polygonCount++;
    }
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    const auto vertexAt = [n](int x, int z) { return uint16_t(x + z * (n + 1)); };
    for (int z = 0; z < n; ++z)
    {
        for (int x = 0; x < n; ++x)
        {
            if (index[size_t(x + z * n)] < 0)
                continue;
            // Edge e runs from corner e to the next, and nx and nz list the quads across the edges
            // in that same order. With n = 2 the first quad has corners 0, 3, 4, 1.
            const uint16_t corners[4] = {vertexAt(x, z), vertexAt(x, z + 1), vertexAt(x + 1, z + 1), vertexAt(x + 1, z)};
            const int nx[4] = {x - 1, x, x + 1, x};
            const int nz[4] = {z, z + 1, z, z - 1};
            // A polygon takes 12 entries: six corner slots, the last two filled with 0xFFFF, then
            // six neighbour codes.
            for (int s = 0; s < 6; ++s)
                polygons.push_back(s < 4 ? corners[s] : 0xFFFF);
            for (int e = 0; e < 6; ++e)
            {
                uint16_t code = 0x800F;
                // The range test comes first because it keeps the index lookup inside the table.
                // With n = 2 and no holes the first quad's edges get 0x8000, 2, 1 and 0x8003; an
                // edge onto a hole keeps 0x800F, as do the two unused slots.
                if (e < 4 && (nx[e] < 0 || nz[e] < 0 || nx[e] >= n || nz[e] >= n))
                    code = uint16_t(0x8000 | e);
                else if (e < 4 && index[size_t(nx[e] + nz[e] * n)] >= 0)
                    code = uint16_t(index[size_t(nx[e] + nz[e] * n)]);
                polygons.push_back(code);
            }
            const uint8_t area = input.ConsumeIntegralInRange<uint8_t>(0, 31);
            areas.push_back(area);
            // Areas stop at 31 so that the shift stays within the 32 bits of the flags.
            flags.push_back(1u << area);
        }
    }
    // The tile input only points into the local vectors, so the blob has to be written before they
    // go out of scope.
    TileBuildInput tile;
    tile.meshVertices = vertices.data();
    tile.meshVertexCount = int32_t(vertices.size() / 3);
    tile.meshPolygons = polygons.data();
    tile.polygonFlags = flags.data();
    tile.polygonAreas = areas.data();
    tile.polygonCount = polygonCount;
    tile.slotsPerPolygon = 6;
    // The outermost vertices lie exactly on these bounds: n = 2, step = 4 and a cell size of 0.5
    // give 4.0. The highest vertex, at 8 cells, stays 1 below the top.
    tile.boundsMax[0] = float(n * step) * cellSize;
    tile.boundsMax[1] = 8.0f * cellSize + 1.0f;
    tile.boundsMax[2] = float(n * step) * cellSize;
    tile.cellSize = cellSize;
    tile.cellHeight = cellSize;
    tile.buildTree = input.ConsumeBool();
    return WriteTileBlob(tile, blob);
}

// Callers can't take low and high as limits, since one draw in sixteen ignores them.
float FuzzValue(FuzzedDataProvider& input, float low, float high)
{
    // Now and then a raw float: not-a-number, infinities and huge values reach the builder too.
    return input.ConsumeIntegralInRange<int>(0, 15) == 0 ? input.ConsumeFloatingPoint<float>()
                                                         : input.ConsumeFloatingPointInRange<float>(low, high);
}

ObstacleCarveData FuzzObstacle(FuzzedDataProvider& input, float tileSize)
{
    ObstacleCarveData o = {};
    const int kind = input.ConsumeIntegralInRange<int>(0, 4);
    // Draws 0 and 1 are used as the kind itself, 2 gives the box again, and 3 and 4 take any
    // 32-bit value, so unknown kinds reach the builder.
    o.kind = kind <= 1 ? kind : (kind == 2 ? kObstacleCarveBox : input.ConsumeIntegral<int32_t>());
    o.centre = Vector3f(FuzzValue(input, -2, tileSize + 2), FuzzValue(input, -2, 6), FuzzValue(input, -2, tileSize + 2));
    o.extents = Vector3f(FuzzValue(input, 0, 4), FuzzValue(input, 0, 4), FuzzValue(input, 0, 4));
    Quaternionf q(FuzzValue(input, -1, 1), FuzzValue(input, -1, 1), FuzzValue(input, -1, 1), FuzzValue(input, -1, 1));
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // A quaternion of almost no length, or whose length is not finite, is left as drawn, so the
    // axes need not be of unit length.
    if (length > 1e-3f && std::isfinite(length))
        q = q * (1.0f / length);
    o.axisX = RotateVectorByQuat(q, Vector3f(1, 0, 0));
    o.axisY = RotateVectorByQuat(q, Vector3f(0, 1, 0));
    o.axisZ = RotateVectorByQuat(q, Vector3f(0, 0, 1));
    // Every kind but the capsule gets box extents, so an unknown kind has bounds too. They need
    // the axes, and so come last.
    const Vector3f world = o.kind == kObstacleCarveCapsule ? CapsuleWorldExtents(o.extents, o.axisY)
                                                           : BoxWorldExtents(o.extents, o.axisX, o.axisY, o.axisZ);
    o.boundsMin = o.centre - world;
    o.boundsMax = o.centre + world;
    return o;
}

void CheckCarve(const dynamic_array<uint8_t>& tile, const std::vector<ObstacleCarveData>& obstacles, float height,
    float radius, float cellSize)
{
    uint8_t* carved = nullptr;
    uint32_t size = 0;
    const CarveStatus status = BuildCarvedTile(carved, size, tile.data(), tile.size(), obstacles.data(),
        int(obstacles.size()), height, radius, cellSize / 64.0f, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    // Comparing the two conditions catches a mismatch either way, so the null test alone decides
    // below.
    QUELT_FUZZ_CHECK((status == CarveStatus::Carved) == (carved != nullptr), "a blob without Carved, or none with it");
    if (carved == nullptr)
    {
        QUELT_FUZZ_CHECK(size == 0, "a size without a blob");
        return;
    }
    // This check comes before the reads below, which take the vertex count and positions straight
    // from the blob.
    QUELT_FUZZ_CHECK(ValidateTileBlob(carved, size, nullptr) == kNavSucceeded, "the carved tile fails the store's check");
    const TileHeader* header = reinterpret_cast<const TileHeader*>(carved);
    QUELT_FUZZ_CHECK(header->treeNodeCount == 0, "a carved tile with a tree");
    const float* positions = reinterpret_cast<const float*>(carved + sizeof(TileHeader));
    const size_t floats = 3 * size_t(header->vertexCount);
    for (size_t i = 0; i < floats; ++i)
        QUELT_FUZZ_CHECK(std::isfinite(positions[i]), "a carved vertex that is not finite");
    NavMeshTileStore store;
    NavMeshBuildSettings settings;
    settings.cellSize = cellSize;
    const int32_t surface = store.CreateSurface(1, settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    NavRef ref = 0;
    // The flag hands the blob to the store, which is why nothing here frees it.
    QUELT_FUZZ_CHECK(store.AttachTile(carved, int32_t(size), kNavTileOwnsBlob, surface, &ref) == kNavSucceeded,
        "the carved tile does not attach");
    QUELT_FUZZ_CHECK(!NavFailed(store.DetachTile(ref, surface, nullptr, nullptr)), "detach failed");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int64_t aiAtStart = GetMemoryLabelLiveBytes(kMemAI);
    {
        const float cellSize = input.ConsumeFloatingPointInRange<float>(0.05f, 1.0f);
        const float radius = input.ConsumeFloatingPointInRange<float>(0.0f, 2.0f);
        const float height = input.ConsumeFloatingPointInRange<float>(0.0f, 4.0f);
        // Counted under "AI" itself, so it has to be gone before the balance is compared; the
        // enclosing block sees to that.
        dynamic_array<uint8_t> tile(kMemAI);
        if (WriteFuzzGridTile(input, cellSize, tile))
        {
            const TileHeader* header = reinterpret_cast<const TileHeader*>(tile.data());
            // The grid is square, so one side serves both x and z. A side of 4 draws centres
            // mostly from -2 to 6, some of them off the tile.
            const float tileSize = header->boundsMax[0];
            std::vector<ObstacleCarveData> obstacles;
            const int count = input.ConsumeIntegralInRange<int>(0, 8);
            for (int i = 0; i < count; ++i)
                obstacles.push_back(FuzzObstacle(input, tileSize));
            // The order as given has to be tried first, because the sort works in place and loses
            // it.
            CheckCarve(tile, obstacles, height, radius, cellSize);
            std::sort(obstacles.begin(), obstacles.end(), CompareObstaclesForCarve);
            CheckCarve(tile, obstacles, height, radius, cellSize);
        }
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiAtStart, "\"AI\" is not back where it was");
    return 0;
}
