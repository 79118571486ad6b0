#pragma once
// A fixture attaches one shape (its own copy, in the world's pool) to a body with material values,
// a collision filter and a sensor flag, and keeps one broad-phase proxy per shape child while the
// body is active. Created and detached through its body (Body.h). Main thread only.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"

namespace solver2d
{
class b2Body;
class b2Fixture;
class b2ProxyBroadPhase;
class SmallBlockPool;

struct b2CollisionFilter
{
    uint16_t categoryBits = 1;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    const b2Shape* shape;
    void* owner;
    float friction;
    float restitution;
    float density;
    bool isSensor;
    b2CollisionFilter filter;
};

/// One proxy of a fixture: the box last given to the broad phase (before fattening). The broad
/// phase's user data points here.
struct b2FixtureChildEntry
{
    b2Bounds bounds;
    b2Fixture* fixture;
    int32_t childIndex;
    int32_t proxyId;
};

class b2Fixture
{
public:
    void Initialize(SmallBlockPool* pool, b2Body* body, const b2FixtureDef& def);
    /// Returns the child entries and the shape to the pool.
    void Release(SmallBlockPool* pool);
    void AddProxies(b2ProxyBroadPhase* broadPhase, const b2Pose& pose);
    void RemoveProxies(b2ProxyBroadPhase* broadPhase);
    /// Moves each proxy over the boxes of both poses.
    void UpdateProxies(b2ProxyBroadPhase* broadPhase, const b2Pose& pose1, const b2Pose& pose2);
    /// Makes the fixture's contacts check the filter again and its pairs be searched again.
    void RequestRefilter();

    b2Shape* GetShape() const { return m_Shape; }
    b2Body* GetBody() const { return m_Body; }
    bool IsSensor() const { return m_IsSensor; }

    b2MassProperties m_MassCache = {};
    float m_Density = 0.0f;
    b2Fixture* m_Next = nullptr;
    b2Body* m_Body = nullptr;
    b2Shape* m_Shape = nullptr;
    float m_Friction = 0.0f;
    float m_Restitution = 0.0f;
    b2FixtureChildEntry* m_Children = nullptr;
    int32_t m_ProxyCount = 0;
    b2CollisionFilter m_Filter;
    bool m_IsSensor = false;
    void* m_Owner = nullptr;
};

/// The default pair rule: equal non-zero groups decide alone (positive collides), otherwise the
/// category and mask bits must match both ways.
bool FiltersAllowPair(const b2Fixture* fixtureA, const b2Fixture* fixtureB);
} // namespace solver2d
