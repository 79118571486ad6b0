#pragma once
// Clipping of small convex polygons by a plane, the building block of the light screen bounds and
// the shadow volume points. Pure function on the caller's buffers, no allocation: any thread.
#include <cstdint>

struct Plane;
struct Vector3f;

/// Keeps the portion of the polygon (count vertices) on the side n . p + d >= 0 of the plane and writes it
/// to outVertices, starting from the second input vertex. Every point where an edge crosses the plane is
/// also appended at crossingPoints[crossingCount++], so crossings collect over several calls until the
/// caller resets crossingCount. A count of 2 or less gives outCount 0. outVertices must hold count + 1
/// vertices for a convex polygon (2 * count for any polygon) and crossingPoints count more points.
/// Returns whether any vertex was written.
bool ClipPolygonByPlane(uint8_t count, const Vector3f* vertices, const Plane& plane, uint8_t& outCount, Vector3f* outVertices,
                        int& crossingCount, Vector3f* crossingPoints);
