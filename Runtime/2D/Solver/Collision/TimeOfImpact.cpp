/*
 * Moves a fraction t1 forward from 0 until the two swept shapes are about the target distance
 * apart, or until tLimit proves clear. Each outer pass measures the closest distance at t1, and
 * SeparatingAxis turns the vertices left in the cache into a direction to measure along. The inner
 * loop then pulls t2 back from tLimit by root finding until the deepest vertices on that axis sit
 * at the target, and t2 becomes the next t1. The axis is rebuilt each pass because the closest
 * features change as the shapes turn.
 */
#include "Runtime/2D/Solver/Collision/TimeOfImpact.h"

#include <cmath>

namespace solver2d
{
// The distance is measured between the shapes without their radii, so aiming 0.015 below the
// radius sum stops them with their rounded skins slightly overlapping. Radii 0.5 and 0.01 give
// 0.495; two radii of 0.01 give the floor, 0.005, which keeps the target above zero.
float ImpactTarget(float radiusA, float radiusB)
{
    float target = radiusA + radiusB - 0.015f;
    return target > 0.005f ? target : 0.005f;
}

namespace
{
// Tells which frame the axis lives in: Points keeps it fixed in the world, while a face axis turns
// with the shape that owns the face.
enum class AxisKind
{
    Points,
    FaceA,
    FaceB,
};

// Measures separation along one direction as a function of the sweep fraction. The proxies are
// held by pointer and must outlive it; the sweeps are copies.
struct SeparatingAxis
{
    const b2ConvexProxy* proxyA;
    const b2ConvexProxy* proxyB;
    b2MotionSweep sweepA, sweepB;
    AxisKind kind;
    // Midpoint of the face in its owner's coordinates; zero and unread for Points.
    b2Vec2 localPoint;
    // Unit direction, in world coordinates for Points and in the owner's coordinates for a face.
    b2Vec2 axis;

    // The cache must come from the distance query at this same t1, since its vertex indices choose
    // the kind. Any count other than 1 is read as two index pairs.
    void Initialize(const b2GjkCache& cache, const b2ConvexProxy* a, const b2MotionSweep& sA, const b2ConvexProxy* b,
        const b2MotionSweep& sB, float t1)
    {
        proxyA = a;
        proxyB = b;
        sweepA = sA;
        sweepB = sB;
        b2Pose poseA, poseB;
        sweepA.PoseAt(&poseA, t1);
        sweepB.PoseAt(&poseB, t1);

        if (cache.count == 1)
        {
            kind = AxisKind::Points;
            b2Vec2 pointA = Apply(poseA, proxyA->points[cache.indexA[0]]);
            b2Vec2 pointB = Apply(poseB, proxyB->points[cache.indexB[0]]);
            axis = pointB - pointA;
            axis.Normalize();
            localPoint = kVec2Zero;
            return;
        }
        // The same vertex of A twice means that a corner of A faces an edge of B, so B supplies
        // the normal.
        if (cache.indexA[0] == cache.indexA[1])
        {
            kind = AxisKind::FaceB;
            b2Vec2 b1 = proxyB->points[cache.indexB[0]];
            b2Vec2 b2 = proxyB->points[cache.indexB[1]];
            // Crossing with 1 turns the edge a quarter clockwise: (2, 0) becomes (0, -2), then (0,
            // -1) once normalised.
            axis = Cross(b2 - b1, 1.0f);
            axis.Normalize();
            b2Vec2 normal = Rotate(poseB.rotation, axis);
            localPoint = 0.5f * (b1 + b2);
            b2Vec2 pointB = Apply(poseB, localPoint);
            b2Vec2 pointA = Apply(poseA, proxyA->points[cache.indexA[0]]);
            // Vertex order does not say which side the other shape is on, so the normal is flipped
            // to point at it and separation starts out positive.
            if (Dot(pointA - pointB, normal) < 0.0f)
                axis = -axis;
            return;
        }
        // Two different vertices of A: its edge is the reference, also when B contributes an edge.
        kind = AxisKind::FaceA;
        b2Vec2 a1 = proxyA->points[cache.indexA[0]];
        b2Vec2 a2 = proxyA->points[cache.indexA[1]];
        axis = Cross(a2 - a1, 1.0f);
        axis.Normalize();
        b2Vec2 normal = Rotate(poseA.rotation, axis);
        localPoint = 0.5f * (a1 + a2);
        b2Vec2 pointA = Apply(poseA, localPoint);
        b2Vec2 pointB = Apply(poseB, proxyB->points[cache.indexB[0]]);
        if (Dot(pointB - pointA, normal) < 0.0f)
            axis = -axis;
    }

