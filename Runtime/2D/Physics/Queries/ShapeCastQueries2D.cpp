/*
 * Turns each cast call into a straight segment in solver coordinates, checks the arguments, opens
 * the physics world for a query and hands a collector the shape to sweep. Circle, box and capsule
 * casts share RunShapeCast and differ in their size checks and in the collector they build. A
 * collider cast instead runs one collector per shape child and merges the records itself. The
 * fixed-buffer forms run the matching list form into a scratch array and copy out what fits. For
 * an infinite cast the fractions become distances in a last step, after sorting.
 */
#include "Runtime/2D/Physics/Queries/ShapeCastQueries2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Queries/Physics2DQueryOpening.h"
#include "Runtime/2D/Physics/Queries/QueryScratch2D.h"
#include "Runtime/2D/Physics/Queries/QueryVectors2D.h"
#include "Runtime/2D/Physics/Queries/RayQueries2D.h"
#include "Runtime/2D/Physics/Queries/ShapeCastCollector2D.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"

namespace Physics2DQueries
{
namespace
{
// Where a cast of `distance` along `direction` from `origin` ends: a negative distance casts
// nothing (it would report colliders behind the origin), an infinite one 100,000 units.
struct CastSegment2D
{
    solver2d::b2Vec2 origin;
    solver2d::b2Vec2 end;
    // Set when the length was replaced by the infinite one. The end point alone no longer shows
    // this, and the caller needs it to decide on the rescale.
    bool infinite;
};

// Only `distance` sets the length, because the direction is normalised first: from (1, 2) along
// (0, 5) with distance 3 the cast ends at (1, 5). With distance -2 the length is 0 and the end
// equals the origin.
CastSegment2D MakeCastSegment(const Vector2f& origin, const Vector2f& direction, float distance)
{
    const Vector2f unit = UnitOrZero(direction);
    const bool infinite = distance > QueryFilter2D::kDepthLimit;
    const float length = infinite ? kInfiniteCastLength : (distance > 0.0f ? distance : 0.0f);
    return {ToSolver(origin), ToSolver(origin + unit * length), infinite};
}

// A fraction is relative to the cast length, so over 100,000 units a hit at 0.00025 becomes 25,
// the distance travelled. The factor is positive and constant, so sorted records stay sorted. It
// must be applied only once per record.
void RescaleInfinite(RaycastHit2D* hits, size_t count, bool infinite)
{
    if (infinite)
        for (size_t i = 0; i < count; ++i)
            hits[i].fraction *= kInfiniteCastLength;
}

// The shared frame of the circle, box and capsule casts: the checks, the opening, the collector
// made by `makeCollector`, the run and the rescale.
template<class MakeCollector>
int32_t RunShapeCast(const Vector2f& origin, const Vector2f& direction, float distance, const Collider2D* ignoreCollider,
    bool ignoreSiblings, dynamic_array<RaycastHit2D>& results, const MakeCollector& makeCollector)
{
    // Cleared ahead of the checks, so that an early return leaves an empty list and not the
    // records of a previous cast.
    results.clear();
    // Infinity is a legal distance and passes; NaN has to be stopped here. Both comparisons in
    // MakeCastSegment are false for NaN, so it would otherwise run as a cast of length 0.
    if (!IsFiniteVector(origin) || !IsFiniteVector(direction) || std::isnan(distance))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    if (world == nullptr)
        return 0;
    const CastSegment2D segment = MakeCastSegment(origin, direction, distance);
    const solver2d::b2Body* ignoreBody = ShapeCastCollector2D::SiblingBody(ignoreCollider, ignoreSiblings);
    // The collector's copy constructor is deleted, so this line relies on C++17 building the
    // returned object in place. `makeCollector` must therefore return a freshly constructed
    // collector, not a named local.
    auto collector = makeCollector(segment, ignoreBody);
    const int32_t count = collector.Run(*world);
    // The collector holds `results` by reference, so Run has already filled this list. The rescale
    // changes values only, which keeps `count` valid.
    RescaleInfinite(results.data(), results.size(), segment.infinite);
    return count;
}

// Keeps the front of the list: with 5 hits and a maximum of 3 the first 3 are copied, the nearest
// ones, as `found` is in order of fraction. `maximum` must not be negative, or the end iterator
// would lie before the beginning; the callers return early for that.
int32_t CopyCastHits(const dynamic_array<RaycastHit2D>& found, RaycastHit2D* output, int32_t maximum)
{
    const int32_t count = std::min(int32_t(found.size()), maximum);
    std::copy(found.begin(), found.begin() + count, output);
    return count;
}

// Both extents must be strictly above the minimum, so (1, 0.0001) is refused. NaN fails the
// comparisons, and isfinite turns away infinity.
bool IsCastSize(const Vector2f& size)
{
    return size.x > kMinCastExtent && size.y > kMinCastExtent && std::isfinite(size.x) && std::isfinite(size.y);
}
} // namespace

int32_t CircleCastAll(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings,
    dynamic_array<RaycastHit2D>& results)
{
    // Written as a negated "greater than" so that a NaN radius is refused along with the small
    // ones.
    if (!(radius > kMinCastExtent) || !std::isfinite(radius))
    {
        // RunShapeCast does the clearing on the normal path; this return never reaches it, so the
        // list is emptied here to keep the promise that `results` is replaced.
        results.clear();
        return 0;
    }
    return RunShapeCast(origin, direction, distance, ignoreCollider, ignoreSiblings, results,
        [&](const CastSegment2D& segment, const solver2d::b2Body* ignoreBody) {
            return CircleCastCollector2D(radius, segment.origin, segment.end, filter, ignoreCollider, ignoreBody, results);
        });
}

// `maximum` limits the copy, not the search: all hits are found and ordered first, so the output
// gets the nearest ones. Entries past the returned count are left untouched.
int32_t CircleCast(const Vector2f& origin, float radius, const Vector2f& direction, float distance,
    const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings, RaycastHit2D* output,
    int32_t maximum)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    CircleCastAll(origin, radius, direction, distance, filter, ignoreCollider, ignoreSiblings, found);
    return CopyCastHits(found, output, maximum);
}

