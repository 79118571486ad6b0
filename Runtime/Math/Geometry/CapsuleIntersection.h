#pragma once
// Capsules against points, spheres and other capsules, by the closest points of their segments.
// Pure functions, no allocation: any thread.
struct Capsule;
struct Sphere;
struct Vector3f;

/// The point of the capsule's segment nearest `point`; a segment shorter than sqrt(1e-5) counts as its start.
Vector3f ClosestPointOnCapsuleSegment(const Capsule& capsule, const Vector3f& point);
/// Whether the capsule and the sphere overlap or touch (inclusive).
bool IntersectCapsuleSphere(const Capsule& capsule, const Sphere& sphere);
/// Whether the point lies strictly inside the capsule (a point on its surface is outside).
bool IntersectCapsulePoint(const Capsule& capsule, const Vector3f& point);
/// Whether the two capsules overlap or touch (inclusive).
bool IntersectCapsuleCapsule(const Capsule& a, const Capsule& b);
