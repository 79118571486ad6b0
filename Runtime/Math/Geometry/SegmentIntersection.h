#pragma once
// Segments against a plane and against a 2D line, and the clamped fraction the capsule tests share.
// Pure functions, no allocation: any thread.
struct Plane;
struct Vector2f;
struct Vector3f;

/// Whether the segment p0-p1 meets the plane, both ends included; writes the crossing point on a hit.
/// Segments within 1e-6 of parallel to the plane (n . (p1 - p0)) miss.
bool IntersectSegmentPlane(const Vector3f& p0, const Vector3f& p1, const Plane& plane, Vector3f& outPoint);
/// Whether the segment a0-a1 crosses the infinite line through b0 and b1 (2D), with 1e-5 of slack at
/// both ends of the segment; writes the crossing point on a hit. Near-parallel pairs (|cross| <= 1e-6) miss.
bool IntersectSegmentLine2D(const Vector2f& a0, const Vector2f& a1, const Vector2f& b0, const Vector2f& b1, Vector2f& outPoint);
/// x / y clamped to [0, 1]: 0 when x <= 0, 1 when x >= y.
float ClampedFraction(float x, float y);
