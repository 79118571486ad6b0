/*
 * Answers ray casts, line casts and 3D ray intersections against the 2D world. Each query checks
 * its input, opens the world and hands a 2D segment to CastRaySegment, whose collector leaves the
 * hits ordered by fraction. The forms with a maximum gather into a stack scratch array and copy
 * the first records out. The ray intersection casts the 3D ray's shadow on the xy plane, then
 * orders the colliders by depth and tests each one where the ray meets its plane.
 */
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/Physics2DQueryOpening.h"
#include "Runtime/2D/Physics/Queries/QueryScratch2D.h"
#include "Runtime/2D/Physics/Queries/QueryVectors2D.h"
#include "Runtime/2D/Physics/Queries/RaycastCollector2D.h"
#include "Runtime/Math/Geometry/Plane.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/RayIntersection.h"

namespace Physics2DQueries
{
namespace
{
// A ray intersection needs the ray to travel further than this in z.
constexpr float kMinDepthTravel = 1e-6f;

// Does not empty `results`: the callers do so first, since the collector looks through the listed
// hits for a collider it has already met. With equal start and end only the start test can answer.
int32_t CastRaySegment(const solver2d::b2PhysicsWorld& world, const Vector2f& start, const Vector2f& end,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool forceStartTest,
    dynamic_array<RaycastHit2D>& results, bool nearestOnly = false)
{
    RaycastCollector2D collector(filter, ignoreCollider, ToSolver(start), ToSolver(end), results, nearestOnly);
    return collector.Run(world, forceStartTest);
}

// Copies at most `maximum` of the hits a query left in `found`.
int32_t CopyRayHits(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* output, int32_t maximum)
{
    // `maximum` must be positive here, which the callers check. With 5 hits found and a maximum of
    // 3, the first 3 are copied and 3 is returned.
    const int32_t count = std::min(int32_t(found.size()), maximum);
    std::copy(found.begin(), found.begin() + count, output);
    return count;
}

int32_t CastRayAlong(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, dynamic_array<RaycastHit2D>& results, float distance,
    bool nearestOnly)
{
    // Emptied before any early return, so a rejected query never leaves old hits behind.
    results.clear();
    if (!IsFiniteVector(origin) || !IsFiniteVector(direction))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // A zero direction stays zero, which makes the end equal the origin and leaves only the start
    // test.
    const Vector2f unit = UnitOrZero(direction);
    // A negative distance would cast backwards and report colliders behind the origin.
    const bool infinite = distance > QueryFilter2D::kDepthLimit;
    // Only positive infinity exceeds the largest finite float, so any finite distance, however
    // large, takes the second branch.
    const float length = infinite ? kInfiniteCastLength : std::max(distance, 0.0f);
    Vector2f end = origin + unit * length;
    const Vector2f travel = end - origin;
    // The squares overflow long before the distance does: 1e20 is a valid float but its square is
    // infinite. Such a cast falls back to the length of an infinite one.
    if (!std::isfinite(std::sqrt(travel.x * travel.x + travel.y * travel.y)))
        end = origin + unit * kInfiniteCastLength;
    const int32_t count = CastRaySegment(*world, origin, end, filter, ignoreCollider, forceStartTest, results, nearestOnly);
    // The cast gives fractions of 100,000 units, so scaling turns them into distances: a hit 25
    // units away has fraction 0.00025 and is reported as 25. The factor is the same for all hits,
    // so their order holds.
    if (infinite)
        for (RaycastHit2D& hit : results)
            hit.fraction *= kInfiniteCastLength;
    return count;
}
} // namespace

int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, dynamic_array<RaycastHit2D>& results, float distance)
{
    return CastRayAlong(origin, direction, filter, ignoreCollider, forceStartTest, results, distance, false);
}

int32_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* output, float distance, int32_t maximum)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    // Only the first record is wanted when the maximum is 1.
    CastRayAlong(origin, direction, filter, ignoreCollider, forceStartTest, found, distance, maximum == 1);
    // The count returned is what was written to `output`, not how many hits the ray had.
    return CopyRayHits(found, output, maximum);
}

int32_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, dynamic_array<RaycastHit2D>& results)
{
    results.clear();
    if (!IsFiniteVector(start) || !IsFiniteVector(end))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // Fractions stay shares of the segment from start to end, with no rescaling as in the ray
    // casts.
    return CastRaySegment(*world, start, end, filter, ignoreCollider, forceStartTest, results);
}

int32_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter,
    const Collider2D* ignoreCollider, bool forceStartTest, RaycastHit2D* output, int32_t maximum)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    found.clear();
    if (!IsFiniteVector(start) || !IsFiniteVector(end))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    // Casts directly instead of through LinecastAll, which has no way to ask for the nearest hit
    // only.
    CastRaySegment(*world, start, end, filter, ignoreCollider, forceStartTest, found, maximum == 1);
    return CopyRayHits(found, output, maximum);
}

