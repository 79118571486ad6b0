#pragma once
// The collider whose shape is made from a Mesh (class 64): its convex hull, or its triangles
// ("concave"). The shape uses the mesh's own kept collision mesh under the Transform's scale when
// the kit can apply that scale (no mirroring, no shear); otherwise, or to inflate a hull, the
// collider cooks a kit mesh of its own with the scale baked in. A concave shape is never a trigger
// and never on a moving body: such a collider stays without a shape and its reason is printed at
// the next simulation step. It hears of its mesh's changes through the mesh's user list. Main
// thread.
#include "Runtime/Physics/Bodies/Rigidbody.h"
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Manager/DeferredPhysicsMessage.h"
#include "Runtime/Rendering/Meshes/Mesh.h"

class KitMeshBase;
class Matrix3x3f;
class Transform;

class MeshCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(MeshCollider, Collider)

public:
    /// The skin width's range: a step above zero and a step below the largest float.
    static constexpr float kMinimumSkinWidth = 1e-20f;
    static constexpr float kMaximumSkinWidth = 3.4028233e38f;

    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;

    /// The class-initialise callback: "OnDidModifyMeshDelete" destroys the shape at once,
    /// "OnDidModifyMesh" marks the mesh changed. Needs the message table numbered and not yet
    /// built (engine start-up).
    static void InitializeClass();

    void ReleaseBeforeDestroy() override;
    void ApplyLoadedState(int32_t mode) override;
    /// The skin width clamped into its range.
    void CheckConsistency() override;
    /// Takes the MeshFilter's mesh when none is set; not convex, not inflating, skin width 0.01.
    void Reset() override;

    /// The Collider fields, "m_Convex", "m_InflateMesh", aligned to 4, "m_SkinWidth", "m_Mesh";
    /// version 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetSharedMesh() const { return m_Mesh; }
    /// The Mesh "m_Mesh" names, loaded when it is not yet; null when it names none or no Mesh.
    Mesh* ResolveMesh() const;
    /// The same mesh again rebuilds the shape only when the mesh changed since it was built.
    void SetSharedMesh(int32_t meshInstanceID);
    bool GetConvex() const { return m_Convex; }
    /// A trigger cannot become concave ("Triggers on concave MeshColliders are not supported").
    void SetConvex(bool on);
    bool GetInflateMesh() const { return m_InflateMesh; }
    void SetInflateMesh(bool on);
    float GetSkinWidth() const { return m_SkinWidth; }
    /// Clamped into [1e-20, 3.4028233e38]; NaN is kept.
    void SetSkinWidth(float width);

    /// Whether the kit cannot apply the Transform's scale to a shared mesh: a mirrored X or Y, a
    /// shear above 0.01, or a mirrored Z, under a non-uniform scale.
    static bool NeedsBakedScale(int32_t transformType, const Matrix3x3f& worldScale);
    /// Whether the live shape uses the mesh's kept collision mesh (else one cooked for it).
    bool UsesSharedKitMesh() const { return m_UsesSharedKitMesh; }
    /// The kit mesh of the live shape when the collider cooked it; null otherwise.
    KitMeshBase* GetOwnedKitMesh() const;

    void DestroyShape() override;
    /// A live shape takes the kit mesh for the new scale; without one (an axis of scale 0, a
    /// refused cook) "Setting scale failed, ignoring request. Please check all scaling axes are
    /// non-zero." and the shape stays.
    void ScaleChanged() override;
    /// A collider still without a shape tries again; a live shape follows as every collider's does.
    void TransformChanged() override;

protected:
    bool BuildGeometry(KitGeometry& geometry) override;
    void CreateShape(const Rigidbody* ignored) override;
    /// A concave collider is never a trigger.
    bool AcceptsIsTrigger(bool on) override;

private:
    /// The kit mesh for the Transform as it is now, and the scale the shape applies to it; null
    /// without a usable mesh or when cooking refused.
    KitMeshBase* GetKitMeshForTransform(Vector3f& scale, bool& usesShared);
    bool IsActiveAndEnabled() const;
    void RecreateIfActive();
    void UnlinkAll();

    static void HandleMeshModified(Object* receiver, int32_t, MessageData*);
    static void HandleMeshDeleted(Object* receiver, int32_t, MessageData*);

    bool m_Convex = false;
    bool m_UsesSharedKitMesh = false;
    int32_t m_Mesh = 0;
    int32_t m_MeshInUse = 0;
    MeshUserNode m_MeshUser;
    ConcaveMeshColliderLink m_BodyLink;
    DeferredPhysicsMessage m_DeferredMessage;
    bool m_MeshDirty = true;
    bool m_InflateMesh = false;
    bool m_InflateInUse = false;
    float m_SkinWidth = 0.01f;
    float m_SkinWidthInUse = 0.0f;
};
