#pragma once
// The voxel build of one tile of a runtime build: every prepared source touching the tile
// becomes triangles, the voxel steps turn them into the polygon and detail meshes, and the tile
// writer turns those into the tile's blob. A job body: calls for different tiles run at once on
// job workers and each writes only its own result slot.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace NavBuild
{
struct NavMeshBuildState;
struct PolyMesh;
struct PolyMeshDetail;

/// What one tile's chain made, step by step (0 for steps it did not reach).
struct TileBuildStats
{
    int32_t spans = 0; // heightfield spans after the filters
    int32_t compactSpans = 0;
    int32_t regions = 0;
    int32_t contours = 0;
    int32_t polygons = 0;
    int32_t detailVertices = 0;
    int32_t detailTriangles = 0;
};

/// Builds tile `tileIndex` of the state's tile list into its result slot: a full tile blob, or
/// the empty 72-byte tile when the tile has no walkable surface or a step fails. A cancelled
/// build leaves the slot untouched.
void BuildNavMeshTile(NavMeshBuildState* state, uint32_t tileIndex);
/// BuildNavMeshTile, also counting what each step made into `stats` (for tools; may be null).
void BuildNavMeshTileCounted(NavMeshBuildState* state, uint32_t tileIndex, TileBuildStats* stats);

/// Whether the detail vertices beyond each polygon's corners fit the tile's detail records, which
/// count them from a 16-bit base.
bool DetailVerticesFitTile(const PolyMesh& mesh, const PolyMeshDetail& detail);
/// Reports that tile (tileX, tileZ) is left empty for too many detail vertices, the first time in
/// the state's build only. Any thread.
void ReportDetailOverflowOnce(NavMeshBuildState& state, int32_t tileX, int32_t tileZ);

/// The empty tile: a 72-byte header naming only the tile and the agent type.
void WriteEmptyTileBlob(int32_t tileX, int32_t tileZ, int32_t agentTypeID, dynamic_array<uint8_t>& out);
} // namespace NavBuild
