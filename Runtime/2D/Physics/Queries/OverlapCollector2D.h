#pragma once
// The collectors of the overlap queries. The world's box tree hands each candidate fixture to
// ReportFixture, which applies the filter, the ignore rules and the one-entry-per-collider rule
// before the exact shape test of the subclass. Collectors live on the query's stack.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Collider2D;

class OverlapCollector2D : public solver2d::b2FixtureQueryReceiver
{
public:
    /// `filter` is normalised here.
    OverlapCollector2D(const QueryFilter2D& filter, const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody,
        dynamic_array<Collider2D*>& results);

    bool ReportFixture(solver2d::b2Fixture* fixture) override;
    /// Searches the world's tree over the query bounds, then orders all of `results` by depth.
    /// Returns the size of `results`.
    int32_t Run(const solver2d::b2PhysicsWorld& world);

protected:
    virtual void ComputeQueryBounds(solver2d::b2Bounds& bounds) = 0;
    virtual bool TestFixture(const solver2d::b2Fixture& fixture) = 0;
    /// Some child of the fixture's shape overlaps `shape` (one child) at the identity pose.
    static bool ShapeOverlapsFixture(const solver2d::b2Shape& shape, const solver2d::b2Fixture& fixture);

    QueryFilter2D m_Filter;
    const Collider2D* m_IgnoreCollider;
    const solver2d::b2Body* m_IgnoreBody;
    dynamic_array<Collider2D*>& m_Results;
    solver2d::b2Bounds m_QueryBounds = {};
};

class OverlapPointCollector2D final : public OverlapCollector2D
{
public:
    OverlapPointCollector2D(const solver2d::b2Vec2& point, const QueryFilter2D& filter,
        const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results)
        : OverlapCollector2D(filter, ignoreCollider, nullptr, results), m_Point(point)
    {
    }

private:
    void ComputeQueryBounds(solver2d::b2Bounds& bounds) override;
    bool TestFixture(const solver2d::b2Fixture& fixture) override;

    solver2d::b2Vec2 m_Point;
};

class OverlapCircleCollector2D final : public OverlapCollector2D
{
public:
    OverlapCircleCollector2D(const solver2d::b2Vec2& centre, float radius, const QueryFilter2D& filter,
        const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results)
        : OverlapCollector2D(filter, ignoreCollider, nullptr, results), m_Centre(centre), m_Radius(radius)
    {
    }

private:
    void ComputeQueryBounds(solver2d::b2Bounds& bounds) override;
    bool TestFixture(const solver2d::b2Fixture& fixture) override;

    solver2d::b2Vec2 m_Centre;
    float m_Radius;
    solver2d::b2CircleShape m_Circle;
    bool m_PointMode = false;
};

class OverlapBoxCollector2D final : public OverlapCollector2D
{
public:
    /// `angle` in radians.
    OverlapBoxCollector2D(const solver2d::b2Vec2& centre, const solver2d::b2Vec2& size, float angle,
        const QueryFilter2D& filter, const Collider2D* ignoreCollider, dynamic_array<Collider2D*>& results)
        : OverlapCollector2D(filter, ignoreCollider, nullptr, results), m_Centre(centre), m_Size(size), m_Angle(angle)
    {
    }

private:
    void ComputeQueryBounds(solver2d::b2Bounds& bounds) override;
    bool TestFixture(const solver2d::b2Fixture& fixture) override;

    solver2d::b2Vec2 m_Centre;
    solver2d::b2Vec2 m_Size;
    float m_Angle;
    solver2d::b2PolygonShape m_Box;
};

class OverlapCapsuleCollector2D final : public OverlapCollector2D
{
public:
    /// `angle` in radians; `direction` 0 vertical, otherwise horizontal.
    OverlapCapsuleCollector2D(const solver2d::b2Vec2& centre, const solver2d::b2Vec2& size, int32_t direction,
        float angle, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
        dynamic_array<Collider2D*>& results)
        : OverlapCollector2D(filter, ignoreCollider, nullptr, results)
        , m_Centre(centre)
        , m_Size(size)
        , m_Direction(direction)
        , m_Angle(angle)
    {
    }

    /// The capsule the overlap and capsule-cast queries share: the radius is half the smaller
    /// side (the width when vertical, the height when horizontal), each side at least 1e-4, the
    /// straight part at least 1e-4.
    static void MakeCapsule(solver2d::b2CapsuleShape& capsule, const solver2d::b2Vec2& size, int32_t direction,
        const solver2d::b2Vec2& centre, float angle);

private:
    void ComputeQueryBounds(solver2d::b2Bounds& bounds) override;
    bool TestFixture(const solver2d::b2Fixture& fixture) override;

    solver2d::b2Vec2 m_Centre;
    solver2d::b2Vec2 m_Size;
    int32_t m_Direction;
    float m_Angle;
    solver2d::b2CapsuleShape m_Capsule;
};

class OverlapColliderCollector2D final : public OverlapCollector2D
{
public:
    /// `query` must have fixtures.
    OverlapColliderCollector2D(const Collider2D& query, const solver2d::b2Body* ignoreBody, const QueryFilter2D& filter,
        dynamic_array<Collider2D*>& results);

private:
    void ComputeQueryBounds(solver2d::b2Bounds& bounds) override;
    bool TestFixture(const solver2d::b2Fixture& fixture) override;

    const Collider2D& m_Query;
    solver2d::b2Pose m_QueryPose = {};
};

/// Orders colliders by ascending Transform z (equal depths in no defined order).
void SortCollidersByDepth(dynamic_array<Collider2D*>& colliders);
