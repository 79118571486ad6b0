#pragma once
// A runtime build over shapes placed by hand, with the driver's configuration and tile grid, for
// the tests and benchmarks that need tiles from the real build chain.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildSource.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

namespace NavBuild
{
// An axis-aligned box source of size (sx, sy, sz) centred at (x, y, z), as a scene or script
// describes it.
inline NavMeshBuildSource BoxBuildSourceAt(float x, float y, float z, float sx, float sy, float sz)
{
    NavMeshBuildSource source;
    source.shape = kBuildSourceBox;
    source.size[0] = sx;
    source.size[1] = sy;
    source.size[2] = sz;
    source.transform.m_Data[12] = x;
    source.transform.m_Data[13] = y;
    source.transform.m_Data[14] = z;
    return source;
}

// The same box prepared, in world space.
inline PreparedSource BoxSourceAt(float x, float y, float z, float sx, float sy, float sz)
{
    const NavMeshBuildSource record = BoxBuildSourceAt(x, y, z, sx, sy, sz);
    PreparedSource source;
    source.kind = kPreparedSourceBox;
    std::memcpy(source.size, record.size, sizeof(source.size));
    source.matrix = record.transform;
    return source;
}

struct ShapeScene
{
    NavMeshBuildState state;

    // A shape at `centre`, turned by `rollDegrees` about z, with x mirrored when asked; false, and
    // nothing added, for a kind without bounds.
    bool Add(uint8_t kind, const float (&centre)[3], const float (&size)[3], uint8_t area = 0, float rollDegrees = 0.0f,
        bool mirrorX = false)
    {
        PreparedSource source;
        source.kind = kind;
        source.area = area;
        std::memcpy(source.size, size, sizeof(source.size));
        const float radians = rollDegrees * (3.14159265f / 180.0f);
        const float c = std::cos(radians), s = std::sin(radians);
        const float sign = mirrorX ? -1.0f : 1.0f;
        const float m[16] = {c * sign, s * sign, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, centre[0], centre[1], centre[2], 1};
        std::memcpy(source.matrix.m_Data, m, sizeof(m));
        if (!ComputePreparedSourceBounds(source))
            return false;
        state.sources.push_back(source);
        return true;
    }

    // A mesh source over `geometry` (one more reference, dropped with the scene) at `centre`.
    bool AddMesh(SharedMeshGeometry* geometry, const float (&centre)[3], const float (&extent)[3], bool mirrorX = false)
    {
        PreparedSource source;
        source.kind = kPreparedSourceMesh;
        const float sign = mirrorX ? -1.0f : 1.0f;
        const float m[16] = {sign, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, centre[0], centre[1], centre[2], 1};
        std::memcpy(source.matrix.m_Data, m, sizeof(m));
        std::memcpy(source.geometryExtent, extent, sizeof(source.geometryExtent));
        if (!ComputePreparedSourceBounds(source))
            return false;
        geometry->AddRef();
        source.geometry = geometry;
        state.sources.push_back(source);
        return true;
    }

    ~ShapeScene() { ReleaseSources(state); }

    // The union of the sources' boxes, configured, and every tile it covers.
    void Configure()
    {
        float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
        for (const PreparedSource& source : state.sources)
            for (int axis = 0; axis < 3; ++axis)
            {
                low[axis] = std::min(low[axis], source.boundsMin[axis]);
                high[axis] = std::max(high[axis], source.boundsMax[axis]);
            }
        ComputeBuildConfig(state.settings, low, high, state.config);
        const float tileWorld = float(state.config.tileSize) * state.config.cellSize;
        for (int32_t z = int32_t(std::floor(low[2] / tileWorld)); z <= int32_t(std::floor(high[2] / tileWorld)); ++z)
            for (int32_t x = int32_t(std::floor(low[0] / tileWorld)); x <= int32_t(std::floor(high[0] / tileWorld)); ++x)
                state.tiles.push_back(TileCoordinate{x, z});
        state.results.resize_initialized(state.tiles.size());
    }

    const dynamic_array<uint8_t>& Build(uint32_t tile = 0)
    {
        BuildNavMeshTile(&state, tile);
        return state.results[tile].blob;
    }
};
} // namespace NavBuild
