#pragma once
// The abstract component behind every 2D joint (class 230): it links the solver body of the
// Rigidbody2D on its own GameObject with that of a connected Rigidbody2D, or with the world's
// static ground body, through one solver joint. It decides when the solver joint is built, rebuilt
// and removed, owns the settings every joint shares (connected body, collision between the joined
// bodies, break limits), puts breakable joints in the manager's break list and offers the reaction
// force and torque. A concrete joint fills a definition of its kind in CreateJoint and hands it to
// CreateSolverJoint.
//
// A joint has a solver joint exactly while it is enabled, its GameObject is active, that GameObject
// has a Rigidbody2D, the connected body (when it exists) is active and the two bodies differ. Stored
// data can lack the Rigidbody2D: such a joint builds nothing and its getters answer zero. Main
// thread.
#include <cstdint>

#include "Runtime/2D/Physics/Manager/Physics2DList.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Objects/Behaviours/Behaviour.h"

class Rigidbody2D;
namespace solver2d
{
class b2Body;
class b2Joint;
struct b2JointDefBase;
} // namespace solver2d

class Joint2D : public Behaviour
{
    QUELT_DECLARE_OBJECT_CLASS(Joint2D, Behaviour)

public:
    static constexpr int32_t kSerializedVersion = 4;
    /// Reaction over a shorter step is not measured (it would divide by almost nothing).
    static constexpr float kMinimumReactionStep = 0.0001f;

    Joint2D(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the break list.
    ~Joint2D() override;

    /// Registers "m_CollideConnected" as the old name of "m_EnableCollision" for every joint class.
    static void InitializeClass();

    /// Builds the solver joint of the concrete kind (through CreateSolverJoint) when it can exist.
    virtual void CreateJoint() = 0;
    /// Removes the solver joint. `forgetState` tells kinds that keep values across rebuilds (a
    /// reference angle) to let them go.
    virtual void DestroyJoint(bool forgetState);
    /// The own body is the definition's body B (a target joint pulls its own body).
    virtual bool SwapsBodies() const { return false; }
    virtual bool CanConnectBody() const { return true; }

    void ApplyLoadedState(int32_t mode) override;
    /// Break limits below 0 (or NaN) become 0.
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t deactivationMode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    /// "m_Enabled", "m_EnableCollision", "m_ConnectedRigidBody", "m_BreakForce", "m_BreakTorque";
    /// version 4. The remap kind visits the connected body.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// DestroyJoint(forgetState), then CreateJoint when enabled and active.
    void RecreateJoint(bool forgetState);

    // Script operations.
    /// The Rigidbody2D of the joint's GameObject; null for none.
    Rigidbody2D* GetAttachedRigidbody() const;
    int32_t GetConnectedBody() const { return m_ConnectedRigidBody; }
    /// Refused with a warning by kinds that connect no body.
    void SetConnectedBody(int32_t instanceID);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool enable);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    /// Negative or NaN stores 0; then joins (a finite limit) or leaves (both infinite) the break
    /// list. The solver joint is not rebuilt.
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    /// Zero without a solver joint or for a step below kMinimumReactionStep.
    Vector2f GetReactionForce(float step) const;
    float GetReactionTorque(float step) const;

    solver2d::b2Joint* GetSolverJoint() const { return m_SolverJoint; }
    bool WasCreatedWhilePlaying() const { return m_CreatedWhilePlaying; }
    Physics2DListNode<Joint2D>& GetJointLink() { return m_JointLink; }

protected:
    /// Completes the definition (bodies, user data, collision flag) and creates the solver joint.
    /// Nothing when inactive, without an own Rigidbody2D, or when both bodies are one (a warning
    /// each time).
    void CreateSolverJoint(solver2d::b2JointDefBase& definition);
    /// True when CreateJoint may go on: the GameObject is active and an existing connected body is
    /// on an active GameObject.
    bool CanCreateJoint() const;
    /// The own Rigidbody2D's solver body (created on demand); null without a Rigidbody2D.
    solver2d::b2Body* GetOwnSolverBody() const;
    /// The connected Rigidbody2D's solver body (created on demand), else the ground body.
    solver2d::b2Body* GetConnectedSolverBody() const;
    /// The connected Rigidbody2D when the stored reference names one that exists; else null.
    Rigidbody2D* GetConnectedRigidbody() const;
    bool IsEnabledAndActive() const;

    int32_t m_ConnectedRigidBody = 0;
    bool m_EnableCollision = false;
    float m_BreakForce;
    float m_BreakTorque;

private:
    /// Joins or leaves the manager's break list by the two limits.
    void UpdateBreakRegistration();

    bool m_CreatedWhilePlaying = false;
    /// The connected body's ID at the last build.
    int32_t m_BuiltConnection = 0;
    solver2d::b2Joint* m_SolverJoint = nullptr;
    /// In the manager's break list while breakable.
    Physics2DListNode<Joint2D> m_JointLink;
};