int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
    float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings,
    dynamic_array<RaycastHit2D>& results)
{
    if (!IsCastSize(size) || !std::isfinite(angle))
    {
        results.clear();
        return 0;
    }
    return RunShapeCast(origin, direction, distance, ignoreCollider, ignoreSiblings, results,
        [&](const CastSegment2D& segment, const solver2d::b2Body* ignoreBody) {
            // The public angle is in degrees and the collector takes radians, so 90 is passed as
            // about 1.5708. The angle turns only the box; the path comes from `direction` alone.
            return BoxCastCollector2D(ToSolver(size), angle * kRadiansPerDegree, segment.origin, segment.end, filter,
                ignoreCollider, ignoreBody, results);
        });
}

int32_t BoxCast(const Vector2f& origin, const Vector2f& size, float angle, const Vector2f& direction,
    float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider, bool ignoreSiblings,
    RaycastHit2D* output, int32_t maximum)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    BoxCastAll(origin, size, angle, direction, distance, filter, ignoreCollider, ignoreSiblings, found);
    return CopyCastHits(found, output, maximum);
}

int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
    const Vector2f& direction, float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    bool ignoreSiblings, dynamic_array<RaycastHit2D>& results)
{
    // Both extents are checked whichever way the capsule lies, so the test does not depend on
    // `capsuleDirection`.
    if (!IsCastSize(size) || !std::isfinite(angle))
    {
        results.clear();
        return 0;
    }
    return RunShapeCast(origin, direction, distance, ignoreCollider, ignoreSiblings, results,
        [&](const CastSegment2D& segment, const solver2d::b2Body* ignoreBody) {
            return CapsuleCastCollector2D(ToSolver(size), capsuleDirection, angle * kRadiansPerDegree, segment.origin,
                segment.end, filter, ignoreCollider, ignoreBody, results);
        });
}

int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, float angle,
    const Vector2f& direction, float distance, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    bool ignoreSiblings, RaycastHit2D* output, int32_t maximum)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    CapsuleCastAll(origin, size, capsuleDirection, angle, direction, distance, filter, ignoreCollider, ignoreSiblings,
        found);
    return CopyCastHits(found, output, maximum);
}