    // Finds the deepest vertices at t and reports them for Evaluate to reuse. A face kind writes
    // -1 for the face's owner, whose side is localPoint instead.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        b2Pose poseA, poseB;
        sweepA.PoseAt(&poseA, t);
        sweepB.PoseAt(&poseB, t);
        switch (kind)
        {
        case AxisKind::Points:
        {
            *indexA = proxyA->Support(InvRotate(poseA.rotation, axis));
            *indexB = proxyB->Support(InvRotate(poseB.rotation, -axis));
            b2Vec2 pointA = Apply(poseA, proxyA->points[*indexA]);
            b2Vec2 pointB = Apply(poseB, proxyB->points[*indexB]);
            return Dot(pointB - pointA, axis);
        }
        case AxisKind::FaceA:
        {
            b2Vec2 normal = Rotate(poseA.rotation, axis);
            b2Vec2 pointA = Apply(poseA, localPoint);
            *indexA = -1;
            *indexB = proxyB->Support(InvRotate(poseB.rotation, -normal));
            b2Vec2 pointB = Apply(poseB, proxyB->points[*indexB]);
            return Dot(pointB - pointA, normal);
        }
        case AxisKind::FaceB:
        {
            b2Vec2 normal = Rotate(poseB.rotation, axis);
            b2Vec2 pointB = Apply(poseB, localPoint);
            *indexB = -1;
            *indexA = proxyA->Support(InvRotate(poseA.rotation, -normal));
            b2Vec2 pointA = Apply(poseA, proxyA->points[*indexA]);
            return Dot(pointA - pointB, normal);
        }
        }
        return 0.0f;
    }

    // Repeats the measurement with the vertices held fixed, so the root finder follows one smooth
    // function of t instead of one that switches vertices. The index of a face's owner is not
    // read.
    float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        b2Pose poseA, poseB;
        sweepA.PoseAt(&poseA, t);
        sweepB.PoseAt(&poseB, t);
        switch (kind)
        {
        case AxisKind::Points:
        {
            b2Vec2 pointA = Apply(poseA, proxyA->points[indexA]);
            b2Vec2 pointB = Apply(poseB, proxyB->points[indexB]);
            return Dot(pointB - pointA, axis);
        }
        case AxisKind::FaceA:
        {
            b2Vec2 normal = Rotate(poseA.rotation, axis);
            b2Vec2 pointA = Apply(poseA, localPoint);
            b2Vec2 pointB = Apply(poseB, proxyB->points[indexB]);
            return Dot(pointB - pointA, normal);
        }
        case AxisKind::FaceB:
        {
            b2Vec2 normal = Rotate(poseB.rotation, axis);
            b2Vec2 pointB = Apply(poseB, localPoint);
            b2Vec2 pointA = Apply(poseA, proxyA->points[indexA]);
            return Dot(pointA - pointB, normal);
        }
        }
        return 0.0f;
    }
};
} // namespace

