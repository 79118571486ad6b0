#pragma once
// Shapes the walkable area of a compact heightfield before regions are built: erosion keeps
// agent centres a radius away from walls and drops, the median filter smooths isolated area
// values away. Only the spans' areas change; area 0 stays 0.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct CompactHeightfield;

/// Clears every walkable span closer than `radius` cells (chamfer distance, 2 per straight and 3
/// per diagonal step, over 2) to an unwalkable or missing neighbour. False, with an error and the
/// areas unchanged, when memory runs out.
bool erodeWalkableArea(BuildContext* context, int32_t radius, CompactHeightfield& compact);
/// Gives each walkable span the median of its own area and its walkable neighbours' (up to eight).
/// False, with an error and the areas unchanged, when memory runs out.
bool medianFilterWalkableArea(BuildContext* context, CompactHeightfield& compact);
} // namespace NavBuild
