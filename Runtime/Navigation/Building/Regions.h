#pragma once
// Region partitioning of a compact heightfield: every walkable span gets a region id such that a
// region is a simple, non-overlapping patch of one area value, which the contour step traces.
// Ids: 0 none, 1..kMaxRegionId ordinary regions, kRegionBorderFlag | 1..4 the border strips
// (low x, high x, low z, high z). Sizes and areas are in cells.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
class IntArray;
struct CompactHeightfield;

/// The largest ordinary region id; a partition that needs more fails instead of colliding with
/// the border flag.
constexpr uint16_t kMaxRegionId = 0x7FFE;

/// The chamfer distance of every span to the nearest boundary, smoothed, into `dist` (replacing
/// any earlier one), and its largest value into distanceMax.
bool rcBuildDistanceField(BuildContext* context, CompactHeightfield& compact);
/// Watershed partition from the distance field (rcBuildDistanceField must have run).
bool rcBuildRegions(BuildContext* context, CompactHeightfield& compact, int32_t borderSize, int32_t minRegionArea,
    int32_t mergeRegionArea);
/// Row-by-row sweep partition; needs no distance field.
bool rcBuildRegionsMonotone(BuildContext* context, CompactHeightfield& compact, int32_t borderSize, int32_t minRegionArea,
    int32_t mergeRegionArea);
/// rcBuildRegionsMonotone with merge area 0: only regions touching no unwalkable space merge.
bool BuildMonotoneRegionsNoMerge(BuildContext* context, CompactHeightfield& compact, int32_t borderSize, int32_t minRegionArea);

/// Gives the walkable spans of the strips within borderSize of the grid's sides the border ids
/// and returns the next free id (5, or 1 without a border, which leaves borderWidth alone).
uint16_t PaintBorderRegions(CompactHeightfield& compact, int32_t borderSize, uint16_t* regions);
/// Drops islands below minRegionArea that touch no border strip, merges regions into their
/// smallest compatible neighbour (those larger than mergeRegionArea only when they touch no
/// unwalkable space) and renumbers the rest 1..maxRegionId. `regions` holds one id per span;
/// the final ids of regions with two spans in one column go to `overlaps`. False, with an error
/// and `regions` unchanged, when memory runs out.
bool mergeAndFilterRegions(BuildContext* context, int32_t minRegionArea, int32_t mergeRegionArea, uint16_t& maxRegionId,
    CompactHeightfield& compact, uint16_t* regions, IntArray& overlaps);
} // namespace NavBuild
