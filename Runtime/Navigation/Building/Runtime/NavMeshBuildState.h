#pragma once
// What one runtime build of a navigation data asset holds while its tile jobs run: the settings
// copy, the voxel configuration, the prepared sources, the tile list and one result slot per
// tile. The driver fills it on the main thread (or the builder thread); the tile jobs only read
// it and each writes its own result slot and the scratch slot it took.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Navigation/Building/Runtime/BuildConfig.h"
#include "Runtime/Navigation/Data/NavMeshBuildSettings.h"
#include "Runtime/Navigation/Tiles/TileBlobWriter.h"

struct SharedMeshGeometry;

namespace NavBuild
{
/// Kinds of prepared sources: mesh-like geometry (meshes and terrain pieces) and the shapes.
enum PreparedSourceKind : uint8_t
{
    kPreparedSourceMesh = 0,
    kPreparedSourceBox = 2,
    kPreparedSourceSphere = 3,
    kPreparedSourceCapsule = 4,
    kPreparedSourceModifierBox = 5,
};

/// The area index of "Not Walkable": its triangles and volumes clear walkable surface.
constexpr int32_t kNotWalkableAreaIndex = 1;

struct PreparedSource
{
    float boundsMin[3] = {}; // in the asset's local space
    float boundsMax[3] = {};
    Matrix4x4f matrix; // source space to the asset's local space
    uint8_t area = 0;
    uint8_t kind = kPreparedSourceMesh;
    float geometryCentre[3] = {}; // mesh-like kinds: local bounds of the geometry
    float geometryExtent[3] = {};
    SharedMeshGeometry* geometry = nullptr; // mesh-like kinds: one counted reference
    float size[3] = {};
};

struct TileBuildResult
{
    dynamic_array<uint8_t> blob{kMemAI}; // empty until built
    Hash128 hash;
};


} // namespace NavBuild

/// A result's blob array and hash hold no pointer into the result itself.
template<>
struct IsByteRelocatable<NavBuild::TileBuildResult> : std::true_type
{
};

namespace NavBuild
{
struct TileCoordinate
{
    int32_t x;
    int32_t z;
};

/// The arrays a tile build fills and empties again (the sources' triangles and areas, the blob's
/// tree items), kept from tile to tile so that a tile allocates none of them once the largest has
/// been seen. A tile job takes a free slot for the length of its tile and gives it back.
struct TileBuildScratch
{
    dynamic_array<float> vertices{kMemAI};
    dynamic_array<int32_t> triangles{kMemAI};
    dynamic_array<uint8_t> areas{kMemAI};
    dynamic_array<TileTreeBuildItem> treeItems{kMemAI};
    std::atomic<uint8_t> taken{0};
};

/// More tile jobs at once than slots build with arrays of their own.
constexpr int32_t kTileBuildScratchSlots = 16;

struct NavMeshBuildState
{
    NavMeshBuildSettings settings;
    BuildConfig config;
    dynamic_array<PreparedSource> sources{kMemAI};
    dynamic_array<TileCoordinate> tiles{kMemAI};
    dynamic_array<TileBuildResult> results{kMemAI};
    /// The asset's placement when the sources were prepared.
    Vector3f assetPosition;
    Quaternionf assetRotation = Quaternionf(0, 0, 0, 1);
    /// The tile jobs of the build.
    JobFence tileFence;
    /// Each listed tile's candidate sources for its hash, in source order: the sources of
    /// tileSources[tileSourceStarts[k]] up to tileSourceStarts[k + 1] for tile k. Only while the
    /// hashes are computed.
    dynamic_array<uint32_t> tileSourceStarts{kMemAI};
    dynamic_array<uint32_t> tileSources{kMemAI};
    /// Indices of the asset's stored tiles the build replaces or drops.
    dynamic_array<int32_t> removals{kMemAI};
    /// Set to stop tile jobs that have not started; read once by each.
    std::atomic<uint8_t> cancel{0};
    /// Tile results written so far: counted by the tile jobs, so that progress is read without
    /// touching a result another thread is writing.
    std::atomic<uint32_t> builtTiles{0};
    /// Set by the first tile left empty because its detail mesh overflowed the tile's detail
    /// records, which reports it: the message comes once per build.
    std::atomic<uint8_t> detailOverflowReported{0};
    TileBuildScratch tileScratch[kTileBuildScratchSlots];
};

/// Sets a prepared source's bounds in the asset's local space from its matrix: the geometry's
/// box under the matrix (mesh-like kinds) or the shape's box of half its size along the matrix
/// axes. False, bounds untouched, for an unknown kind.
bool ComputePreparedSourceBounds(PreparedSource& source);
/// Appends `from`'s prepared sources to `to`, each holding a geometry reference of its own.
void CopyPreparedSources(const NavMeshBuildState& from, NavMeshBuildState& to);
/// Drops the geometry reference of every prepared source (the last one frees the geometry) and
/// empties the source list. Any thread, once no tile job reads the sources.
void ReleaseSources(NavMeshBuildState& state);
} // namespace NavBuild
