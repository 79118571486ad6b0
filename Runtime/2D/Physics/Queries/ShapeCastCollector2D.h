#pragma once
// The collectors of the shape and collider casts. The world's box tree hands every fixture child
// under the swept box to ReportChild, which applies the filter and ignore rules; Run then finds
// each candidate's time of impact against the still world, and for the nearest candidate of each
// collider builds a throw-away contact at the impact pose to get the contact point and normal.
// The contacts live in the collector's own pool and never reach the world. Main thread.
#include <cstdint>

#include "Runtime/2D/Physics/Queries/QueryFilter2D.h"
#include "Runtime/2D/Physics/Queries/QueryScratch2D.h"
#include "Runtime/2D/Physics/Queries/RaycastHit2D.h"
#include "Runtime/2D/Solver/Collision/TimeOfImpact.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"
#include "Runtime/2D/Solver/Shapes/CapsuleShape.h"
#include "Runtime/2D/Solver/Shapes/CircleShape.h"
#include "Runtime/2D/Solver/Shapes/EdgeShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Collider2D;

struct ShapeCastCandidate2D
{
    solver2d::b2FixtureChildEntry entry;
    float fraction;
    float distance;
    /// The cast shape at the impact.
    solver2d::b2Pose impactPose;
    /// The candidate fixture's body.
    solver2d::b2Pose bodyPose;
};

class ShapeCastCollector2D : public solver2d::b2ChildQueryReceiver
{
public:
    /// The cast runs from `origin` to `end` at the fixed rotation `angle` (radians); `filter` is
    /// normalised here. `ignoreBody` may be null.
    ShapeCastCollector2D(const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end, float angle,
        const QueryFilter2D& filter, const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody,
        dynamic_array<RaycastHit2D>& results);
    ~ShapeCastCollector2D() override;
    ShapeCastCollector2D(const ShapeCastCollector2D&) = delete;
    ShapeCastCollector2D& operator=(const ShapeCastCollector2D&) = delete;

    bool ReportChild(solver2d::b2FixtureChildEntry* entry) override;
    /// Replaces `results` with one record per collider met, in order of fraction; returns their
    /// number.
    int32_t Run(const solver2d::b2PhysicsWorld& world);

    /// The body whose fixtures an ignore-siblings cast skips: the ignore collider's, else its
    /// rigid body's, else the static ground's. Null without ignore-siblings or an ignore collider.
    static const solver2d::b2Body* SiblingBody(const Collider2D* ignoreCollider, bool ignoreSiblings);

protected:
    /// The shape to cast, in its own coordinates (child 0 is cast).
    virtual const solver2d::b2Shape& GetCastShape() = 0;

private:
    void Prepare();
    bool MeasureImpact(ShapeCastCandidate2D& candidate, bool startInColliders);
    bool MakeHit(const ShapeCastCandidate2D& candidate, RaycastHit2D& hit);

    solver2d::b2Vec2 m_Origin;
    solver2d::b2Vec2 m_End;
    float m_Angle;
    QueryFilter2D m_Filter;
    const solver2d::b2Shape* m_CastShape = nullptr;
    solver2d::b2Fixture m_CastFixture;
    solver2d::b2Pose m_StartPose = {};
    solver2d::b2Bounds m_SweptBounds = {};
    solver2d::b2ImpactRequest m_ImpactRequest = {};
    solver2d::SmallBlockPool m_Pool;
    dynamic_array<RaycastHit2D>& m_Results;
    QueryScratch2D<ShapeCastCandidate2D, 32> m_CandidateScratch{kMemDynamicArray};
    dynamic_array<ShapeCastCandidate2D>& m_Candidates = m_CandidateScratch.Get();
    const Collider2D* m_IgnoreCollider;
    const solver2d::b2Body* m_IgnoreBody;
    bool m_Prepared = false;
};

class CircleCastCollector2D final : public ShapeCastCollector2D
{
public:
    CircleCastCollector2D(float radius, const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end,
        const QueryFilter2D& filter, const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody,
        dynamic_array<RaycastHit2D>& results);

private:
    const solver2d::b2Shape& GetCastShape() override { return m_Circle; }

    solver2d::b2CircleShape m_Circle;
};

class BoxCastCollector2D final : public ShapeCastCollector2D
{
public:
    BoxCastCollector2D(const solver2d::b2Vec2& size, float angle, const solver2d::b2Vec2& origin,
        const solver2d::b2Vec2& end, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
        const solver2d::b2Body* ignoreBody, dynamic_array<RaycastHit2D>& results);

private:
    const solver2d::b2Shape& GetCastShape() override { return m_Box; }

    solver2d::b2PolygonShape m_Box;
};

class CapsuleCastCollector2D final : public ShapeCastCollector2D
{
public:
    CapsuleCastCollector2D(const solver2d::b2Vec2& size, int32_t capsuleDirection, float angle,
        const solver2d::b2Vec2& origin, const solver2d::b2Vec2& end, const QueryFilter2D& filter,
        const Collider2D* ignoreCollider, const solver2d::b2Body* ignoreBody, dynamic_array<RaycastHit2D>& results);

private:
    const solver2d::b2Shape& GetCastShape() override { return m_Capsule; }

    solver2d::b2CapsuleShape m_Capsule;
};

/// Casts one child of a collider's shape (a chain's child as its edge) from the body's pose.
class ColliderCastCollector2D final : public ShapeCastCollector2D
{
public:
    ColliderCastCollector2D(const solver2d::b2Shape& shape, int32_t child, float angle, const solver2d::b2Vec2& origin,
        const solver2d::b2Vec2& end, const QueryFilter2D& filter, const Collider2D* ignoreCollider,
        const solver2d::b2Body* ignoreBody, dynamic_array<RaycastHit2D>& results);

private:
    const solver2d::b2Shape& GetCastShape() override { return *m_Shape; }

    const solver2d::b2Shape* m_Shape;
    solver2d::b2EdgeShape m_ChildEdge;
};
