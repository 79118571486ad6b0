#pragma once
// The container and time-stepper of the 2D solver. It owns every body, fixture, shape copy,
// contact and joint (all from its block pool), the pair manager with the broad phase, and the
// scratch stack of per-step arrays. While RunStep runs the world is locked: creations answer null
// and removals, placements and type changes do nothing, so event receivers cannot pull objects
// out from under the step. Main thread only.
#include <cstdint>

#include "Runtime/2D/Solver/Common/ScratchStack.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/PairManager.h"

namespace solver2d
{
class b2ContactEvents;
class b2Fixture;
class b2Joint;
class b2PairFilter;
struct b2FixtureChildEntry;
struct b2JointDefBase;

/// Hears each fixture a box query finds; false stops the query.
class b2FixtureQueryReceiver
{
public:
    virtual ~b2FixtureQueryReceiver() = default;
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

/// Hears each fixture child a box query finds; false stops the query.
class b2ChildQueryReceiver
{
public:
    virtual ~b2ChildQueryReceiver() = default;
    virtual bool ReportChild(b2FixtureChildEntry* entry) = 0;
};

/// Hears each ray hit; answers 0 to stop, a fraction to clip the ray there, 1 to go on unclipped
/// and a negative value to ignore the fixture.
class b2RayCastReceiver
{
public:
    virtual ~b2RayCastReceiver() = default;
    virtual float ReportHit(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};

class b2PhysicsWorld
{
public:
    enum Flags : int32_t
    {
        kNewFixture = 1 << 0,
        kLocked = 1 << 1,
        kClearForces = 1 << 2,
    };

    explicit b2PhysicsWorld(const b2Vec2& gravity);
    ~b2PhysicsWorld();
    b2PhysicsWorld(const b2PhysicsWorld&) = delete;
    b2PhysicsWorld& operator=(const b2PhysicsWorld&) = delete;

    /// Null restores nothing: a null filter admits every pair that passes the body-level test.
    void SetPairFilter(b2PairFilter* filter) { m_PairManager.m_Filter = filter; }
    /// A null receiver suppresses every event.
    void SetContactEvents(b2ContactEvents* events) { m_PairManager.m_Events = events; }
    void SetGravity(const b2Vec2& gravity) { m_Gravity = gravity; }
    const b2Vec2& GetGravity() const { return m_Gravity; }

    /// Null while locked.
    b2Body* CreateBody(const b2BodyDef& def);
    /// Removes the body's joints, contacts (touch-end for touching ones) and fixtures; nothing while locked.
    void RemoveBody(b2Body* body);
    /// Null while locked or for a kind without a joint class.
    b2Joint* CreateJoint(const b2JointDefBase* def);
    void RemoveJoint(b2Joint* joint);

    /// One time step.
    void RunStep(float stepTime, int32_t velocityPasses, int32_t positionPasses);

    void QueryBounds(b2FixtureQueryReceiver* receiver, const b2Bounds& bounds) const;
    void QueryBoundsEntries(b2ChildQueryReceiver* receiver, const b2Bounds& bounds) const;
    void CastRay(b2RayCastReceiver* receiver, const b2Vec2& point1, const b2Vec2& point2) const;

    bool IsLocked() const { return (m_Flags & kLocked) != 0; }
    int32_t GetBodyCount() const { return m_BodyCount; }
    int32_t GetJointCount() const { return m_JointCount; }
    int32_t GetContactCount() const { return m_PairManager.m_ContactCount; }
    b2Body* GetBodyList() const { return m_BodyList; }
    b2PairContact* GetContactList() const { return m_PairManager.m_ContactList; }
    const b2ScratchStack& GetScratchStack() const { return m_Stack; }

    SmallBlockPool m_Pool;
    b2ScratchStack m_Stack;
    int32_t m_Flags;
    b2PairManager m_PairManager;
    b2Body* m_BodyList = nullptr;
    b2Joint* m_JointList = nullptr;
    int32_t m_BodyCount = 0;
    int32_t m_JointCount = 0;
    b2Vec2 m_Gravity;
    // The four switches are fixed: sleeping, warm starting and continuous collision on, and the
    // step never stops after the first impact.
    static constexpr bool kAllowSleep = true;
    static constexpr bool kWarmStarting = true;
    static constexpr bool kContinuous = true;
    static constexpr bool kStopAfterFirstImpact = false;
    float m_PreviousInverseStepTime = 0.0f;
    bool m_StepComplete = true;
    /// Sensor fixtures in the world: without any, the end-of-step sensor refresh has nothing to do.
    /// Whatever makes or unmakes a sensor keeps it.
    int32_t m_SensorFixtureCount = 0;

private:
    /// Answers whether any body carries the bullet bit (seen while resetting the island bits).
    bool SolveIslands(const struct b2StepParams& step);
    void SolveContinuous(const struct b2StepParams& step, bool anyBullet);
    void FlagContactsForFiltering(b2Body* bodyA, b2Body* bodyB);
};
} // namespace solver2d
