#pragma once
// Measures of the two obstacle shapes (a capsule and an oriented box) shared by carving, the
// obstacle component and the crowd: sizes, box corners, the outline a shape leaves within a
// horizontal band (an agent's height range) and how deep a disc sinks into it. A shape is its
// centre, its extents and its three local axes in world space (yAxis is the capsule's long axis).
// Footprint points are x-z points held in Vector3f with y 0. Pure functions: any thread.
#include "Runtime/Math/Vector3.h"

/// A box sliced by a band has at most 8 faces, so its outline has at most 12 points; callers size
/// their footprint point and segment arrays for this many.
constexpr int kMaxBoxFootprintPoints = 12;

struct CapsuleShapeSize
{
    float radius;
    /// Half the length of the straight part between the two sphere centres.
    float halfLength;
};

/// One outline edge moved outward, in x-z (y 0).
struct FootprintSegment
{
    Vector3f start;
    Vector3f end;
};

/// Radius = the larger of extents.x and extents.z (x on a tie); halfLength = extents.y - radius,
/// at least 0.
CapsuleShapeSize CapsuleDimensions(const Vector3f& extents);
/// World-aligned half size of a capsule with that long axis.
Vector3f CapsuleWorldExtents(const Vector3f& extents, const Vector3f& yAxis);
/// World-aligned half size of a box with those axes.
Vector3f BoxWorldExtents(const Vector3f& extents, const Vector3f& xAxis, const Vector3f& yAxis, const Vector3f& zAxis);
/// Corner i takes +extent along x, y, z where bit 0, 1, 2 of i is set and -extent elsewhere.
void BoxCorners(Vector3f outCorners[8], const Vector3f& centre, const Vector3f& extents, const Vector3f& xAxis,
    const Vector3f& yAxis, const Vector3f& zAxis);
/// The x-z points of a box within the band: corners strictly inside, then the edges' crossings of
/// maxY and of minY; answers their count (at most kMaxBoxFootprintPoints, extra points of a
/// malformed corner set are dropped).
int SliceBoxCorners(const Vector3f corners[8], float minY, float maxY, Vector3f outPoints[kMaxBoxFootprintPoints]);
/// The box's outline in the band (ConvexHull2D order), each edge moved outward by `distance`:
/// answers the outline's point count, 0 (and nothing written) below 3 points.
int BoxFootprintSegments(FootprintSegment outSegments[kMaxBoxFootprintPoints],
    Vector3f outPoints[kMaxBoxFootprintPoints], const Vector3f corners[8], float minY, float maxY, float distance);
/// Whether a disc at the point's x-z overlaps the box's outline in the band; outDepth is how far
/// it reaches in (0 when it does not).
bool BoxFootprintPenetration(float& outDepth, const Vector3f corners[8], const Vector3f& point, float radius,
    float minY, float maxY);
/// The capsule's cross-section with the band: 0 none, 1 a disc at outEnds[0], 2 a disc swept from
/// outEnds[0] to outEnds[1]; outRadius the disc's radius.
int SliceCapsule(Vector3f outEnds[2], float& outRadius, const Vector3f& centre, const Vector3f& extents,
    const Vector3f& yAxis, float minY, float maxY);
/// Whether a disc at the point's x-z overlaps the capsule's cross-section with the band; outDepth
/// how far it reaches in (0 when it does not).
bool CapsuleFootprintPenetration(float& outDepth, const Vector3f& centre, const Vector3f& extents,
    const Vector3f& yAxis, const Vector3f& point, float radius, float minY, float maxY);
