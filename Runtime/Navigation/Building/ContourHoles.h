#pragma once
// Joining a region's holes into its outline (Contours.cpp's last stage), kept apart because it is
// geometry of its own: corner cones, segment crossings and the diagonal search.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct Contour;

/// Whether segment D0-D1 crosses an edge of the contour other than those at vertex `skip` and
/// those sharing an end point with the segment.
bool SegmentCrossesContour(const int32_t* d0, const int32_t* d1, int32_t skip, int32_t vertexCount, const int32_t* vertices);

/// A hole of a region with its leftmost vertex (smallest x, then z), found by mergeRegionHoles.
struct ContourHole
{
    Contour* contour;
    int32_t minX;
    int32_t minZ;
    int32_t leftmost;
};

/// Joins each hole (sorted by its leftmost vertex; equal ones keep their order) into the outline
/// through the shortest diagonal that crosses nothing; a joined hole keeps no vertices. Problems
/// are warnings and leave the hole a contour of its own.
void mergeRegionHoles(BuildContext* context, Contour& outline, ContourHole* holes, int32_t holeCount);
} // namespace NavBuild
