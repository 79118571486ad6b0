#pragma once
// The component that makes a GameObject a body of the 2D world (class 50). It owns one solver body
// from its first application on an active GameObject until it is deactivated or destroyed, keeps
// the body's settings in its serialized fields and turns every change of them into operations on
// that same body, its colliders and its joints: a body is never rebuilt for a setting change.
// Colliders attach their fixtures to the body of the nearest Rigidbody2D at or above them; the
// component keeps no list of them: the fixtures' owners on its body are that list. The manager
// (Physics2DManager.h) keeps it in a depth list while it has a body, steps the world and writes
// poses back. Main thread.
#include <cstdint>

#include "Runtime/2D/Physics/Bodies/Rigidbody2DPoseRecord.h"
#include "Runtime/2D/Physics/Manager/Physics2DList.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class Collider2D;
class GameObject;
namespace solver2d
{
class b2Joint;
}

class Rigidbody2D : public Component, public solver2d::b2BodyOwner
{
    QUELT_DECLARE_OBJECT_CLASS(Rigidbody2D, Component)

public:
    enum BodyType : int32_t
    {
        kDynamic = 0,
        kKinematic = 1,
        kStatic = 2,
    };
    enum Interpolation : int32_t
    {
        kInterpolateNone = 0,
        kInterpolate = 1,
        kExtrapolate = 2,
    };
    enum SleepMode : int32_t
    {
        kNeverSleep = 0,
        kStartAwake = 1,
        kStartAsleep = 2,
    };
    enum Constraints : int32_t
    {
        kFreezePositionX = 1,
        kFreezePositionY = 2,
        kFreezeRotation = 4,
    };
    static constexpr int32_t kSerializedVersion = 4;
    static constexpr float kMinMass = 0.0001f;
    static constexpr float kMaxValue = 1000000.0f;

    Rigidbody2D(MemLabelIdentifier label, ObjectCreationMode mode);
    /// Leaves the solver alone: the body went with Deactivate.
    ~Rigidbody2D() override;

    /// The "OnLayersChanged" handler (the body wakes); the class initialisation.
    static void InitializeClass();
    static void CleanupClass();

    /// The defaults of every serialized field.
    void Reset() override;
    /// Ranges and enumerations repaired; a NaN takes the field's default.
    void CheckConsistency() override;
    /// Builds the body on an active GameObject, then pushes the settings as the mode asks.
    void ApplyLoadedState(int32_t mode) override;
    /// DestroyBody(mode).
    void Deactivate(int32_t mode) override;

    /// Version 4; older data converts "m_FixedAngle" (version 1) and "m_IsKinematic" (version 3).
    QUELT_DECLARE_OBJECT_TRANSFERS

    // Body management.

    /// Builds the solver body when there is none (at the origin without an active GameObject).
    void CreateBody();
    /// Hands colliders and joints off and removes the body; mode 2: the object is being destroyed.
    void DestroyBody(int32_t mode);
    /// Rebuilds the freeze-position wheel joints at the current centre of mass (only removes them
    /// with `removeOnly`).
    void UpdateConstraints(bool removeOnly);
    void RefreshColliderContacts();
    void RecreateConnectedJoints();
    /// Puts a body whose pose went non-finite back at the origin, at rest.
    void ResetToOrigin();
    /// The body was teleported to its Transform: colliders re-touch, the body wakes, the freeze
    /// joints move and the joints are told.
    void RefreshAfterTeleport();
    void FindParentRigidbody(const Rigidbody2D* excluded);
    /// The rigid body `gameObject`'s colliders attach to (active ones only), or null.
    static Rigidbody2D* FindForGameObject(const GameObject& gameObject, const Rigidbody2D* excluded);
    /// Appends the distinct colliders with fixtures on the body; their number.
    int32_t GetAttachedColliders(dynamic_array<Collider2D*>& outColliders) const;
    void PrepareCollidersForRebuild();

    // Setters of the serialized state, each with its range.

    void SetBodyType(int32_t type, bool force);
    void SetSimulated(bool value, bool applyPose);
    void SetUseFullKinematicContacts(bool value);
    void SetUseAutoMass(bool value);
    /// Warns and keeps the mass while auto mass is on.
    void SetMass(float value);
    void SetLinearDrag(float value);
    void SetAngularDrag(float value);
    void SetGravityScale(float value);
    void SetSharedMaterial(int32_t materialInstanceID);
    void SetInterpolation(int32_t value);
    void SetSleepMode(int32_t value);
    void SetCollisionDetection(int32_t value);
    void SetConstraints(int32_t value);
    void SetFreezeRotation(bool value);
    /// A dynamic body is made kinematic in the solver while dragged; "m_BodyType" stays.
    void SetDragBehaviour(bool dragged);

