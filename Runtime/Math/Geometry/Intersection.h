#pragma once
// The overlap tests of visibility and light culling: box against box, sphere against sphere and
// box, boxes and spheres against plane sets (one by one, masked, unrolled for a frustum, four
// planes at a time), the distance of a point behind a plane set, and a sphere against a box under
// an arbitrary transform.
//
// Whether touching counts is fixed per test and callers rely on both kinds: "strict" tests report
// touching shapes as separate, "inclusive" ones as overlapping. The plane tests reject a box only
// when it lies entirely on the negative side of some plane, so a box touching a plane from inside
// or straddling it passes; a NaN anywhere in the sums rejects nothing.
// Pure functions without state, no allocation: any thread.
#include <cstdint>

class Matrix4x4f;
struct AABB;
struct MinMaxAABB;
struct Plane;
struct SoAPlaneBlock;
struct Sphere;
struct Vector3f;

/// Whether the boxes overlap with positive volume: |cb - ca| < ea + eb on every axis (strict).
bool IntersectAABBAABB(const AABB& a, const AABB& b);
/// Whether the boxes overlap or touch: |cb - ca| <= ea + eb on every axis (inclusive).
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
/// Whether the boxes overlap or touch (inclusive).
bool IntersectMinMaxAABBTest(const MinMaxAABB& a, const MinMaxAABB& b);
/// IntersectMinMaxAABBTest; on true `outOverlap` is the common box (flat when they only touch),
/// on false it is left untouched.
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& outOverlap);

/// Whether the spheres overlap: (ra + rb)^2 > |ca - cb|^2 (strict).
bool IntersectSphereSphere(const Sphere& a, const Sphere& b);
/// Whether the spheres overlap or touch (inclusive).
bool IntersectSphereSphereInclusive(const Sphere& a, const Sphere& b);
/// Whether the sphere overlaps the box: r^2 > squared distance of the centre to the box (strict).
bool IntersectSphereAABB(const AABB& box, const Sphere& sphere);
/// Whether the sphere overlaps or touches the box (inclusive).
bool IntersectSphereAABBInclusive(const AABB& box, const Sphere& sphere);

/// Tests `box` against plane i of `planes` for every set bit i of `mask` (bits 0-30); mask 0 passes.
bool TestPlanesAABBMasked(const AABB& box, const Plane* planes, uint32_t mask);
/// Tests `box` against the first `count` planes (none when count <= 0). Counts of 32 and more,
/// beyond what a mask addresses, test every plane in order.
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);
/// Tests `box` against exactly six planes (a frustum), in array order.
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
/// Tests `box` against `count` planes in order; count <= 0 passes.
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);

/// Tests `box` against the `count` planes of `blocks` (from ConvertPlanesToSoA), four at a time.
/// Gives the same answer as IntersectAABBPlanes on the original planes. count <= 0 passes.
bool IntersectAABBPlanesSoA(const AABB& box, const SoAPlaneBlock* blocks, int count);
/// IntersectAABBPlanesSoA over `boxes[indices[i]]` for i < indexCount: keeps the indices whose box
/// passes, in their order, compacted in place; answers how many. For culling loops, which pay for a
/// call and a branch per box otherwise.
int32_t KeepAABBIndicesInsidePlanesSoA(const AABB* boxes, int32_t* indices, int32_t indexCount,
    const SoAPlaneBlock* blocks, int count);
/// Whether the sphere is on no plane's negative side by more than its radius (n . c + d < -r
/// rejects, strict); four planes at a time. count <= 0 passes.
bool IntersectSpherePlanesSoA(const Sphere& sphere, const SoAPlaneBlock* blocks, int count);

/// The smallest distance by which `point` lies behind any of the planes it is behind
/// (n . p + d < 0), as a positive number; 0 when it is behind none or count <= 0.
float PointDistanceBehindPlanes(const Vector3f& point, const Plane* planes, int count);

/// Whether a world-space sphere overlaps `box`, given in the local space of `localToWorld`.
/// `transformType` holds the Transform's type bits (1 uniform scale, 2 non-uniform scale, 4 odd
/// negative scale); 0 means no scale. Exact for orthogonal axes; for sheared axes (skew above
/// 1e-4) conservative: it may accept a sphere that only passes a corner. Touching does not count.
bool IntersectSphereTransformedAABB(const AABB& box, const Matrix4x4f& localToWorld, uint32_t transformType, const Sphere& sphere);
