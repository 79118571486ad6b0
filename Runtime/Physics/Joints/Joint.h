#pragma once
// The base of the 3D joint components (class 57, abstract). A joint ties its GameObject's
// Rigidbody to a connected body or to the world through one kit joint it owns; the joint kinds
// create that kit joint, the base owns what they share: the connected body, the anchor and axis
// frame and its conversion into the kit joint's two local frames, the automatic connected anchor,
// the break limits, the collision and preprocessing switches, the mass scales, and the kit
// joint's finalisation and release. A kit joint the step broke stays until the next Create
// releases it; until then the setters only store. Main thread.
#include <cstdint>
#include <limits>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class KitActor;
class KitJoint;
class Rigidbody;
class Transform;

class Joint : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Joint, Component)

public:
    /// Break limits above this (+infinity) reach the kit as it.
    static constexpr float kLargestLimit = 3.4028235e38f;

    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    void ReleaseBeforeDestroy() override;
    /// Creates the kit joint on an active GameObject, releases it otherwise.
    void ApplyLoadedState(int32_t mode) override;
    /// A connected body that is the own body is cleared; mass scales are kept in [0, largest
    /// float] (NaN gives 0).
    void CheckConsistency() override;
    /// Automatic connected anchor, mass scales 1, connected anchor 0, axis (1, 0, 0), and the
    /// anchor at the top of the GameObject's renderer bounds (0 without a renderer).
    void Reset() override;
    void Deactivate(int32_t deactivationMode) override;

    /// Brings the kit joint of the concrete kind up to date (a broken one is replaced).
    virtual void Create() = 0;
    /// The joint's frame in world space: the anchor, the axis and a normal to it.
    virtual void GetWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;

    const Vector3f& GetAxis() const { return m_Axis; }
    void SetAxis(const Vector3f& axis);
    const Vector3f& GetAnchor() const { return m_Anchor; }
    void SetAnchor(const Vector3f& anchor);
    const Vector3f& GetConnectedAnchor() const { return m_ConnectedAnchor; }
    void SetConnectedAnchor(const Vector3f& anchor);
    bool GetAutoConfigureConnectedAnchor() const { return m_AutoConfigureConnectedAnchor; }
    void SetAutoConfigureConnectedAnchor(bool on);
    int32_t GetConnectedBody() const { return m_ConnectedBody; }
    /// The own body is refused with "A joint can't connect the body to itself."; the kit joint is
    /// brought up to date in every case while the GameObject is active.
    void SetConnectedBody(int32_t instanceID);
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);
    bool GetEnableCollision() const { return m_EnableCollision; }
    void SetEnableCollision(bool on);
    bool GetEnablePreprocessing() const { return m_EnablePreprocessing; }
    void SetEnablePreprocessing(bool on);
    float GetMassScale() const { return m_MassScale; }
    float GetConnectedMassScale() const { return m_ConnectedMassScale; }
    /// Not clamped here: CheckConsistency is.
    void SetMassScale(float scale);
    void SetConnectedMassScale(float scale);

    /// The force and torque the kit joint applied in the last step; both zero without one.
    void GetCurrentForces(Vector3f& linear, Vector3f& angular) const;
    KitJoint* GetKitJoint() const { return m_KitJoint; }
    /// A kit joint exists and the step has not broken it.
    bool HasLiveKitJoint() const;

    /// The connected body (instance-ID map, then loading), or null.
    Rigidbody* ResolveConnectedBody() const;
    /// The GameObject's own Rigidbody, or null.
    Rigidbody* GetOwnBody() const;
    /// Recomputes the kit joint's local frames (bit 1 positions, bit 0 rotations) on an active
    /// GameObject's live kit joint; otherwise nothing.
    void ApplyFrameChange(int32_t flags);

protected:
    /// The stored axis, or (1, 0, 0) for one of near zero length or not finite.
    Vector3f GetUsableAxis() const;
    /// The world anchor, and `a` with `secondary` made orthonormal to it, both turned by the
    /// Transform unless `worldSpace`: what every joint kind's frame shares.
    void ComputeWorldFrame(Vector3f a, Vector3f secondary, bool worldSpace, Vector3f& anchor, Vector3f& axis, Vector3f& normal) const;

    /// The leading stored fields ("m_ConnectedBody", then with an anchor "m_Anchor", with an axis
    /// "m_Axis", with an anchor "m_AutoConfigureConnectedAnchor" and "m_ConnectedAnchor") and the
    /// trailing ones ("m_BreakForce" to "m_ConnectedMassScale"); JointTransfers.h defines them.
    template<class TransferFunction>
    void TransferLeadingFields(TransferFunction& transfer, bool hasAnchor, bool hasAxis);
    template<class TransferFunction>
    void TransferTrailingFields(TransferFunction& transfer);

    /// The last step of every Create: break limits, user data, preprocessing, mass scales, flags,
    /// the two actors (the own body's in slot 1 when `swapBodies`) and the frames.
    void FinalizeCreate(bool swapBodies);
    /// Sets both local frames from the world frame and the two bodies' Transforms.
    void UpdateLocalFrames(int32_t flags);
    /// Releases the kit joint and wakes both bodies.
    void DestroyJoint();
    /// The connected anchor in world space; with `autoConfigure` m_ConnectedAnchor is derived
    /// from the anchor first.
    Vector3f ComputeConnectedAnchorWorld(bool autoConfigure);
    /// The first step of a kind's Create: drops a kit joint whose kit scene went away, then, when
    /// there is none, makes one of `KitJointKind` between the own and the connected body with
    /// identity frames (FinalizeCreate sets them); `made` gets the new joint, or null when one was
    /// there already. False, with nothing made, when there is no kit scene or no own body: the
    /// kind's Create then stops. Made for the fixed, distance and six-axis kit joints.
    template<class KitJointKind>
    bool EnsureKitJoint(KitJointKind** made = nullptr);
    /// The own body's kit actor made and placed at its Transform (null without a body).
    KitActor* PrepareOwnActor() const;
    /// The connected body's kit actor made and placed, when it exists on an active GameObject.
    KitActor* PrepareConnectedActor() const;
    /// Wakes the kit joint's two bodies.
    void WakeBodies() const;
    bool IsActiveInHierarchy() const;

    KitJoint* m_KitJoint = nullptr;
    bool m_AutoConfigureConnectedAnchor = true;
    Vector3f m_Anchor;
    Vector3f m_ConnectedAnchor;
    Vector3f m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    bool m_FramesPending = true;
    float m_BreakForce = std::numeric_limits<float>::infinity();
    float m_BreakTorque = std::numeric_limits<float>::infinity();
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    float m_MassScale = 1.0f;
    float m_ConnectedMassScale = 1.0f;
    int32_t m_ConnectedBody = 0;
    /// The kit joint's slot of the own body's actor (1 when the bodies are swapped).
    uint8_t m_OwnSlot = 0;
};

/// The rotation whose frame has the columns a, n and a × n (a and n orthonormal), as the joint
/// frames are built.
Quaternionf JointFrameRotation(const Vector3f& a, const Vector3f& n);