    // Motion through the pose record, for one step.

    /// Coordinates are kept in [-1000000, 1000000]; a NaN target moves nothing.
    void MovePosition(const Vector2f& target);
    /// Degrees, kept in [-1000000, 1000000]; NaN moves nothing.
    void MoveRotation(float angle);

    BodyType GetBodyType() const { return BodyType(m_BodyType); }
    bool GetSimulated() const { return m_Simulated; }
    bool GetUseFullKinematicContacts() const { return m_UseFullKinematicContacts; }
    bool GetUseAutoMass() const { return m_UseAutoMass; }
    float GetMass() const { return m_Mass; }
    float GetLinearDrag() const { return m_LinearDrag; }
    float GetAngularDrag() const { return m_AngularDrag; }
    float GetGravityScale() const { return m_GravityScale; }
    int32_t GetSharedMaterial() const { return m_Material; }
    int32_t GetInterpolation() const { return m_Interpolate; }
    int32_t GetSleepMode() const { return m_SleepingMode; }
    int32_t GetCollisionDetection() const { return m_CollisionDetection; }
    int32_t GetConstraints() const { return m_Constraints; }
    bool GetFreezeRotation() const { return (m_Constraints & kFreezeRotation) != 0; }
    /// Zero for a static body or one without a solver body; the saved velocity while a
    /// MovePosition is pending.
    Vector2f GetVelocity() const;
    /// Degrees per second, with the same rules.
    float GetAngularVelocity() const;

    /// The solver body, null when none.
    solver2d::b2Body* GetBody() const { return m_Body; }
    solver2d::b2Joint* GetPositionXJoint() const { return m_PositionXJoint; }
    solver2d::b2Joint* GetPositionYJoint() const { return m_PositionYJoint; }
    Rigidbody2D* GetParentRigidbody() const { return m_ParentRigidbody; }
    Rigidbody2DPoseRecord& GetPoseRecord() { return m_PoseRecord; }
    const Rigidbody2DPoseRecord& GetPoseRecord() const { return m_PoseRecord; }
    Physics2DListNode<Rigidbody2D>& GetDepthLink() { return m_DepthLink; }
    /// Asks for the cache lines that placing the body after a Transform change reads and writes:
    /// from the solver body pointer through the pose record, which lie together.
    void PrefetchPlacementFields() const
    {
        const char* begin = reinterpret_cast<const char*>(&m_Body);
        const char* end = reinterpret_cast<const char*>(&m_PoseRecord + 1);
        for (const char* line = begin; line < end; line += 64)
            __builtin_prefetch(line);
        __builtin_prefetch(end - 1);
    }

    // The solver's questions about mass (b2BodyOwner).
    bool UsesAutoMass() const override { return m_UseAutoMass; }
    float GetOwnerMass() const override { return m_Mass; }
    void SetOwnerMass(float mass) override;
    bool GetScriptInertia(float* inertia) const override;
    bool GetScriptCenterOfMass(solver2d::b2Vec2* center) const override;
    void OnMassChanged(bool fromScript) override;

    /// The solver's type for a component body type: Dynamic 2, Kinematic 1, anything else 0.
    static solver2d::b2BodyType ToSolverBodyType(int32_t type);

private:
    /// ResetHistory(true) and both pending moves ended.
    void EndMoves();

    // Serialized.
    int32_t m_BodyType = kDynamic;
    bool m_Simulated = true;
    bool m_UseFullKinematicContacts = false;
    bool m_UseAutoMass = false;
    float m_Mass = 1.0f;
    float m_LinearDrag = 0.0f;
    float m_AngularDrag = 0.05f;
    float m_GravityScale = 1.0f;
    int32_t m_Material = 0;
    int32_t m_Interpolate = kInterpolateNone;
    int32_t m_SleepingMode = kStartAwake;
    int32_t m_CollisionDetection = 0;
    int32_t m_Constraints = 0;

    // Run time; the two overrides are written only by script setters and never cleared.
    bool m_HasCenterOfMassOverride = false;
    bool m_HasInertiaOverride = false;
    Vector2f m_CenterOfMassOverride = Vector2f(0.0f, 0.0f);
    float m_InertiaOverride = 1.0f;
    solver2d::b2Body* m_Body = nullptr;
    solver2d::b2Joint* m_PositionXJoint = nullptr;
    solver2d::b2Joint* m_PositionYJoint = nullptr;
    Physics2DListNode<Rigidbody2D> m_DepthLink;
    Rigidbody2DPoseRecord m_PoseRecord;
    Rigidbody2D* m_ParentRigidbody = nullptr;
};

/// The angle (radians) about z of a world rotation: 2·atan2(z, |w|), z negated when w < 0.
float Physics2DAngleOfRotation(const Quaternionf& rotation);
