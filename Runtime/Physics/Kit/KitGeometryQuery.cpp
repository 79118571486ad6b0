/*
 * Answers distance and overlap questions by wrapping the geometries in Bullet convex shapes and
 * running one closest-point search under the kit lock. The two queries differ in the sign they
 * look for: a gap for the distance, a depth for the penetration.
 */
#include "Runtime/Physics/Kit/KitGeometryQuery.h"

#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Physics/Kit/KitPhysics.h"
#include "Runtime/Physics/Kit/KitQueryVolume.h"

namespace
{
// Bullet's closest points of two convex shapes, with the penetration solver for overlaps: a
// negative distance is a depth.
btPointCollector ClosestPoints(const btConvexShape& a, const btTransform& poseA, const btConvexShape& b, const btTransform& poseB)
{
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(&a, &b, &simplex, &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = poseA;
    input.m_transformB = poseB;
    btPointCollector result;
    // The input's default distance limit is Bullet's largest, so shapes far apart still give a
    // result.
    detector.getClosestPoints(input, result, nullptr);
    return result;
}
} // namespace

float KitPointDistance(const Vector3f& point, const KitGeometry& geometry, const KitTransform& pose, Vector3f& closest)
{
    MutexAutoLock lock(KitLock());
    KitQueryVolume volume;
    if (!IsFiniteVector(point) || !IsFinitePose(pose) || !volume.Set(geometry))
        return -1.0f;
    // A sphere of radius zero stands for the point, so the gap found is the point's own distance.
    btSphereShape dot(0.0f);
    const btPointCollector result = ClosestPoints(dot, btTransform(btQuaternion::getIdentity(), ToBullet(point)), *volume.shape, ToBullet(pose));
    // Written as a negated test so that a NaN distance ends here too. `closest` is left as the
    // caller had it.
    if (!result.m_hasResult || !(result.m_distance > 0.0f))
        return 0.0f;
    closest = FromBullet(result.m_pointInWorld);
    return result.m_distance;
}

bool KitComputePenetration(Vector3f& direction, float& depth, const KitGeometry& geometryA, const KitTransform& poseA,
    const KitGeometry& geometryB, const KitTransform& poseB)
{
    MutexAutoLock lock(KitLock());
    KitQueryVolume a, b;
    if (!IsFinitePose(poseA) || !IsFinitePose(poseB) || !a.Set(geometryA, false) || !b.Set(geometryB, false))
        return false;
    const btPointCollector result = ClosestPoints(*a.shape, ToBullet(poseA), *b.shape, ToBullet(poseB));
    // Shapes that just touch, at distance 0, do not count as overlapping, and the outputs stay
    // unwritten.
    if (!result.m_hasResult || !(result.m_distance < 0.0f))
        return false;
    // The normal on B points from B towards A: the way A leaves.
    direction = FromBullet(result.m_normalOnBInWorld.normalized());
    // For spheres of radius 1 with A at x = 0 and B at x = 1.5, the distance is -0.5: A leaves
    // along (-1, 0, 0) by 0.5.
    depth = -result.m_distance;
    return true;
}