int32_t GetRayIntersectionAll(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    const Collider2D* ignoreCollider, dynamic_array<RaycastHit2D>& results, float distance)
{
    results.clear();
    if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z) || !std::isfinite(direction.x)
        || !std::isfinite(direction.y) || !std::isfinite(direction.z))
        return 0;
    // An empty world is left here without paying for the Transform synchronisation.
    if (GetPhysics2DQueryWorld() == nullptr)
        return 0;
    Vector3f unit(0.0f, 0.0f, 0.0f);
    if (const float lengthSquared = Dot(direction, direction); lengthSquared != 0.0f)
        unit = direction / std::sqrt(lengthSquared);
    const bool infinite = distance > QueryFilter2D::kDepthLimit;
    const float length = infinite ? kInfiniteCastLength : std::max(distance, 0.0f);
    // A length of 0 makes this infinite, but the depth travel test just below then returns before
    // it is used.
    const float inverseDistance = infinite ? 1.0f : 1.0f / length;
    const float zEnd = origin.z + unit.z * length;
    // Leaves when the ray runs parallel to the planes, or when the direction or length is zero.
    // Written as a negated comparison so that a NaN distance ends here too.
    if (!(std::fabs(origin.z - zEnd) > kMinDepthTravel))
        return 0;

    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    QueryFilter2D filter;
    filter.includeTriggers = GetQueriesHitTriggers();
    filter.filterByLayer = true;
    filter.filterByDepth = true;
    filter.layerMask = layerMask;
    // The depth range enforces the ray's length: only planes between the origin and the ray's end
    // pass, so the loop below need not compare `t` with `length`. For a ray towards -z the two
    // limits are the wrong way round until Normalize swaps them.
    filter.depthLow = origin.z;
    filter.depthHigh = zEnd;
    filter.normalAngleLow = 0.0f;
    filter.normalAngleHigh = 360.0f;
    filter.Normalize();

    const Vector2f start(origin.x, origin.y);
    const Vector2f end = start + Vector2f(unit.x, unit.y) * length;
    QueryScratch2D<RaycastHit2D, 16> crossedScratch;
    dynamic_array<RaycastHit2D>& crossed = crossedScratch.Get();
    // The start test is forced because a collider may already contain the ray's start in xy; a ray
    // straight along z has no 2D length at all and finds colliders only this way. The nearest-only
    // mode stays off, as the first outline met in 2D need not belong to the nearest plane.
    CastRaySegment(*world, start, end, filter, ignoreCollider, true, crossed);

    // The planes the ray meets first come first: ascending z when it travels towards +z.
    const bool ascending = zEnd > origin.z;
    QueryScratch2D<float, 16> depthScratch;
    dynamic_array<float>& depths = depthScratch.Get();
    depths.resize_uninitialized(crossed.size());
    for (size_t i = 0; i < crossed.size(); ++i)
        depths[i] = GetCollider2DDepth(*crossed[i].collider);
    // Sorted through indices so each depth is read once; the filter has admitted no NaN depth.
    QueryScratch2D<int32_t, 16> orderScratch;
    dynamic_array<int32_t>& order = orderScratch.Get();
    order.resize_uninitialized(crossed.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int32_t(i);
    // Colliders at equal depth come out in no defined order.
    std::sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return ascending ? depths[size_t(a)] < depths[size_t(b)] : depths[size_t(a)] > depths[size_t(b)];
    });

    const Ray ray(origin, unit);
    const float planeSide = ascending ? 1.0f : -1.0f;
    for (const int32_t index : order)
    {
        const RaycastHit2D& record = crossed[size_t(index)];
        const float depth = depths[size_t(index)];
        // Either sign of planeSide describes the same plane z = depth; its normal points the way
        // the ray travels.
        const Plane plane(Vector3f(0.0f, 0.0f, planeSide), -planeSide * depth);
        float t = 0.0f;
        if (!IntersectRayPlane(ray, plane, t))
            continue;
        // `t` is measured along the 3D unit direction, so it is a 3D distance. From (0, 0, -10)
        // along (3, 0, 4) the unit is (0.6, 0, 0.8); the plane z = 0 is met at t = 12.5, at the 2D
        // point (7.5, 0). With a distance of 25 the fraction is 0.5.
        const Vector2f p = start + Vector2f(unit.x, unit.y) * t;
        // Crossing the outline somewhere along the 2D segment is not enough: the ray must be
        // inside the collider at the moment it reaches that collider's plane.
        if (!ColliderContainsPoint(*record.collider, p))
            continue;
        // The collider and the normal are kept from the 2D cast.
        RaycastHit2D hit = record;
        hit.point = p;
        hit.distance = t;
        hit.fraction = t * inverseDistance;
        results.push_back(hit);
    }
    return int32_t(results.size());
}

int32_t GetRayIntersection(const Vector3f& origin, const Vector3f& direction, int32_t layerMask,
    const Collider2D* ignoreCollider, RaycastHit2D* output, int32_t maximum, float distance)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    // The whole search runs even for a maximum of 1, because the nearest plane is known only after
    // the depth sort.
    GetRayIntersectionAll(origin, direction, layerMask, ignoreCollider, found, distance);
    return CopyRayHits(found, output, maximum);
}
} // namespace Physics2DQueries
