#pragma once
// What every joint shares: its kind, its place in the world's list and in its two bodies' joint
// lists, the island flag and the three solver operations the island drives. The factory makes a
// joint through the class slot of its kind; the joint solvers fill the slots, and a kind whose slot
// is empty is refused.
#include <cstdint>

#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Dynamics/StepParams.h"

namespace solver2d
{
class SmallBlockPool;

enum b2JointKind : int32_t
{
    kJointNone = 0,
    kJointRevolute = 1,
    kJointPrismatic = 2,
    kJointDistance = 3,
    kJointMouse = 5,
    kJointWheel = 7,
    kJointWeld = 8,
    kJointFriction = 9,
    kJointRope = 10,
    kJointMotor = 11,
};

/// The fields every joint definition begins with.
struct b2JointDefBase
{
    b2JointKind type = kJointNone;
    void* userData = nullptr;
    b2Body* bodyA = nullptr;
    b2Body* bodyB = nullptr;
    /// When false, the fixtures of the two bodies do not collide while the joint exists.
    bool collideConnected = false;
};

class b2Joint;

/// How the factory makes and unmakes the joints of one kind: the block size of its class in the
/// world's pool and the construction of a joint from its definition in that block.
struct b2JointClassSlot
{
    int32_t size;
    b2Joint* (*construct)(void* block, const struct b2JointDefBase* def);
};

/// Fills (or, with null, empties) the slot of a kind; kinds outside 1 to 11 are ignored. Main
/// thread, while no world holds a joint of the kind.
void SetJointClassSlot(int32_t kind, const b2JointClassSlot* slot);

class b2Joint
{
public:
    virtual b2Vec2 GetWorldAnchorA() const = 0;
    virtual b2Vec2 GetWorldAnchorB() const = 0;
    virtual b2Vec2 GetReactionForce(float inverseStepTime) const = 0;
    virtual float GetReactionTorque(float inverseStepTime) const = 0;
    virtual ~b2Joint() = default;
    virtual void PrepareVelocitySolve(const b2SolverContext& context) = 0;
    virtual void SolveVelocity(const b2SolverContext& context) = 0;
    virtual bool SolvePosition(const b2SolverContext& context) = 0;

    /// The joint of the definition's kind from the pool; null for a kind whose slot is empty.
    static b2Joint* CreateFromDef(const b2JointDefBase* def, SmallBlockPool* pool);
    /// Runs the destructor and returns the joint's block.
    static void DestroyWithPool(b2Joint* joint, SmallBlockPool* pool);

    b2JointKind m_Kind;
    b2Joint* m_Prev = nullptr;
    b2Joint* m_Next = nullptr;
    b2JointLink m_LinkA = {};
    b2JointLink m_LinkB = {};
    b2Body* m_BodyA;
    b2Body* m_BodyB;
    bool m_IslandFlag = false;
    bool m_CollideConnected;
    void* m_UserData;

protected:
    explicit b2Joint(const b2JointDefBase* def)
        : m_Kind(def->type), m_BodyA(def->bodyA), m_BodyB(def->bodyB), m_CollideConnected(def->collideConnected),
          m_UserData(def->userData)
    {
    }
};
} // namespace solver2d
