#pragma once
// Triangles against spheres and against other triangles. Pure functions, no allocation: any thread.
struct Sphere;
struct Vector3f;

/// Whether the sphere overlaps or touches the triangle (inclusive). A corner inside the sphere accepts
/// at once; a degenerate (zero-area) triangle is accepted only through its corners.
bool IntersectTriangleSphere(const Sphere& sphere, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2);

/// Whether triangles a and b intersect. A corner's signed distance from the other triangle's plane, taken
/// along that triangle's unnormalised normal (its edge cross product), counts as 0 below 1e-6 in magnitude.
/// When both lie in one plane `outCoplanar` is true and the segment is left unwritten; otherwise
/// `outCoplanar` is false and, on an intersection, the segment is where the two triangles cross.
bool IntersectTriangleTriangle(const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, const Vector3f& b0, const Vector3f& b1,
                               const Vector3f& b2, bool& outCoplanar, Vector3f& outSegmentStart, Vector3f& outSegmentEnd);