// Sweeps every child of every fixture on its own and folds the hits into one record per collider.
// `results` is touched only at the end, so an early return leaves the caller's earlier records in
// place.
int32_t ColliderCastAll(Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter,
    bool ignoreSiblings, dynamic_array<RaycastHit2D>& results, float distance)
{
    if (collider.GetShapes().empty() || !IsFiniteVector(direction) || std::isnan(distance))
        return 0;
    const solver2d::b2PhysicsWorld* world = OpenPhysics2DQuery();
    // The shapes are tested again because the first test ran before the world was opened, and the
    // next statement indexes the first fixture.
    if (world == nullptr || collider.GetShapes().empty())
        return 0;
    // The first fixture's body gives the start position and angle for the casts of all the
    // fixtures. Its angle is already in radians and is passed on unconverted.
    const solver2d::b2Body* body = collider.GetShapes()[0]->GetBody();
    const CastSegment2D segment = MakeCastSegment(ToEngine(body->m_Pose.position), direction, distance);
    const float angle = body->GetAngle();
    const solver2d::b2Body* ignoreBody = ShapeCastCollector2D::SiblingBody(&collider, ignoreSiblings);

    QueryScratch2D<RaycastHit2D, 16> mergedScratch;
    dynamic_array<RaycastHit2D>& merged = mergedScratch.Get();
    QueryScratch2D<RaycastHit2D, 16> childScratch;
    dynamic_array<RaycastHit2D>& childHits = childScratch.Get();
    // A copy: nothing in a cast may change the collider's fixtures, but the walk must not depend on it.
    QueryScratch2D<solver2d::b2Fixture*, 16> fixtureScratch;
    dynamic_array<solver2d::b2Fixture*>& fixtures = fixtureScratch.Get();
    for (solver2d::b2Fixture* fixture : collider.GetShapes())
        fixtures.push_back(fixture);
    for (const solver2d::b2Fixture* fixture : fixtures)
    {
        const solver2d::b2Shape& shape = *fixture->GetShape();
        for (int32_t child = 0, count = shape.ChildCount(); child < count; ++child)
        {
            // The collider is passed as its own ignore collider, which keeps its fixtures out of
            // the hits; `ignoreBody` widens that to its siblings when asked for.
            ColliderCastCollector2D collector(shape, child, angle, segment.origin, segment.end, filter, &collider,
                ignoreBody, childHits);
            // Run replaces `childHits`, so no clearing is needed between children.
            collector.Run(*world);
            for (const RaycastHit2D& hit : childHits)
            {
                // If two children meet the same wall at distances 4 and 2.5, the second record
                // overwrites the first. On equal distances the earlier one stays.
                auto listed = std::find_if(merged.begin(), merged.end(),
                    [&hit](const RaycastHit2D& other) { return other.collider == hit.collider; });
                if (listed == merged.end())
                    merged.push_back(hit);
                else if (hit.distance < listed->distance)
                    *listed = hit;
            }
        }
    }
    // Hits were gathered child by child, and a nearer record takes over the slot of the one it
    // replaces, so the merged list has no order yet. Records with equal fractions may come out in
    // either order.
    std::sort(merged.begin(), merged.end(),
        [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
    // Done on `merged` before appending: records already in `results` from another collider must
    // not be multiplied again.
    RescaleInfinite(merged.data(), merged.size(), segment.infinite);
    for (const RaycastHit2D& hit : merged)
        results.push_back(hit);
    return int32_t(merged.size());
}

int32_t ColliderCast(Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter,
    bool ignoreSiblings, RaycastHit2D* output, int32_t maximum, float distance)
{
    if (maximum <= 0 || output == nullptr || collider.GetShapes().empty())
        return 0;
    QueryScratch2D<RaycastHit2D, 16> scratch;
    dynamic_array<RaycastHit2D>& found = scratch.Get();
    // ColliderCastAll appends, but `found` starts empty, so it ends up holding this cast alone.
    ColliderCastAll(collider, direction, filter, ignoreSiblings, found, distance);
    return CopyCastHits(found, output, maximum);
}
} // namespace Physics2DQueries
