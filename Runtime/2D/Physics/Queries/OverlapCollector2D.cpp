/*
 * Turns a query shape into a depth-sorted list of the colliders it overlaps. Run asks the subclass
 * for a search box, lets the world's tree call ReportFixture for the fixtures near it, and sorts
 * the results once the search is over. ComputeQueryBounds also prepares the state that TestFixture
 * reads, such as the circle, box, capsule or query pose, so it has to run before the search.
 */
#include "Runtime/2D/Physics/Queries/OverlapCollector2D.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Queries/OverlapQueries2D.h"
#include "Runtime/2D/Physics/Queries/QueryScratch2D.h"
#include "Runtime/2D/Solver/Collision/Distance.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"

namespace
{
// The circle, box and capsule are built with their world centre and angle already in them, so they
// are tested at a pose that moves nothing.
constexpr solver2d::b2Pose kIdentityPose = {{0.0f, 0.0f}, {0.0f, 1.0f}};

struct DepthOrderedCollider
{
    float depth;
    Collider2D* collider;
};
} // namespace

OverlapCollector2D::OverlapCollector2D(const QueryFilter2D& filter, const Collider2D* ignoreCollider,
    const solver2d::b2Body* ignoreBody, dynamic_array<Collider2D*>& results)
    : m_Filter(filter.Normalized()), m_IgnoreCollider(ignoreCollider), m_IgnoreBody(ignoreBody), m_Results(results)
{
}

// Returns true on every path, because a rejected or accepted fixture must not end the search for
// the others.
bool OverlapCollector2D::ReportFixture(solver2d::b2Fixture* fixture)
{
    Collider2D* collider = m_Filter.AcceptedCollider(*fixture, m_IgnoreCollider, m_IgnoreBody);
    if (collider == nullptr)
        return true;
    // A collider may own several fixtures, and the results may hold entries from an earlier query.
    // Looking here first prevents duplicates and saves the exact test. A fixture that fails the
    // test records nothing, so another fixture of the same collider can still add it.
    if (std::find(m_Results.begin(), m_Results.end(), collider) != m_Results.end())
        return true;
    if (TestFixture(*fixture))
        m_Results.push_back(collider);
    return true;
}

int32_t OverlapCollector2D::Run(const solver2d::b2PhysicsWorld& world)
{
    ComputeQueryBounds(m_QueryBounds);
    world.QueryBounds(this, m_QueryBounds);
    SortCollidersByDepth(m_Results);
    return int32_t(m_Results.size());
}

bool OverlapCollector2D::ShapeOverlapsFixture(const solver2d::b2Shape& shape, const solver2d::b2Fixture& fixture)
{
    const solver2d::b2Shape* other = fixture.GetShape();
    const solver2d::b2Pose& pose = fixture.GetBody()->m_Pose;
    for (int32_t child = 0, count = other->ChildCount(); child < count; ++child)
        if (solver2d::b2ShapesOverlap(&shape, 0, other, child, kIdentityPose, pose))
            return true;
    return false;
}

void OverlapPointCollector2D::ComputeQueryBounds(solver2d::b2Bounds& bounds)
{
    bounds = {m_Point, m_Point};
}

bool OverlapPointCollector2D::TestFixture(const solver2d::b2Fixture& fixture)
{
    return fixture.GetShape()->ContainsPoint(fixture.GetBody()->m_Pose, m_Point);
}

void OverlapCircleCollector2D::ComputeQueryBounds(solver2d::b2Bounds& bounds)
{
    // Zero and negative radii are also below the limit, so they test the centre as a point.
    m_PointMode = m_Radius < Physics2DQueries::kPointRadius;
    if (m_PointMode)
    {
        bounds = {m_Centre, m_Centre};
        return;
    }
    m_Circle.m_p = m_Centre;
    m_Circle.m_radius = m_Radius;
    m_Circle.ComputeBounds(&bounds, kIdentityPose, 0, true);
}

bool OverlapCircleCollector2D::TestFixture(const solver2d::b2Fixture& fixture)
{
    if (m_PointMode)
        return fixture.GetShape()->ContainsPoint(fixture.GetBody()->m_Pose, m_Centre);
    return ShapeOverlapsFixture(m_Circle, fixture);
}

void OverlapBoxCollector2D::ComputeQueryBounds(solver2d::b2Bounds& bounds)
{
    // The clamp applies to each half extent separately and also catches negative sizes: a size of
    // (0, 2) gives half extents of (1e-4, 1).
    m_Box.SetRectangle(std::max(Physics2DQueries::kMinQueryExtent, 0.5f * m_Size.x),
        std::max(Physics2DQueries::kMinQueryExtent, 0.5f * m_Size.y), m_Centre, m_Angle);
    m_Box.ComputeBounds(&bounds, kIdentityPose, 0, true);
}

