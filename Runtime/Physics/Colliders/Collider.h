#pragma once
// The base of every 3D collider (class 56, abstract): it owns at most one kit shape, on a static
// actor of its own, with its material, shape flags, filter records and contact offset; the derived
// classes give the geometry. Main thread.
//
// The shape lives on the kit body of the nearest active Rigidbody (own GameObject first, then the
// ancestors), else on a static actor the collider owns.
#include <cstdint>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/BaseLevels/ObjectTransfers.h"
#include "Runtime/Physics/Kit/KitTypes.h"

class KitActor;
class KitMaterial;
class KitShape;
class Rigidbody;
struct RaycastHit;

class Collider : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(Collider, Component)

public:
    /// The kit's limit of shapes that exist at once.
    static constexpr uint32_t kMaxShapes = 262143;

    Collider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Collider() override;

    /// The class-initialise callback: "OnLayersChanged" runs UpdateLayer and
    /// "ForceRecreateCollider" CreateIfActive, on every collider class. Needs the message table
    /// numbered and not yet built (engine start-up).
    static void InitializeClass();

    /// No GameObject, inactive or disabled: no shape. Otherwise the material and trigger flag of a
    /// shape are applied again, and a missing shape is made.
    void ApplyLoadedState(int32_t mode) override;
    void Deactivate(int32_t deactivationMode) override;
    void ReleaseBeforeDestroy() override;
    /// A static shape asks for the contact reports its GameObject's components answer (a body's
    /// shapes are its Rigidbody's concern).
    void OnSupportedMessagesChanged(uint32_t mask) override;

    /// "m_Material" (when SupportsMaterial), "m_IsTrigger" (when SupportsIsTrigger), "m_Enabled"
    /// (meta flags 0x101), aligned to 4.
    QUELT_DECLARE_OBJECT_TRANSFERS

    bool HasEnabledFlag() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool on) override;

    virtual bool SupportsMaterial() const { return true; }
    virtual bool SupportsIsTrigger() const { return true; }
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool on);
    /// The shape pairs with nothing while disabled (its body's detect-collisions is off).
    void SetCollisionsDisabled(bool disabled);
    /// The shape's continuous-collision bits for its body's mode (1: against statics, 2: against
    /// moving bodies too; any other mode: none).
    void SetCollisionDetectionMode(int32_t mode);

    int32_t GetMaterial() const { return m_Material; }
    /// Stores the material (instance ID of a PhysicMaterial, 0 for the kit's first material) and
    /// gives it to a live shape.
    void SetMaterial(int32_t instanceID);
    float GetContactOffset() const { return m_ContactOffset; }
    /// Only on a live shape; not above 0 reports "Contact offset must be greater than zero".
    void SetContactOffset(float value);

    KitShape* GetShape() const { return m_Shape; }
    /// Makes the shape when the collider is active and enabled and holds nothing in the kit.
    void CreateIfNeeded();
    /// Whether the collider holds its kit object (a shape; a wheel's is a vehicle slot).
    virtual bool HoldsKitObject() const { return m_Shape != nullptr; }
    /// Replaces the shape with a new one when active and enabled.
    void CreateIfActive() { CreateIfActiveIgnoring(nullptr); }
    /// The same, never onto `ignored` (a body that is going away).
    void CreateIfActiveIgnoring(const Rigidbody* ignored);
    /// A live shape moves when the nearest active body is not the one that holds it.
    void UpdateRigidbodyAttachment();
    /// The body whose kit body holds the shape, or null.
    Rigidbody* GetRigidbody() const;
    virtual void DestroyShape();

    /// The Transform's world scale changed: a live shape takes the new geometry.
    virtual void ScaleChanged() { RefreshGeometry(); }
    /// The Transform's world pose changed: a static shape's actor follows; a shape on a body
    /// takes its new pose relative to the body.
    virtual void TransformChanged();

    /// World bounds of the shape; the Transform's position and no extent without one.
    void GetWorldBounds(Vector3f& centre, Vector3f& extent) const;
    /// The point of the world bounds nearest to `position` and its squared distance.
    void ClosestPointOnBounds(const Vector3f& position, Vector3f& point, float& squaredDistance) const;

    /// Both filter records of a live shape take the GameObject's current layer (and the collider's
    /// address again); the report flags and the actor-kind word stay.
    virtual void UpdateLayer();
    /// The ray (origin, direction of any non-zero length) against this collider's shape alone, at
    /// its current world pose (transforms synchronised first when automatic synchronisation is on),
    /// within `maxDistance` (infinity included), with the scene queries' hit flags (meshes hit from
    /// behind when the queries hit backfaces). True with `hit` filled (this collider, a mesh's
    /// triangle and its weights on it) when it enters the shape at a distance above 0; false,
    /// `hit` untouched, without a shape, for a miss or from inside.
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit& hit) const;

    /// Whether this collider never touches `other` (the sorted ignore list).
    bool IsIgnoring(const Collider* other) const;
    /// Adds or removes `other` in this collider's list and has the kit filter the shape's pairs
    /// again. PhysicsManager::IgnoreCollision keeps the relation symmetric.
    void IgnoreCollision(Collider& other, bool ignore);

    /// The shape's simulation filter record as the collider builds it: layer, report flags, its
    /// address and the actor kind.
    KitFilterData BuildSimulationFilterData() const;