void b2ComputeTimeOfImpact(b2ImpactResult* result, const b2ImpactRequest& request)
{
    result->state = kImpactUnset;
    result->t = request.tLimit;
    result->rootSteps = 0;

    const b2ConvexProxy& proxyA = request.proxyA;
    const b2ConvexProxy& proxyB = request.proxyB;
    b2MotionSweep sweepA = request.motionA;
    b2MotionSweep sweepB = request.motionB;
    // Works on the local copies; smaller angles keep more float precision when they are
    // interpolated.
    sweepA.NormalizeAngles();
    sweepB.NormalizeAngles();

    const float tMax = request.tLimit;
    const float target = ImpactTarget(proxyA.radius, proxyB.radius);
    const float tolerance = 0.00125f;
    float t1 = 0.0f;
    const int32_t maxIterations = 20;
    const int32_t maxPushBack = 8;
    const int32_t maxRootIterations = 50;
    int32_t iteration = 0;

    b2GjkCache cache;
    b2DistanceRequest distanceRequest;
    distanceRequest.proxyA = proxyA;
    distanceRequest.proxyB = proxyB;
    // The radii are already counted in the target; including them here would count them twice.
    distanceRequest.includeRadii = false;

    for (;;)
    {
        b2Pose poseA, poseB;
        sweepA.PoseAt(&poseA, t1);
        sweepB.PoseAt(&poseB, t1);
        distanceRequest.poseA = poseA;
        distanceRequest.poseB = poseB;
        b2DistanceResult distance;
        b2ShapeDistance(&distance, &cache, distanceRequest);

        // Touching or crossing cores give no usable axis, so the answer is fraction 0 whatever t1
        // has reached.
        if (distance.distance <= 0.0f)
        {
            result->state = kImpactOverlapped;
            result->t = 0.0f;
            break;
        }
        if (distance.distance < target + tolerance)
        {
            result->state = kImpactTouching;
            result->t = t1;
            break;
        }

        SeparatingAxis axis;
        axis.Initialize(cache, &proxyA, sweepA, &proxyB, sweepB, t1);

        bool done = false;
        float t2 = tMax;
        // Each round settles one vertex pair at t2. Another vertex may be deeper there, so the
        // search repeats with t2 pulled back.
        for (int32_t pushBack = 0; pushBack < maxPushBack; ++pushBack)
        {
            int32_t indexA = 0, indexB = 0;
            float s2 = axis.FindMinSeparation(&indexA, &indexB, t2);
            if (s2 > target + tolerance)
            {
                result->state = kImpactSeparated;
                result->t = tMax;
                done = true;
                break;
            }
            // The deepest vertices are at the target at t2, so t1 may advance there; the next
            // outer pass measures the true distance again.
            if (s2 > target - tolerance)
            {
                t1 = t2;
                break;
            }
            // The pair is too close at t2; its separation at t1 decides whether a root lies
            // between them.
            float s1 = axis.Evaluate(indexA, indexB, t1);
            // Already too close at t1 as well, so the interval holds no crossing from above to
            // bracket.
            if (s1 < target - tolerance)
            {
                result->state = kImpactFailed;
                result->t = t1;
                done = true;
                break;
            }
            if (s1 <= target + tolerance)
            {
                result->state = kImpactTouching;
                result->t = t1;
                done = true;
                break;
            }

            // A search that runs out of steps leaves t1 and t2 where they were, so every later pass
            // would repeat it on the same inputs to the same end, up to 8 x 20 times, before the
            // outer limit fails at t1 anyway. The separation then jumps across the target between
            // neighbouring floats of t (coordinates far from the origin, fast spins): fail at once.
            bool converged = false;
            // From here a1 stays on the side above the target and a2 on the side below. Both ends
            // differ from the target by at least the tolerance, which keeps s2 - s1 away from zero
            // in the secant division.
            float a1 = t1, a2 = t2;
            for (int32_t rootIteration = 0; rootIteration < maxRootIterations; ++rootIteration)
            {
                // Alternate the bisection with the secant, which alone can stall.
                float t;
                // With target 0.1, a1 = 0, s1 = 0.4, a2 = 0.5 and s2 = -0.8, the secant gives
                // 0.125.
                if (rootIteration & 1)
                    t = a1 + (target - s1) * (a2 - a1) / (s2 - s1);
                else
                    t = 0.5f * (a1 + a2);
                float s = axis.Evaluate(indexA, indexB, t);
                ++result->rootSteps;
                if (std::fabs(s - target) < tolerance)
                {
                    // Only t2 moves; t1 waits until the next round confirms that no other vertex
                    // is deeper here.
                    t2 = t;
                    converged = true;
                    break;
                }
                if (s > target)
                {
                    a1 = t;
                    s1 = s;
                }
                else
                {
                    a2 = t;
                    s2 = s;
                }
            }
            if (!converged)
            {
                result->state = kImpactFailed;
                result->t = t1;
                done = true;
                break;
            }
        }

        ++iteration;
        if (done)
            break;
        // Reports the last t1 reached, so a caller still gets a fraction within the limit.
        if (iteration == maxIterations)
        {
            result->state = kImpactFailed;
            result->t = t1;
            break;
        }
    }
}
} // namespace solver2d
