/*
 * Manages the life of a contact between two fixture children. Make and Discard find the concrete
 * class through the register, keyed by the two shape types. In between, Refresh recomputes the
 * manifold at the bodies' current poses, carries impulses over, updates the touching flag and only
 * then raises events. Sensor pairs take a shorter path that yields a touching state but no points.
 */
#include "Runtime/2D/Solver/Dynamics/PairContact.h"

#include <cmath>

#include "Runtime/2D/Solver/Collision/Distance.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Dynamics/ContactEvents.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Dynamics/PairContactRegister.h"

namespace solver2d
{
// Friction 0.4 and 0.9 mix to 0.6, and a zero on either side makes the contact frictionless. The
// product must not be negative.
float MixFriction(float frictionA, float frictionB)
{
    return std::sqrt(frictionA * frictionB);
}

float MixRestitution(float restitutionA, float restitutionB)
{
    return restitutionA > restitutionB ? restitutionA : restitutionB;
}

b2PairContact::b2PairContact(b2Fixture* fixtureA, int32_t childA, b2Fixture* fixtureB, int32_t childB)
{
    m_Flags = kEnabled;
    m_FixtureA = fixtureA;
    m_FixtureB = fixtureB;
    m_ChildA = childA;
    m_ChildB = childB;
    m_Manifold.pointCount = 0;
    m_Prev = nullptr;
    m_Next = nullptr;
    m_LinkA = {nullptr, nullptr, nullptr, nullptr};
    m_LinkB = {nullptr, nullptr, nullptr, nullptr};
    m_ImpactCount = 0;
    m_ImpactFraction = 1.0f;
    // Mixed once, here; Refresh does not mix again, so it does not pick up a later change to a
    // fixture's material.
    m_Friction = MixFriction(fixtureA->m_Friction, fixtureB->m_Friction);
    m_Restitution = MixRestitution(fixtureA->m_Restitution, fixtureB->m_Restitution);
    m_SurfaceSpeed = 0.0f;
    m_RadiusA = fixtureA->m_Shape->m_radius;
    m_RadiusB = fixtureB->m_Shape->m_radius;
}

b2Body* b2PairContact::GetBodyA() const
{
    return m_FixtureA->m_Body;
}

b2Body* b2PairContact::GetBodyB() const
{
    return m_FixtureB->m_Body;
}

b2PairContact* b2PairContact::Make(b2Fixture* fixtureA, int32_t childA, b2Fixture* fixtureB, int32_t childB,
    SmallBlockPool* pool)
{
    const b2PairContactRegisterEntry& entry = GetPairContactRegisterEntry(fixtureA->m_Shape->m_type,
        fixtureB->m_Shape->m_type);
    if (entry.create == nullptr)
        return nullptr;
    if (entry.primary)
        return entry.create(fixtureA, childA, fixtureB, childB, pool);
    // This is a mirror entry, so the arguments are exchanged: a circle passed with a polygon
    // becomes fixture B. Callers must read the order from the contact, not from their own
    // arguments.
    return entry.create(fixtureB, childB, fixtureA, childA, pool);
}

void b2PairContact::Discard(b2PairContact* contact, SmallBlockPool* pool)
{
    b2Fixture* fixtureA = contact->m_FixtureA;
    b2Fixture* fixtureB = contact->m_FixtureB;
    // A sleeping body may have rested on this contact and must react to its loss.
    if (contact->m_Manifold.pointCount > 0 && !fixtureA->m_IsSensor && !fixtureB->m_IsSensor)
    {
        fixtureA->m_Body->Wake();
        fixtureB->m_Body->Wake();
    }
    // Reads both shapes, so a contact has to be discarded before its fixtures are released.
    const b2PairContactRegisterEntry& entry = GetPairContactRegisterEntry(fixtureA->m_Shape->m_type,
        fixtureB->m_Shape->m_type);
    entry.destroy(contact, pool);
}

void b2PairContact::Refresh(b2ContactEvents* events)
{
    b2ContactManifold previous = m_Manifold;
    // A disabling made in BeforeSolve lasts until the next refresh unless kKeepDisabled is set
    // too.
    if ((m_Flags & kKeepDisabled) == 0)
        m_Flags |= kEnabled;
    bool wasTouching = (m_Flags & kTouching) != 0;

    bool sensor = m_FixtureA->m_IsSensor || m_FixtureB->m_IsSensor;
    b2Body* bodyA = m_FixtureA->m_Body;
    b2Body* bodyB = m_FixtureB->m_Body;
    bool touching;
    if (sensor)
    {
        touching = b2ShapesOverlap(m_FixtureA->m_Shape, m_ChildA, m_FixtureB->m_Shape, m_ChildB, bodyA->m_Pose,
            bodyB->m_Pose);
        m_Manifold.pointCount = 0;
    }
    else
    {
        m_RadiusA = m_FixtureA->m_Shape->m_radius;
        m_RadiusB = m_FixtureB->m_Shape->m_radius;
        ComputeManifold(&m_Manifold, bodyA->m_Pose, bodyB->m_Pose);
        touching = m_Manifold.pointCount > 0;
        // Warm starting: a point keeps the impulses of the previous point with its feature key.
        for (int32_t i = 0; i < m_Manifold.pointCount; ++i)
        {
            b2ManifoldPoint& point = m_Manifold.points[i];
            // With old keys 7 and 9 and new keys 9 and 12, the first point inherits the impulses
            // of 9 and the second starts from zero.
            point.normalImpulse = 0.0f;
            point.tangentImpulse = 0.0f;
            for (int32_t j = 0; j < previous.pointCount; ++j)
            {
                if (previous.points[j].id.key == point.id.key)
                {
                    point.normalImpulse = previous.points[j].normalImpulse;
                    point.tangentImpulse = previous.points[j].tangentImpulse;
                    break;
                }
            }
        }
        // Only a change wakes the bodies; waking them on every refresh would keep a resting pair
        // from falling asleep.
        if (touching != wasTouching)
        {
            bodyA->Wake();
            bodyB->Wake();
        }
    }

    if (touching)
        m_Flags |= kTouching;
    else
        m_Flags &= ~static_cast<uint32_t>(kTouching);

    // The flags are already current, so IsTouching gives the new state inside the callbacks.
    if (events == nullptr)
        return;
    if (!wasTouching && touching)
        events->OnTouchBegin(this);
    if (wasTouching && !touching)
        events->OnTouchEnd(this);
    if (!sensor && touching)
        events->BeforeSolve(this, &previous);
}
} // namespace solver2d
