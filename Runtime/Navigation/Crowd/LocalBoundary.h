#pragma once
// The wall segments nearest a crowd agent, gathered from the polygons around it and kept sorted by
// distance, so obstacle avoidance can steer clear of walls without querying the mesh every frame.
// One per agent; written only by the job that runs the agent.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Navigation/Tiles/NavStatus.h"

class NavQuery;
struct NavAreaFilter;

constexpr int kLocalBoundaryMaxSegments = 8;

struct LocalBoundarySegment
{
    Vector3f start;
    Vector3f end;
    /// Squared x-z distance from the centre.
    float distanceSqr;
};

struct LocalBoundary
{
    /// All FLT_MAX while empty.
    Vector3f centre;
    NavRef polygon;
    float range;
    LocalBoundarySegment segments[kLocalBoundaryMaxSegments];
    int segmentCount;
};

void ResetLocalBoundary(LocalBoundary& boundary);
/// The walls within range of the centre among the polygons around `polygon` (polygon 0: empty).
void UpdateLocalBoundary(LocalBoundary& boundary, NavRef polygon, const Vector3f& centre, NavQuery& query,
    const NavAreaFilter& filter, float range);
/// Keeps the eight nearest: a segment not nearer than a full boundary's farthest is dropped.
void InsertLocalBoundarySegment(LocalBoundary& boundary, const Vector3f& start, const Vector3f& end, float distanceSqr);
/// Squared distance in x and z from the point to the segment.
float SegmentDistanceSqrXZ(const Vector3f& point, const Vector3f& start, const Vector3f& end);
