#pragma once
// The tile grid of a build: the sources that miss the requested box are dropped, the box is cut
// to the sources' union, the voxel configuration is made and every tile the cut box covers is
// listed, one empty result slot each. The thread that runs the build.
#include <cstdint>

namespace NavBuild
{
struct NavMeshBuildState;

/// The most tiles one build may list.
constexpr int64_t kMaxBuildTiles = 1048576;

enum class BuildGridOutcome
{
    kTiles, // tiles listed
    kNothing, // no source overlaps the box: nothing to build
    kRefused, // bounds not finite or too many tiles; the error was reported
};

/// Fills the state's configuration, tile list and result slots from its settings and sources for
/// the requested box (asset local space, centre ± extent). Non-finite bounds and grids of more than
/// kMaxBuildTiles tiles are refused with an error instead of building an unbounded grid.
BuildGridOutcome PrepareBuildGrid(NavMeshBuildState& state, const float* centre, const float* extent);
} // namespace NavBuild