bool OverlapBoxCollector2D::TestFixture(const solver2d::b2Fixture& fixture)
{
    return ShapeOverlapsFixture(m_Box, fixture);
}

void OverlapCapsuleCollector2D::MakeCapsule(solver2d::b2CapsuleShape& capsule, const solver2d::b2Vec2& size,
    int32_t direction, const solver2d::b2Vec2& centre, float angle)
{
    // A vertical size of (1, 3) gives radius 0.5 and a straight part of 2. A vertical size of (2,
    // 1) gives radius 1 and a straight part clamped from -1 to 1e-4, which is nearly a circle and
    // taller than the size asked for.
    const float width = std::max(size.x, Physics2DQueries::kMinQueryExtent);
    const float height = std::max(size.y, Physics2DQueries::kMinQueryExtent);
    if (direction == 0)
        capsule.SetVertical(0.5f * width, std::max(Physics2DQueries::kMinQueryExtent, height - width), centre, angle);
    else
        capsule.SetHorizontal(0.5f * height, std::max(Physics2DQueries::kMinQueryExtent, width - height), centre, angle);
}

void OverlapCapsuleCollector2D::ComputeQueryBounds(solver2d::b2Bounds& bounds)
{
    MakeCapsule(m_Capsule, m_Size, m_Direction, m_Centre, m_Angle);
    m_Capsule.ComputeBounds(&bounds, kIdentityPose, 0, true);
}

bool OverlapCapsuleCollector2D::TestFixture(const solver2d::b2Fixture& fixture)
{
    return ShapeOverlapsFixture(m_Capsule, fixture);
}

// The query collider is passed as the one to ignore, so it cannot report itself.
OverlapColliderCollector2D::OverlapColliderCollector2D(const Collider2D& query, const solver2d::b2Body* ignoreBody,
    const QueryFilter2D& filter, dynamic_array<Collider2D*>& results)
    : OverlapCollector2D(filter, &query, ignoreBody, results), m_Query(query)
{
}

void OverlapColliderCollector2D::ComputeQueryBounds(solver2d::b2Bounds& bounds)
{
    Vector2f low, high;
    m_Query.GetShapeBounds(low, high);
    bounds = {{low.x, low.y}, {high.x, high.y}};
    // Indexing the first fixture relies on the caller having checked that there is one. This
    // single pose then stands for all of the query's own fixtures in TestFixture.
    m_QueryPose = m_Query.GetShapes()[0]->GetBody()->m_Pose;
}

bool OverlapColliderCollector2D::TestFixture(const solver2d::b2Fixture& fixture)
{
    const solver2d::b2Shape* other = fixture.GetShape();
    const solver2d::b2Pose& otherPose = fixture.GetBody()->m_Pose;
    const int32_t otherChildren = other->ChildCount();
    // Every child of the query is tried against every child of the candidate, stopping at the
    // first overlap.
    for (const solver2d::b2Fixture* own : m_Query.GetShapes())
    {
        const solver2d::b2Shape* shape = own->GetShape();
        for (int32_t child = 0, count = shape->ChildCount(); child < count; ++child)
            for (int32_t otherChild = 0; otherChild < otherChildren; ++otherChild)
                if (solver2d::b2ShapesOverlap(shape, child, other, otherChild, m_QueryPose, otherPose))
                    return true;
    }
    return false;
}

void SortCollidersByDepth(dynamic_array<Collider2D*>& colliders)
{
    const size_t count = colliders.size();
    if (count < 2)
        return;
    // A Transform's world z costs a walk up its hierarchy: read each once.
    QueryScratch2D<DepthOrderedCollider, 32> scratch;
    dynamic_array<DepthOrderedCollider>& ordered = scratch.Get();
    // The elements may start uninitialised because the loop below writes each of them before the
    // sort reads any.
    ordered.resize_uninitialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        // A NaN depth would break the ordering the sort relies on: it sorts last.
        const float depth = GetCollider2DDepth(*colliders[i]);
        ordered[i] = {depth == depth ? depth : QueryFilter2D::kDepthLimit, colliders[i]};
    }
    std::sort(ordered.begin(), ordered.end(),
        [](const DepthOrderedCollider& a, const DepthOrderedCollider& b) { return a.depth < b.depth; });
    // Only the order changes; the array keeps its size and its entries.
    for (size_t i = 0; i < count; ++i)
        colliders[i] = ordered[i].collider;
}
