#pragma once
// The small planar and spatial helpers the navigation mesh shares: polygon tests are made in the
// x-z plane (y is up), heights come from the detail triangles.
#include <cstdint>

#include "Runtime/Math/Vector3.h"

/// Squared x-z distance from `point` to the segment a-b; `outT` the parameter in [0, 1] of the
/// nearest segment point (0, and the distance to a, when a and b coincide in x-z).
float SegmentDistanceSqr2D(const Vector3f& point, const Vector3f& a, const Vector3f& b, float& outT);
/// The same in three dimensions.
float SegmentDistanceSqr3D(const Vector3f& point, const Vector3f& a, const Vector3f& b, float& outT);
/// Barycentric test in x-z accepting u, v >= -1e-4 and u + v <= 1.0001 (u the weight of c, v of b);
/// on true `outHeight` = a.y + (c.y - a.y) u + (b.y - a.y) v.
bool PointInTriangleHeight(const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c,
    float& outHeight);
/// Clips p -> q against a convex outline in x-z; on true tmin/tmax bound the inside part and the
/// edges name where it enters and leaves (-1 when it starts or ends inside).
bool SegmentOutlineOverlapXZ(const Vector3f& p, const Vector3f& q, const Vector3f* vertices, int vertexCount,
    float& outTMin, float& outTMax, int& outEntryEdge, int& outExitEdge);
/// The convex hull of x-z points, clockwise in the (b - a) x (c - a) < 0 sense, without collinear
/// points; `outHull` has room for pointCount + 1 points (one is used while building); answers the
/// outline's point count.
/// `points` is sorted in place.
int ConvexHull2D(Vector3f* points, int pointCount, Vector3f* outHull);
