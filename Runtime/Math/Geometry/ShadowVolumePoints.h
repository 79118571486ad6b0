#pragma once
// The points that bound a shadow caster volume: the portion of a view frustum inside a box, each of its
// vertices paired with its extrusion against the light direction to where it leaves the box. The shadow
// set-up fits its light-space bounds around them. No allocation besides the caller's output array's
// growth; any thread, one writer per output array.
template<typename T>
class dynamic_array;
struct MinMaxAABB;
struct Vector3f;

/// Clips the frustum (eight corners: near face 0-3, far face 4-7) by the six faces of `box` and appends,
/// for every vertex of every remaining face, the vertex and then the point where the ray from it against
/// `direction` leaves the box (capped at distance 1e30; vertices whose ray misses the box get no second
/// point). A frustum wholly outside the box leaves `points` untouched.
void ClipFrustumByBoxAndExtrude(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& points);
