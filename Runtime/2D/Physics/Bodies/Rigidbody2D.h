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
struct QueryFilter2D;
struct RaycastHit2D;
struct RootMotionData;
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

    // Motion through the pose record, for one step (Rigidbody2DMotion.cpp).

    /// Coordinates are kept in [-1000000, 1000000]; a NaN target moves nothing. A static body
    /// refuses with a warning.
    void MovePosition(const Vector2f& target);
    /// Degrees, kept in [-1000000, 1000000]; NaN moves nothing. Refused on a static body.
    void MoveRotation(float angle);

    // Pose, velocity and mass as scripts see them (Rigidbody2DMotion.cpp). Without a solver body
    // the setters do nothing and the getters answer zero values (the pose: the Transform's).

    /// The body origin after pending Transform changes are synchronised.
    Vector2f GetPosition() const;
    /// Degrees.
    float GetRotation() const;
    /// Teleports at once (each coordinate kept in [-1000000, 1000000]; NaN places nothing) and
    /// ends a pending MovePosition.
    void SetPosition(const Vector2f& position);
    /// Degrees, with the same rules; ends a pending MoveRotation.
    void SetRotation(float angle);
    /// While a MovePosition is pending only the velocity restored after the step changes. A
    /// static body refuses with a warning; a NaN velocity changes nothing.
    void SetVelocity(const Vector2f& velocity);
    /// Degrees per second, with the rules of SetVelocity (MoveRotation for the pending move).
    void SetAngularVelocity(float degreesPerSecond);
    /// In body coordinates; zero for a static body.
    Vector2f GetCenterOfMass() const;
    /// The override the mass computation keeps from now on.
    void SetCenterOfMass(const Vector2f& center);
    Vector2f GetWorldCenterOfMass() const;
    float GetInertia() const;
    /// Kept in [0.0001, 1000000]; NaN changes nothing.
    void SetInertia(float inertia);
    bool IsSleeping() const;
    bool IsAwake() const { return !IsSleeping(); }
    /// True puts the body to sleep, false wakes it.
    void SetSleeping(bool sleeping);

    // Forces (Rigidbody2DMotion.cpp): only a dynamic body with a dynamic solver body takes them;
    // a non-finite force or torque is dropped, since it would poison the body's pose.

    enum ForceMode : int32_t
    {
        kForce = 0,
        /// Any other value: applied to the velocity at once.
        kImpulse = 1,
    };
    void AddForce(const Vector2f& force, int32_t mode);
    /// The force is given in body coordinates.
    void AddRelativeForce(const Vector2f& force, int32_t mode);
    void AddForceAtPosition(const Vector2f& force, const Vector2f& position, int32_t mode);
    /// Solver units: no conversion from degrees.
    void AddTorque(float torque, int32_t mode);

    // Conversions between world and body coordinates (Rigidbody2DMotion.cpp); zero without a body.

    Vector2f GetPoint(const Vector2f& worldPoint) const;
    Vector2f GetRelativePoint(const Vector2f& localPoint) const;
    Vector2f GetVector(const Vector2f& worldVector) const;
    Vector2f GetRelativeVector(const Vector2f& localVector) const;
    /// The solver's velocity of the body at a world point (also while a move is pending); zero
    /// for a static body.
    Vector2f GetPointVelocity(const Vector2f& worldPoint) const;
    Vector2f GetRelativePointVelocity(const Vector2f& localPoint) const;

    /// The animator's root motion ("OnAnimatorMoveBuiltin"): a kinematic body is placed by it, a
    /// dynamic one driven by a velocity with the gravity share the animation does not want
    /// cancelled; marks the record handled.
    void ApplyRootMotion(RootMotionData& motion);

    // Queries over the colliders attached to the body (Rigidbody2DQueries.cpp); false or 0 when
    // the body has no fixtures.

    bool IsTouching(const Collider2D* other) const;
    bool IsTouchingWithFilter(const Collider2D* other, const QueryFilter2D& filter) const;
    bool IsTouchingFilter(const QueryFilter2D& filter) const;
    bool IsTouchingLayers(uint32_t layerMask) const;
    bool OverlapPoint(const Vector2f& point) const;
    /// Every collider overlapping one of the body's, never one of the body's own, once each,
    /// appended to `results`; the number in `results` afterwards.
    int32_t OverlapCollider(const QueryFilter2D& filter, dynamic_array<Collider2D*>& results);
    /// Casts every attached collider along `direction` (siblings ignored, each with its layer's
    /// collision mask) and writes the nearest min(capacity, found) hits by fraction.
    int32_t Cast(const Vector2f& direction, RaycastHit2D* hits, int32_t capacity, float distance) const;
    int32_t CastWithFilter(const Vector2f& direction, const QueryFilter2D& filter, RaycastHit2D* hits,
        int32_t capacity, float distance) const;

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
    /// A dynamic component with a dynamic solver body: what forces act on.
    bool TakesForces() const;
    /// The body's velocity change of an impulse `force` at world `position`, or its force and
    /// torque, as `mode` says; the body wakes.
    void ApplyForce(const solver2d::b2Vec2& force, const solver2d::b2Vec2* position, int32_t mode);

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
