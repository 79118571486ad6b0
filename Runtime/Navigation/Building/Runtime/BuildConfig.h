#pragma once
// The voxel configuration of a runtime build, derived from the build settings and the box being
// built, and its clip to one tile.
#include <cstdint>

struct NavMeshBuildSettings;

namespace NavBuild
{
/// The voxel configuration of a build; lengths in cells unless said otherwise.
struct BuildConfig
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileSize = 0;
    int32_t borderSize = 0;
    float cellSize = 0.0f; // world units
    float cellHeight = 0.0f;
    float boundsMin[3] = {};
    float boundsMax[3] = {};
    float walkableSlopeAngle = 0.0f; // degrees
    int32_t walkableHeight = 0; // voxels
    int32_t walkableClimb = 0; // voxels
    int32_t walkableRadius = 0;
    int32_t maxEdgeLength = 0;
    float maxSimplificationError = 0.0f;
    int32_t minRegionArea = 0;
    int32_t mergeRegionArea = 0;
    int32_t maxVertsPerPoly = 0;
    float detailSampleDist = 0.0f; // world units
    float detailSampleMaxError = 0.0f;
};

/// The configuration of settings already checked by ValidateNavMeshBuildSettings over the box
/// [boundsMin, boundsMax] (local space): cell size at least 0.01, cell height raised so that the
/// agent and every column fit the voxel fields, agent sizes in cells, a border of the radius + 3.
void ComputeBuildConfig(const NavMeshBuildSettings& settings, const float* boundsMin, const float* boundsMax, BuildConfig& config);
/// The configuration of one tile: the build's clipped to tile (tx, tz) with its border around
/// it; false when the tile lies outside the build's voxel bounds.
bool ClipBuildConfigToTile(const BuildConfig& build, int32_t tx, int32_t tz, BuildConfig& tile);
} // namespace NavBuild
