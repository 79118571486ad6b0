#pragma once
// Closest points of two convex shape children by an iterative simplex search, warm-started from a
// cache, and the overlap test built on it. Pure functions apart from the cache; no allocation.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"

namespace solver2d
{
class b2Shape;

/// One shape child as a point set with a radius.
struct b2ConvexProxy
{
    b2Vec2 buffer[2];
    const b2Vec2* points = nullptr;
    int32_t count = 0;
    float radius = 0.0f;

    b2ConvexProxy() = default;
    b2ConvexProxy(const b2ConvexProxy& other);
    b2ConvexProxy& operator=(const b2ConvexProxy& other);

    /// Takes the child's points (chain children are copied into buffer) and the shape's radius.
    void Set(const b2Shape* shape, int32_t childIndex);
    /// The index of the point furthest along d (the lower index on ties).
    int32_t Support(const b2Vec2& d) const;
};

/// Carried between calls on one pair to warm-start the search.
struct b2GjkCache
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {};
    uint8_t indexB[3] = {};
};

struct b2DistanceRequest
{
    b2ConvexProxy proxyA;
    b2ConvexProxy proxyB;
    b2Pose poseA;
    b2Pose poseB;
    bool includeRadii;
};

struct b2DistanceResult
{
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance;
    int32_t iterations;
};

/// Closest points; rewrites the cache (count 0 starts from scratch).
void b2ShapeDistance(b2DistanceResult* result, b2GjkCache* cache, const b2DistanceRequest& request);
/// Whether two posed shape children overlap (distance with radii below ten float epsilons).
bool b2ShapesOverlap(const b2Shape* shapeA, int32_t childA, const b2Shape* shapeB, int32_t childB,
    const b2Pose& poseA, const b2Pose& poseB);
} // namespace solver2d
