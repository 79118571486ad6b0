// A tiny scene from arbitrary bytes: up to 64 triangles with areas as one mesh source (a corner may
// hold NaN or an infinity), and the cell size, agent radius, climb and tile size, bounded to small
// grids; the first tile goes through the whole voxel build, and its blob into the tile store.
// Promise: no crash or read outside a block, every result either the empty tile or a blob the
// store's checks accept, and "AI" back where it was.
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Navigation/Building/BuildAllocator.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Building/Runtime/NavMeshBuildState.h"
#include "Runtime/Navigation/Building/Runtime/TileVoxelBuild.h"
#include "Runtime/Navigation/Building/Runtime/TriangleMeshGeometry.h"
#include "Runtime/Navigation/Tiles/NavMeshTileFormat.h"
#include "Runtime/Navigation/Tiles/NavMeshTileStore.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    NavBuild::InstallEngineBuildAllocator();
    const int64_t aiAtStart = GetMemoryLabelLiveBytes(kMemAI);
    {
        NavBuild::NavMeshBuildState state;
        state.settings.cellSize = input.ConsumeFloatingPointInRange<float>(0.1f, 1.0f);
        state.settings.agentRadius = input.ConsumeFloatingPointInRange<float>(0.0f, 1.0f);
        state.settings.agentClimb = input.ConsumeFloatingPointInRange<float>(0.0f, 1.5f);
        state.settings.agentHeight = input.ConsumeFloatingPointInRange<float>(0.1f, 3.0f);
        state.settings.agentSlope = input.ConsumeFloatingPointInRange<float>(0.0f, 90.0f);
        state.settings.tileSize = input.ConsumeIntegralInRange<int32_t>(8, 48);
        const uint8_t area = input.ConsumeIntegral<uint8_t>();
        const int32_t triangles = input.ConsumeIntegralInRange<int32_t>(1, 64);
        std::vector<float> positions;
        std::vector<uint16_t> indices;
        const float notFinite[3] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity()};
        for (int32_t t = 0; t < triangles; ++t)
        {
            // One byte a triangle: its top sixteen values put NaN or an infinity in one coordinate
            // of one corner, so any corner and axis is tried.
            const uint8_t special = input.ConsumeIntegral<uint8_t>();
            for (int32_t k = 0; k < 9; ++k)
                positions.push_back(input.ConsumeFloatingPointInRange<float>(-8.0f, 8.0f));
            if (special >= 240)
                positions[positions.size() - 9 + size_t((special - 240) % 9)] = notFinite[(special - 240) / 9 % 3];
            for (int32_t corner = 0; corner < 3; ++corner)
                indices.push_back(uint16_t(t * 3 + corner));
        }
        SharedMeshGeometry* geometry = NavBuild::CreateTriangleMeshGeometry(positions.data(), uint32_t(triangles * 3),
            indices.data(), uint32_t(indices.size()));
        QUELT_FUZZ_CHECK(geometry != nullptr, "a triangle list made no geometry");

        NavBuild::PreparedSource source;
        source.kind = NavBuild::kPreparedSourceMesh;
        source.area = area;
        source.matrix.SetIdentity();
        source.geometryExtent[0] = source.geometryExtent[1] = source.geometryExtent[2] = 8.0f;
        source.geometry = geometry;
        NavBuild::ComputePreparedSourceBounds(source);
        state.sources.push_back(source);
        NavBuild::ComputeBuildConfig(state.settings, source.boundsMin, source.boundsMax, state.config);
        const float tileWorld = float(state.config.tileSize) * state.config.cellSize;
        state.tiles.push_back(NavBuild::TileCoordinate{int32_t(std::floor(source.boundsMin[0] / tileWorld)),
            int32_t(std::floor(source.boundsMin[2] / tileWorld))});
        state.results.resize_initialized(1);
        NavBuild::BuildNavMeshTile(&state, 0);

        const dynamic_array<uint8_t>& blob = state.results[0].blob;
        QUELT_FUZZ_CHECK(blob.size() >= sizeof(TileHeader), "a build left no blob");
        TileHeader header;
        std::memcpy(&header, blob.data(), sizeof(header));
        QUELT_FUZZ_CHECK(header.magic == kNavTileMagic && header.version == kNavTileVersion, "a blob without the tile's magic");
        if (blob.size() > sizeof(TileHeader))
        {
            TileArrays arrays = {};
            QUELT_FUZZ_CHECK(ValidateTileBlob(blob.data(), blob.size(), &arrays) == kNavSucceeded, "a built blob failed the checks");
            NavMeshTileStore store;
            const int32_t surface = store.CreateSurface(1, state.settings, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
            NavRef tileRef = 0;
            QUELT_FUZZ_CHECK(!NavFailed(store.AttachTile(const_cast<uint8_t*>(blob.data()), int32_t(blob.size()), 0, surface, &tileRef)),
                "the store refused a built blob");
            QUELT_FUZZ_CHECK(!NavFailed(store.DetachTile(tileRef, surface, nullptr, nullptr)), "detach failed");
        }
        else
        {
            QUELT_FUZZ_CHECK(header.polygonCount == 0, "an empty tile with polygons");
        }
        NavBuild::ReleaseSources(state);
    }
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemAI) == aiAtStart, "\"AI\" is not back where it was");
    return 0;
}