protected:
    /// Builds the geometry from the fields and the Transform's scale; false when it cannot (the
    /// reason reported).
    virtual bool BuildGeometry(KitGeometry& geometry) = 0;
    /// Makes the shape once the old one is gone (never onto `ignored`): the geometry, then
    /// FinalizeCreate. A class whose shape depends on the body it lands on decides here.
    virtual void CreateShape(const Rigidbody* ignored);
    /// Whether the trigger flag may become `on`; a class that refuses reports why.
    virtual bool AcceptsIsTrigger(bool on) { return (void)on, true; }
    /// The shape's world pose: the Transform's, moved by the derived class's centre.
    virtual void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const;
    /// Makes the shape from a geometry (the shared end of every creation).
    void FinalizeCreate(const KitGeometry& geometry, const Rigidbody* ignored);
    /// Puts the static actor at the shape's world pose; a pose that is not finite is reported.
    bool PushActorPose();
    /// The shape's pose relative to the body's Transform; false (reported) when not finite.
    bool ComputeBodyLocalPose(const Rigidbody& body, KitTransform& localPose) const;
    /// Places the live shape: a static actor at the shape's world pose, a shape on a body at its
    /// pose relative to the body (the body's mass follows), waking the body with `wake` or when the
    /// collider sits on another GameObject.
    void ApplyLocalPose(bool wake);
    /// The shape's geometry changed: the live shape takes it.
    void RefreshGeometry();
    /// Reports the non-finite-transform error with the collider's hierarchy path.
    void ReportNonFiniteTransform() const;
    /// The bounds of the GameObject's renderer in the GameObject's space; false without a renderer
    /// or with empty bounds. `staticBatched` tells whether it draws from a combined static mesh.
    bool GetRendererBounds(Vector3f& centre, Vector3f& extent, bool& staticBatched) const;

    int32_t m_Material = 0;
    KitShape* m_Shape = nullptr;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    float m_ContactOffset = 0.0f;
    /// Sorted by address; never this collider, each at most once.
    dynamic_array<Collider*> m_IgnoreList;
    bool m_TransformInterest = false;

private:
    void SetTransformInterest(bool on);
    KitMaterial* ResolveKitMaterial() const;
    uint8_t ApplyTriggerRule(uint8_t flags) const;
};

/// The contact-report pair flags for a GameObject's supported-message mask: 0x21C with
/// "OnCollisionStay", else 0x214 with "OnCollisionEnter" or "OnCollisionExit", else 0.
uint32_t ContactReportPairFlags(uint32_t supportedMessages);
