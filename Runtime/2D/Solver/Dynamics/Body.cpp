/*
 * Keeps a rigid body's mass, pose, sweep, fixtures and contacts consistent with one another.
 * Fixtures feed RecomputeMass, which fixes the centre of mass; the sweep tracks that centre, and
 * SyncPose turns it back into the pose of the body origin. Changes of type, activity or fixtures
 * must also reach the world's broad phase and pair manager, so those methods update proxies and
 * remove contacts themselves. Several of them do nothing while the world is locked, because a step
 * may be using the same lists. Fixture memory comes from the world's pool and goes back there.
 */
#include "Runtime/2D/Solver/Dynamics/Body.h"

#include <new>

#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Joints/Joint.h"
#include "Runtime/2D/Solver/Dynamics/PairContact.h"
#include "Runtime/2D/Solver/Dynamics/PhysicsWorld.h"

namespace solver2d
{
b2Body::b2Body(const b2BodyDef& def, b2PhysicsWorld* world)
{
    m_Type = def.type;
    m_Flags = 0;
    if (def.bullet)
        m_Flags |= kBullet;
    if (def.fixedRotation)
        m_Flags |= kFixedRotation;
    if (def.allowSleep)
        m_Flags |= kSleepAllowed;
    if (def.awake)
        m_Flags |= kAwake;
    if (def.active)
        m_Flags |= kActive;
    // The centre of mass coincides with the body origin until RecomputeMass finds another one, so
    // both sweep centres can start at the definition's position.
    m_IslandIndex = 0;
    m_Pose.position = def.position;
    m_Pose.rotation = b2Rotation::FromAngle(def.angle);
    m_Sweep.centerInBody = kVec2Zero;
    m_Sweep.startCenter = def.position;
    m_Sweep.endCenter = def.position;
    m_Sweep.startAngle = def.angle;
    m_Sweep.endAngle = def.angle;
    m_Sweep.startFraction = 0.0f;
    m_LinearVelocity = def.linearVelocity;
    m_AngularVelocity = def.angularVelocity;
    m_Force = kVec2Zero;
    m_Torque = 0.0f;
    m_World = world;
    m_Prev = nullptr;
    m_Next = nullptr;
    m_FixtureList = nullptr;
    m_FixtureCount = 0;
    m_JointList = nullptr;
    m_ContactList = nullptr;
    // A dynamic body starts with mass 1, which is its own inverse; for the other types 0 stands
    // for an infinite mass. Inverse inertia stays 0 until RecomputeMass runs.
    m_Mass = m_Type == kDynamicBody ? 1.0f : 0.0f;
    m_InvMass = m_Mass;
    m_Inertia = 0.0f;
    m_InvInertia = 0.0f;
    m_LinearDamping = def.linearDamping;
    m_AngularDamping = def.angularDamping;
    m_GravityScale = def.gravityScale;
    m_SleepTime = 0.0f;
    m_Owner = def.owner;
}

// Sums the solid fixtures, lets the owner override mass, inertia and centre, then moves the sweep
// to the new centre. The order matters: inertia is shifted with the fixtures' centre before a
// scripted centre may replace it.
void b2Body::RecomputeMass()
{
    m_Mass = 0.0f;
    m_InvMass = 0.0f;
    m_Inertia = 0.0f;
    m_InvInertia = 0.0f;
    m_Sweep.centerInBody = kVec2Zero;

    if (m_Type != kDynamicBody)
    {
        // With the local centre reset to zero, the centre of mass is the body origin again, and
        // the sweep is collapsed so that no motion is left in it.
        m_Sweep.startCenter = m_Pose.position;
        m_Sweep.endCenter = m_Pose.position;
        m_Sweep.startAngle = m_Sweep.endAngle;
        return;
    }

    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 center = kVec2Zero;
    for (b2Fixture* fixture = m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
    {
        // Sensors and fixtures without density add no mass, and their cached mass properties are
        // left as they were.
        if (fixture->m_Density == 0.0f || fixture->m_IsSensor)
            continue;
        b2MassProperties properties;
        fixture->m_Shape->ComputeMassProperties(&properties, fixture->m_Density);
        fixture->m_MassCache = properties;
        mass += properties.mass;
        center += properties.mass * properties.center;
        inertia += properties.I;
    }

    if (mass > 0.0f)
    {
        m_InvMass = 1.0f / mass;
        // The sum is weighted by mass: fixtures of mass 2 at x = 0 and mass 6 at x = 4 give 24 / 8
        // = 3.
        center = {center.x / mass, center.y / mass};
    }
    else
    {
        // Without any solid mass the body counts as mass 1, centred on its origin, so a dynamic
        // body does not end up immovable here. With auto mass, this 1 is also what the owner
        // receives.
        mass = 1.0f;
        m_InvMass = 1.0f;
    }
    m_Mass = mass;

    // A body without owner (only tests make one) keeps the fixtures' values.
    b2BodyOwner* owner = m_Owner;
    if (owner != nullptr && owner->UsesAutoMass())
    {
        m_Mass = m_Mass < 0.0001f ? 0.0001f : (m_Mass > 1000000.0f ? 1000000.0f : m_Mass);
        owner->SetOwnerMass(m_Mass);
    }
    float ownerMass = owner != nullptr ? owner->GetOwnerMass() : m_Mass;
    float scriptInertia = 0.0f;
    bool hasScriptInertia = owner != nullptr && owner->GetScriptInertia(&scriptInertia);

    if ((m_Flags & kFixedRotation) != 0)
    {
        // Zero inverse inertia makes impulses and torques unable to turn the body, while it still
        // moves with the owner's mass.
        m_Mass = ownerMass;
        m_InvMass = m_Mass != 0.0f ? 1.0f / m_Mass : 0.0f;
        m_Inertia = 0.0f;
        m_InvInertia = 0.0f;
    }
    else
    {
        if (inertia > 0.0f)
        {
            // Parallel axis shift from the body origin to the centre of mass: the example of
            // masses 2 and 6 loses 8 * 3 * 3 = 72. Rounding could push the result to zero or
            // below, hence the floor.
            inertia = inertia - m_Mass * Dot(center, center);
            if (inertia < kSolverEpsilon)
                inertia = kSolverEpsilon;
            if (hasScriptInertia)
                inertia = scriptInertia;
            else
                inertia *= ownerMass / m_Mass;
        }
        else
        {
            inertia = hasScriptInertia ? scriptInertia : 1.0f;
        }
        m_Mass = ownerMass;
        m_InvMass = m_Mass != 0.0f ? 1.0f / m_Mass : 0.0f;
        m_Inertia = inertia;
        m_InvInertia = inertia != 0.0f ? 1.0f / inertia : 0.0f;
    }

    b2Vec2 scriptCenter;
    if (owner != nullptr && owner->GetScriptCenterOfMass(&scriptCenter))
        center = scriptCenter;

    b2Vec2 oldCenter = m_Sweep.endCenter;
    m_Sweep.centerInBody = center;
    m_Sweep.endCenter = Apply(m_Pose, center);
    m_Sweep.startCenter = m_Sweep.endCenter;
    // The linear velocity is that of the centre of mass, so moving the centre on a spinning body
    // changes it. With angular velocity 2 and a centre moved by (1, 0), it gains (0, 2).
    m_LinearVelocity += Cross(m_AngularVelocity, m_Sweep.endCenter - oldCenter);

    if (owner != nullptr)
        owner->OnMassChanged(false);
}

// The position is that of the body origin, not of the centre of mass, which is derived from it.
// Start and end of the sweep become equal, so the jump is not seen as motion, and the proxies get
// the same pose twice for the same reason.
void b2Body::PlaceAt(const b2Vec2& position, float angle)
{
    if (m_World->IsLocked())
        return;
    m_Pose.rotation = b2Rotation::FromAngle(angle);
    m_Pose.position = position;
    m_Sweep.endCenter = Apply(m_Pose, m_Sweep.centerInBody);
    m_Sweep.endAngle = angle;
    m_Sweep.startCenter = m_Sweep.endCenter;
    m_Sweep.startAngle = angle;
    b2ProxyBroadPhase* broadPhase = &m_World->m_PairManager.m_BroadPhase;
    for (b2Fixture* fixture = m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
        fixture->UpdateProxies(broadPhase, m_Pose, m_Pose);
}

void b2Body::DestroyContacts()
{
    b2ContactLink* link = m_ContactList;
    while (link != nullptr)
    {
        // The link belongs to the contact being removed, so its successor must be read first.
        b2ContactLink* next = link->next;
        m_World->m_PairManager.RemoveContact(link->contact);
        link = next;
    }
    m_ContactList = nullptr;
}

// Puts the proxies back in the broad phase's queue, so that pairs are looked for again even though
// the body has not moved.
void b2Body::TouchProxies()
{
    b2ProxyBroadPhase* broadPhase = &m_World->m_PairManager.m_BroadPhase;
    for (b2Fixture* fixture = m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
    {
        for (int32_t i = 0; i < fixture->m_ProxyCount; ++i)
            broadPhase->RequeueProxy(fixture->m_Children[i].proxyId);
    }
}

// The type is stored first because RecomputeMass, Wake and the later pairing all depend on it. Old
// contacts are dropped since the type also decides which pairs may collide, and the proxies are
// queued only after that.
void b2Body::ChangeType(b2BodyType type)
{
    if (m_World->IsLocked() || m_Type == type)
        return;
    m_Type = type;
    RecomputeMass();
    if (m_Type == kStaticBody)
    {
        m_LinearVelocity = kVec2Zero;
        m_AngularVelocity = 0.0f;
        m_Sweep.startAngle = m_Sweep.endAngle;
        m_Sweep.startCenter = m_Sweep.endCenter;
        RefreshProxies();
    }
    // For a body that just became static this ends in PutToSleep. Otherwise Wake leaves force and
    // torque alone, so they are cleared separately below.
    Wake();
    m_Force = kVec2Zero;
    m_Torque = 0.0f;
    DestroyContacts();
    TouchProxies();
}

// Refused while the world steps: deactivating destroys contacts and proxies that the narrow phase
// or the island walk may still hold.
void b2Body::ChangeActive(bool active)
{
    if (m_World->IsLocked() || active == IsActive())
        return;
    b2ProxyBroadPhase* broadPhase = &m_World->m_PairManager.m_BroadPhase;
    if (active)
    {
        m_Flags |= kActive;
        // No contacts are made here; the proxies only make the body visible to the broad phase.
        for (b2Fixture* fixture = m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
            fixture->AddProxies(broadPhase, m_Pose);
        return;
    }
    m_Flags &= ~static_cast<uint16_t>(kActive);
    for (b2Fixture* fixture = m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
        fixture->RemoveProxies(broadPhase);
    DestroyContacts();
}

void b2Body::ChangeFixedRotation(bool fixedRotation)
{
    bool current = (m_Flags & kFixedRotation) != 0;
    if (current == fixedRotation)
        return;
    if (fixedRotation)
        m_Flags |= kFixedRotation;
    else
        m_Flags &= ~static_cast<uint16_t>(kFixedRotation);
    // Zeroed in both directions of the change, and before RecomputeMass, so that a shift of the
    // centre adds nothing to the linear velocity.
    m_AngularVelocity = 0.0f;
    RecomputeMass();
}

// Only two static bodies are refused by type; kinematic pairs pass. Since a joint has a link in
// the list of both its bodies, searching this body's list is enough, and a single joint that
// forbids collision outweighs others that allow it.
bool b2Body::MayCollideWith(const b2Body* other) const
{
    if (m_Type == kStaticBody && other->m_Type == kStaticBody)
        return false;
    for (const b2JointLink* link = m_JointList; link != nullptr; link = link->next)
    {
        if (link->other == other && !link->joint->m_CollideConnected)
            return false;
    }
    return true;
}

b2Fixture* b2Body::CreateFixture(const b2FixtureDef& def, bool recomputeMass)
{
    if (m_World->IsLocked())
        return nullptr;
    SmallBlockPool* pool = &m_World->m_Pool;
    // Built in place in pool memory, so DetachFixture has to run the destructor by hand and free
    // the same size.
    b2Fixture* fixture = new (pool->Allocate(sizeof(b2Fixture))) b2Fixture();
    fixture->Initialize(pool, this, def);
    if (IsActive())
        fixture->AddProxies(&m_World->m_PairManager.m_BroadPhase, m_Pose);
    fixture->m_Next = m_FixtureList;
    m_FixtureList = fixture;
    ++m_FixtureCount;
    fixture->m_Body = this;
    m_World->m_SensorFixtureCount += fixture->m_IsSensor ? 1 : 0;
    // A fixture without density cannot change the sums, so the recomputation is skipped for it.
    if (recomputeMass && fixture->m_Density > 0.0f)
        RecomputeMass();
    m_World->m_Flags |= b2PhysicsWorld::kNewFixture;
    return fixture;
}

b2Fixture* b2Body::CreateFixtureFromShape(const b2Shape* shape, float density)
{
    b2FixtureDef def;
    def.shape = shape;
    def.owner = nullptr;
    def.friction = 0.2f;
    def.restitution = 0.0f;
    def.density = density;
    def.isSensor = false;
    def.filter = b2CollisionFilter();
    return CreateFixture(def, true);
}

void b2Body::DetachFixture(b2Fixture* fixture, bool recomputeMass)
{
    if (fixture == nullptr || m_World->IsLocked() || fixture->m_Body != this)
        return;

    // Walking the address of the link, not the node, lets the head be unlinked like any other. In
    // A, B, C, removing B stops at A's m_Next, which then receives C.
    b2Fixture** node = &m_FixtureList;
    while (*node != nullptr && *node != fixture)
        node = &(*node)->m_Next;
    if (*node == nullptr)
        return;
    *node = fixture->m_Next;

    // Contacts point at the fixture, so they must go before it is destroyed. Contacts of the
    // body's other fixtures stay.
    b2ContactLink* link = m_ContactList;
    while (link != nullptr)
    {
        b2PairContact* contact = link->contact;
        link = link->next;
        if (contact->m_FixtureA == fixture || contact->m_FixtureB == fixture)
            m_World->m_PairManager.RemoveContact(contact);
    }

    SmallBlockPool* pool = &m_World->m_Pool;
    m_World->m_SensorFixtureCount -= fixture->m_IsSensor ? 1 : 0;
    // An inactive body has already given up its proxies in ChangeActive.
    if (IsActive())
        fixture->RemoveProxies(&m_World->m_PairManager.m_BroadPhase);
    fixture->m_Body = nullptr;
    fixture->m_Next = nullptr;
    fixture->Release(pool);
    fixture->~b2Fixture();
    pool->Free(fixture, sizeof(b2Fixture));
    --m_FixtureCount;
    // Runs last, when the fixture is out of the list and no longer counted.
    if (recomputeMass)
        RecomputeMass();
}

void b2Body::RefreshProxies()
{
    b2Pose start;
    start.rotation = b2Rotation::FromAngle(m_Sweep.startAngle);
    // The sweep stores centres of mass, while proxies need the pose of the body origin, so the
    // rotated local centre is subtracted.
    start.position = m_Sweep.startCenter - Rotate(start.rotation, m_Sweep.centerInBody);
    b2ProxyBroadPhase* broadPhase = &m_World->m_PairManager.m_BroadPhase;
    for (b2Fixture* fixture = m_FixtureList; fixture != nullptr; fixture = fixture->m_Next)
        fixture->UpdateProxies(broadPhase, start, m_Pose);
}

// The rotation must be set first, as the position depends on it. With local centre (1, 0), world
// centre (5, 0) and a quarter turn, the rotated centre is (0, 1) and the origin lands at (5, -1).
void b2Body::SyncPose()
{
    m_Pose.rotation = b2Rotation::FromAngle(m_Sweep.endAngle);
    m_Pose.position = m_Sweep.endCenter - Rotate(m_Pose.rotation, m_Sweep.centerInBody);
}

// Advance moves the start of the sweep; copying it to the end drops the rest of the motion.
// Proxies are not updated here, so a caller that needs them current must refresh them.
void b2Body::SweepTo(float fraction)
{
    m_Sweep.Advance(fraction);
    m_Sweep.endCenter = m_Sweep.startCenter;
    m_Sweep.endAngle = m_Sweep.startAngle;
    SyncPose();
}

void b2Body::Wake()
{
    if (m_Type == kStaticBody)
    {
        PutToSleep();
        return;
    }
    // A body already awake keeps its sleep time, so repeated calls do not restart the count.
    if ((m_Flags & kAwake) == 0)
    {
        m_Flags |= kAwake;
        m_SleepTime = 0.0f;
    }
}

void b2Body::PutToSleep()
{
    m_Flags &= ~static_cast<uint16_t>(kAwake);
    m_SleepTime = 0.0f;
    m_LinearVelocity = kVec2Zero;
    m_AngularVelocity = 0.0f;
    m_Force = kVec2Zero;
    m_Torque = 0.0f;
}
} // namespace solver2d
