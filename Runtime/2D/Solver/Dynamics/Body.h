#pragma once
// One rigid body of a world: pose, motion sweep, velocities, accumulated force, mass and sleep
// state, with its fixtures, joint links and contact links. Bodies are created and removed by the
// world (PhysicsWorld.h). Main thread only.
#include <cstdint>

#include "Runtime/2D/Solver/Common/SolverMath.h"

namespace solver2d
{
class b2Body;
class b2PhysicsWorld;
class b2Fixture;
class b2Joint;
class b2PairContact;
class b2Shape;
struct b2FixtureDef;

enum b2BodyType : int32_t
{
    kStaticBody = 0,
    kKinematicBody = 1,
    kDynamicBody = 2,
};

/// What a dynamic body's mass computation reads from, and reports to, the component that owns it.
class b2BodyOwner
{
public:
    virtual ~b2BodyOwner() = default;
    /// Whether the mass comes from the fixtures ("m_UseAutoMass").
    virtual bool UsesAutoMass() const = 0;
    /// The owner's mass ("m_Mass").
    virtual float GetOwnerMass() const = 0;
    virtual void SetOwnerMass(float mass) = 0;
    /// A rotational inertia set by script, if any.
    virtual bool GetScriptInertia(float* inertia) const = 0;
    /// A centre of mass set by script, if any (body coordinates).
    virtual bool GetScriptCenterOfMass(b2Vec2* center) const = 0;
    /// Called after every mass recomputation of the body.
    virtual void OnMassChanged(bool fromScript) = 0;
};

/// Filled completely by every creator: it has no defaults of its own.
struct b2BodyDef
{
    b2BodyType type;
    b2Vec2 position;
    float angle;
    b2Vec2 linearVelocity;
    float angularVelocity;
    float linearDamping;
    float angularDamping;
    bool allowSleep;
    bool awake;
    bool fixedRotation;
    bool bullet;
    bool active;
    b2BodyOwner* owner;
    float gravityScale;
};

/// A contact in a body's contact list (each contact holds two, one per body).
struct b2ContactLink
{
    b2Body* other;
    b2PairContact* contact;
    b2ContactLink* prev;
    b2ContactLink* next;
};

/// A joint in a body's joint list (each joint holds two, one per body).
struct b2JointLink
{
    b2Body* other;
    b2Joint* joint;
    b2JointLink* prev;
    b2JointLink* next;
};

class b2Body
{
public:
    enum Flags : uint16_t
    {
        kInIsland = 1 << 0,
        kAwake = 1 << 1,
        kSleepAllowed = 1 << 2,
        kBullet = 1 << 3,
        kFixedRotation = 1 << 4,
        kActive = 1 << 5,
    };

    b2Body(const b2BodyDef& def, b2PhysicsWorld* world);

    /// Mass, centre and inertia from the fixtures and the owner's settings; then the owner's hook.
    void RecomputeMass();
    /// Teleports the body (nothing while the world steps); velocities and sleep state stay.
    void PlaceAt(const b2Vec2& position, float angle);
    /// Nothing while the world steps or when unchanged.
    void ChangeType(b2BodyType type);
    /// Nothing while the world steps or when unchanged.
    void ChangeActive(bool active);
    void ChangeFixedRotation(bool fixedRotation);
    bool MayCollideWith(const b2Body* other) const;

    /// Null while the world steps.
    b2Fixture* CreateFixture(const b2FixtureDef& def, bool recomputeMass);
    /// Friction 0.2, restitution 0, no sensor, default filter, no owner; recomputes the mass.
    b2Fixture* CreateFixtureFromShape(const b2Shape* shape, float density);
    /// Destroys the fixture and its contacts (nothing for null or while the world steps).
    void DetachFixture(b2Fixture* fixture, bool recomputeMass);

    /// Moves every proxy over the step's motion (start pose to current pose).
    void RefreshProxies();
    /// The pose from the current sweep centre and angle.
    void SyncPose();
    /// Moves the sweep start to fraction f and the body there.
    void SweepTo(float fraction);
    /// Sets the awake bit of a non-static body; a static body is put to sleep instead.
    void Wake();
    /// Clears the awake bit and zeroes sleep time, velocities, force and torque.
    void PutToSleep();

    bool IsAwake() const { return (m_Flags & kAwake) != 0; }
    bool IsActive() const { return (m_Flags & kActive) != 0; }
    bool IsBullet() const { return (m_Flags & kBullet) != 0; }
    bool IsStatic() const { return m_Type == kStaticBody; }
    /// Awake and not static: what makes a contact worth refreshing.
    bool IsMoving() const { return IsAwake() && m_Type != kStaticBody; }
    float GetAngle() const { return m_Sweep.endAngle; }
    const b2Vec2& GetWorldCenter() const { return m_Sweep.endCenter; }

    b2BodyType m_Type;
    uint16_t m_Flags;
    int32_t m_IslandIndex;
    b2Pose m_Pose;
    b2MotionSweep m_Sweep;
    b2Vec2 m_LinearVelocity;
    float m_AngularVelocity;
    b2Vec2 m_Force;
    float m_Torque;
    b2PhysicsWorld* m_World;
    b2Body* m_Prev;
    b2Body* m_Next;
    b2Fixture* m_FixtureList;
    int32_t m_FixtureCount;
    b2JointLink* m_JointList;
    b2ContactLink* m_ContactList;
    float m_Mass, m_InvMass;
    /// About the centre of mass.
    float m_Inertia, m_InvInertia;
    float m_LinearDamping;
    float m_AngularDamping;
    float m_GravityScale;
    float m_SleepTime;
    b2BodyOwner* m_Owner;

private:
    void DestroyContacts();
    void TouchProxies();
};
} // namespace solver2d
