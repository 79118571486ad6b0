#pragma once
// Rays against spheres, boxes, planes and triangles, and the distance of a point from a ray's line.
// Distances t are along the ray's direction in units of its length; a test that misses leaves its
// out-parameters untouched unless its doc says otherwise. Pure functions, no allocation: any thread.
struct AABB;
struct Capsule;
struct Plane;
struct Ray;
struct Sphere;
struct Vector3f;

/// Whether the ray (unit direction) meets the sphere; a tangent ray hits, and so does any ray whose
/// origin lies inside the sphere.
bool IntersectRaySphere(const Ray& ray, const Sphere& sphere);
/// IntersectRaySphere; on a hit the entry and exit distances (t0 negative when the origin is inside).
bool IntersectRaySphereDistances(const Ray& ray, const Sphere& sphere, float& outT0, float& outT1);

/// Whether the ray (unit direction) meets the capsule: its side by the cylinder around the segment,
/// its ends by their spheres; a tangent ray hits. On a hit the entry distance, 0 when the origin lies
/// inside or on the capsule. A capsule of equal ends is a sphere.
bool IntersectRayCapsule(const Ray& ray, const Capsule& capsule, float& outEnter);

/// Whether the ray meets the box (slab method); on a hit the entry distance (negative when the origin
/// is inside) and the exit distance. A grazing ray and an exit at distance 0 count as hits.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter, float& outExit);
/// IntersectRayAABB returning only the entry distance.
bool IntersectRayAABB(const Ray& ray, const AABB& box, float& outEnter);
/// IntersectRayAABB returning only whether it hits.
bool IntersectRayAABB(const Ray& ray, const AABB& box);

/// Whether the ray meets the plane ahead of its origin (t > 0). Rays within 1e-6 of parallel miss
/// without writing t; otherwise t is written, also when the plane lies behind.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& outT);
/// IntersectRayPlane for planes met from their positive side only (normal against the direction).
bool IntersectRayPlaneFrontFacing(const Ray& ray, const Plane& plane, float& outT);
/// The nearest distance over the planes the ray meets front-facing, and that plane's index (the first
/// one among equal distances); -1 and index -1 when none is met or count <= 0.
float IntersectRayPlaneArray(const Ray& ray, const Plane* planes, int count, int& outIndex);

/// Whether the ray meets the triangle from either side, edges and corners included; a triangle seen
/// edge-on (|det| < 1e-6) misses. On a hit t (>= 0) is written.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2, float& outT);
/// IntersectRayTriangle returning only whether it hits.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a0, const Vector3f& a1, const Vector3f& a2);

/// Squared distance from `point` to the infinite line through the ray; a zero direction is not guarded.
float SqrDistancePointLine(const Ray& ray, const Vector3f& point);
