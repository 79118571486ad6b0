#pragma once
// The volume of a spot light as global illumination groups lights: a pyramid with its apex at the
// light, a rectangular cross-section growing linearly to the base at the light's range, optionally
// cut off near the apex. Gives the distance of a point to it, a sphere test for point lights and a
// separating-axis test between two such volumes, so lights in one group can be kept apart.
// A value type; every function is pure (Intersects takes temporary memory): any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"

template<typename T>
class dynamic_array;

/// A pyramid along the forward axis of `m_Rotation`: apex `m_Origin`, base 2W x 2H at depth L,
/// cut off at depth N when N > 0. At depth z the cross-section half sizes are W z / L and H z / L.
struct LightFrustum
{
    Vector3f m_Origin;
    /// Column 0 the right axis (W), column 1 the up axis (H), column 2 the forward axis (depth).
    Matrix3x3f m_Rotation;
    float m_HalfWidth;
    float m_HalfHeight;
    float m_NearDepth;
    float m_Depth;

    /// Stores the fields in order; W, H half sizes at the base, N the near cut (<= 0 for none), L the base depth.
    void Set(const Vector3f& origin, const Matrix3x3f& rotation, float halfWidth, float halfHeight, float nearDepth, float depth);

    /// Number of edges: 8 without a near cut (4 lateral, 4 base), 12 with one (4 near-cap edges more).
    int GetEdgeCount() const { return m_NearDepth > 0.0f ? 12 : 8; }
    /// Edge `index` (below GetEdgeCount) as a point on it and its direction.
    void GetEdge(int index, Vector3f& outPoint, Vector3f& outDirection) const;
    /// Appends the corner points: the four base corners, each followed by its near corner when
    /// there is a near cut, else the apex last.
    void AppendCorners(dynamic_array<Vector3f>& points) const;

    /// Squared distance from `point` to the volume: 0 inside, exact beyond the base, and near the
    /// edges of the near cap and the lateral faces an estimate that is usually a little smaller.
    float SqrDistanceToPoint(const Vector3f& point) const;
    /// Whether a sphere overlaps the volume: radius^2 > SqrDistanceToPoint(center) (strict).
    bool IntersectsSphere(const Vector3f& center, float radius) const;
    /// Whether the two volumes overlap; volumes that only touch count as separate.
    bool Intersects(const LightFrustum& other) const;
};

static_assert(sizeof(LightFrustum) == 64, "LightFrustum is a 64-byte record");

/// Which side of the plane (through `planePoint`, normal `normal`) the points are on: -1 when some
/// are behind it and none in front, 0 (as soon as it is clear) when there are points on both
/// sides, +1 otherwise, including no points and all points on the plane.
int32_t ClassifyPointsAgainstPlane(const Vector3f* points, size_t count, const Vector3f& planePoint, const Vector3f& normal);
