#pragma once
// A contact exists for every pair of fixture children whose fat boxes overlap and that pass the
// filters. It holds the pair's manifold, the mixed material values and the state of the solver and
// the continuous phase. The class serving a pair of shape types comes from a 5 by 5 register;
// edges and chains never collide with edges or chains. Contacts live in the world's block pool.
#include <cstdint>

#include "Runtime/2D/Solver/Collision/Manifold.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"

namespace solver2d
{
class b2ContactEvents;
class b2Fixture;
class SmallBlockPool;

class b2PairContact
{
public:
    enum Flags : uint32_t
    {
        kInIsland = 1u << 0,
        kTouching = 1u << 1,
        kEnabled = 1u << 2,
        kNeedsFiltering = 1u << 3,
        kImpactValid = 1u << 5,
        kKeepDisabled = 1u << 6,
    };

    using CreateFunction = b2PairContact* (*)(b2Fixture* fixtureA, int32_t childA, b2Fixture* fixtureB, int32_t childB,
        SmallBlockPool* pool);
    using DestroyFunction = void (*)(b2PairContact* contact, SmallBlockPool* pool);

    virtual void ComputeManifold(b2ContactManifold* manifold, const b2Pose& poseA, const b2Pose& poseB) = 0;
    virtual ~b2PairContact() = default;

    /// A contact for the pair, with the fixtures in the order its class expects; null when the
    /// shape types never collide.
    static b2PairContact* Make(b2Fixture* fixtureA, int32_t childA, b2Fixture* fixtureB, int32_t childB,
        SmallBlockPool* pool);
    /// Wakes the bodies of a contact that had points and returns it to the pool.
    static void Discard(b2PairContact* contact, SmallBlockPool* pool);
    /// Recomputes the contact for the bodies' current poses and raises events (none for null).
    void Refresh(b2ContactEvents* events);

    bool IsTouching() const { return (m_Flags & kTouching) != 0; }
    bool IsEnabled() const { return (m_Flags & kEnabled) != 0; }
    void SetEnabled(bool enabled)
    {
        if (enabled)
            m_Flags |= kEnabled;
        else
            m_Flags &= ~static_cast<uint32_t>(kEnabled);
    }
    b2Fixture* GetFixtureA() const { return m_FixtureA; }
    b2Fixture* GetFixtureB() const { return m_FixtureB; }
    b2Body* GetBodyA() const;
    b2Body* GetBodyB() const;
    const b2ContactManifold& GetManifold() const { return m_Manifold; }

    uint32_t m_Flags;
    b2PairContact* m_Prev;
    b2PairContact* m_Next;
    /// In body A's contact list (other = body B), and in body B's (other = body A).
    b2ContactLink m_LinkA;
    b2ContactLink m_LinkB;
    b2Fixture* m_FixtureA;
    b2Fixture* m_FixtureB;
    int32_t m_ChildA;
    int32_t m_ChildB;
    b2ContactManifold m_Manifold;
    /// The shapes' radii at creation and at every non-sensor refresh, read by the solver.
    float m_RadiusA;
    float m_RadiusB;
    int32_t m_ImpactCount;
    float m_ImpactFraction;
    float m_Friction;
    float m_Restitution;
    float m_SurfaceSpeed;

protected:
    b2PairContact(b2Fixture* fixtureA, int32_t childA, b2Fixture* fixtureB, int32_t childB);
};

/// The mixing rules: friction sqrt(a * b), restitution the larger.
float MixFriction(float frictionA, float frictionB);
float MixRestitution(float restitutionA, float restitutionB);
} // namespace solver2d
