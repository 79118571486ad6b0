#pragma once
// What lies of a convex polygon inside a convex region given as outward-facing planes (a point is
// inside when its distance is <= 0 for every plane). The tagged form, which the carving pass uses,
// also says for every result vertex which edge ends at it (an edge of the input polygon, or a
// plane) and snaps distances within the tolerance to 0, so that a vertex next to a plane is kept
// as it is and a plane that only grazes the polygon cuts nothing; the footprint subtraction relies
// on both. The plain form cuts strictly and keeps no tags.
//
// The distances and tags are fixed arrays (32 vertices and 40 tags tagged, 34 vertices plain;
// plane numbers below 128 fit a tag): an input that would pass them is refused (false), never
// clipped past the arrays. Any thread; the caller owns every list.
#include <cstdint>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

struct ClipPlane
{
    float nx, ny, nz, d;

    /// nx p.x + ny p.y + nz p.z + d: positive outside.
    float Distance(const Vector3f& p) const { return nx * p.x + ny * p.y + nz * p.z + d; }
};

constexpr int kClipTaggedMaxVertices = 32;
constexpr int kClipTaggedMaxTags = 40;
constexpr int kClipTaggedMaxPlanes = 127;
constexpr int kClipPlainMaxVertices = 34;

/// The tag of an edge lying on plane j: 0x80 | j, negative as a signed byte. Tags 0 to 127 name the
/// input edge by the index of its end vertex.
inline int8_t PlaneEdgeTag(int plane) { return int8_t(uint8_t(0x80 | plane)); }

/// Replaces `points` by its part inside the planes and writes one tag per result vertex into `tags`
/// (room for kClipTaggedMaxTags); `scratch` takes each step's output. Empty when wholly outside
/// one plane (later planes are not evaluated); unchanged when no plane cuts. False, with `points`
/// in an unspecified state, when the polygon or the plane list passes the fixed capacities.
bool ClipTagged(dynamic_array<Vector3f>& points, const ClipPlane* planes, int planeCount,
    dynamic_array<Vector3f>& scratch, int8_t* tags, float tolerance);
/// The same without tags and without snapping; false past kClipPlainMaxVertices.
bool ClipPlain(dynamic_array<Vector3f>& points, const ClipPlane* planes, int planeCount,
    dynamic_array<Vector3f>& scratch);
