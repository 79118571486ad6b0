#pragma once
// The runtime build of a navigation data asset: tiles whose inputs hash as before are kept, the
// others rebuilt as job-system jobs and applied to the asset and to every live copy of it.
//
//     NavMeshBuildState* state = CreateBuildState();
//     PrepareSources(*state, sources, count, position, rotation, bounds);   // main thread
//     BuildNavMeshData(asset.GetTiles(), *state, settings, centre, extent);   // schedules the tile jobs
//     ... IsBuildDone(state), GetBuildProgress(state) ...
//     ApplyBuildResults(asset, *state, bounds, target);    // main thread
//     FreeBuildState(state);
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

struct NavMeshBuildSettings;
struct Quaternionf;
struct Vector3f;

class NavMeshData;
struct AABB;
struct NavMeshTileData;

namespace NavBuild
{
struct NavMeshBuildSource;
struct NavMeshBuildState;

/// Where applied results go besides the asset: the live navigation mesh the asset is loaded into
/// (the navigation manager), under each handle it is loaded with. Main thread.
class BuildApplyTarget
{
public:
    virtual ~BuildApplyTarget() = default;
    /// The handles under which `data` is loaded (none: not loaded).
    virtual void GetDataHandles(const NavMeshData& data, dynamic_array<int32_t>& outHandles) = 0;
    /// Removes the asset's stored tiles `removals` (indices before the update) from handle's copy.
    virtual void RemoveDataTiles(int32_t handle, const dynamic_array<int32_t>& removals) = 0;
    /// Adds the asset's tiles `added` (indices after the update) to handle's copy.
    virtual void AddDataTiles(int32_t handle, const dynamic_array<int32_t>& added) = 0;
};

/// A fresh state under "AI": default settings, no sources, tiles or results, not cancelled.
NavMeshBuildState* CreateBuildState();
/// Waits for the tile jobs, releases the sources and frees the state; null is ignored.
void FreeBuildState(NavMeshBuildState* state);

/// Main thread: keeps what the build needs of each source, in world space, with the asset's
/// placement. A mesh source takes a reference to its mesh's geometry (a missing or unreadable mesh
/// is reported and skipped); a terrain source becomes the terrain's surface pieces within
/// `localBounds` (none without a terrain module); a shape keeps its matrix and size.
void PrepareSources(NavMeshBuildState& state, const NavMeshBuildSource* sources, size_t count, const Vector3f& assetPosition,
    const Quaternionf& assetRotation, const AABB& localBounds);

/// Steps 1 to 9 of a build on the calling thread: sources into the asset's local space, the tile
/// grid (refused for non-finite or huge bounds), the tile hashes as a job, the removal list and the
/// tiles to build against `storedTiles`, then the tile jobs (not waited for). False when the bounds
/// were refused (nothing scheduled, nothing to apply).
bool BuildNavMeshData(const dynamic_array<NavMeshTileData>& storedTiles, NavMeshBuildState& state, const NavMeshBuildSettings& settings,
    const float* centre, const float* extent);
/// Step 10, main thread: waits for the tile jobs, then removes the removal list's tiles and adds
/// the built ones to the asset and to every copy `target` (may be null) names, and stores the
/// bounds and settings in the asset. A cancelled build changes nothing.
void ApplyBuildResults(NavMeshData& asset, NavMeshBuildState& state, const AABB& localBounds, BuildApplyTarget* target);

/// Stops tile jobs that have not started and waits for those running; null is ignored.
void CancelBuild(NavMeshBuildState* state);
/// Whether the tile jobs are done (true for null).
bool IsBuildDone(const NavMeshBuildState* state);
/// The share of tile results written so far, 0..1 (0 for null or no tiles).
float GetBuildProgress(const NavMeshBuildState* state);
} // namespace NavBuild
