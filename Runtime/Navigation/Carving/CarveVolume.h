#pragma once
// The convex volume an obstacle carves: a prism whose cross-section is the obstacle's outline seen
// from above grown by the agent radius, capped below and above along the obstacle's upright
// direction, the bottom cap lowered by the agent height (an agent fits under nothing lower). A
// tilted obstacle also gets horizontal caps at its bounding box. The footprint step intersects the
// tile's detail surface with it. Outlines are (x, z) points held as Vector3f with y 0, clockwise in
// the carving mesh's sense, so an edge (dx, dz) faces outwards along (-dz, dx). Any thread.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Carving/ConvexClipper.h"

/// The measures of an obstacle the volume needs, in the surface's local frame (not tile-centred).
struct CarveShape
{
    Vector3f extents;        // half sizes along the obstacle's own axes
    Vector3f axisX, axisY, axisZ;
    Vector3f shapeBoundsMin, shapeBoundsMax;
};

/// Fills `planes` (cleared first) with the side planes in outline order, the bottom and top caps
/// and, for a tilted obstacle, the horizontal bottom and top; false and no planes when the grown
/// outline has fewer than 3 points. `points` are the shape's points, tile-centred.
bool BuildCarveVolume(dynamic_array<ClipPlane>& planes, const CarveShape& shape, const Vector3f& centre,
    const Vector3f* points, int pointCount, float radius, float height);
/// Removes points within `tolerance` of the segment joining their neighbours; never below 3 points.
void SimplifyOutline(dynamic_array<Vector3f>& outline, float tolerance);
/// The clockwise outline grown by `radius` into `out`: mitred corners, two bevel points where the
/// turn is sharper than about 90.1 degrees.
void OffsetOutline(const dynamic_array<Vector3f>& outline, float radius, dynamic_array<Vector3f>& out);
