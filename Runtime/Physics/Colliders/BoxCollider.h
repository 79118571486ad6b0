#pragma once
// The collider whose shape is a box (class 65): a size and a centre in the GameObject's space,
// scaled by the Transform. Main thread.
#include "Runtime/Physics/Colliders/Collider.h"
#include "Runtime/Physics/Manager/DeferredPhysicsMessage.h"

class BoxCollider : public Collider
{
    QUELT_DECLARE_OBJECT_CLASS(BoxCollider, Collider)

public:
    BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BoxCollider() override;

    /// Size (1, 1, 1), centre (0, 0, 0).
    void Reset() override;
    /// Fits the box to the renderer's bounds; without any, size (1, 1, 1) and centre (0, 0, 0).
    void PostReset() override;
    bool IsStaticBatchWarningQueued() const { return m_StaticBatchWarning.queued; }
    void ApplyLoadedState(int32_t mode) override;
    void ReleaseBeforeDestroy() override;
    void DestroyShape() override;

    /// The Collider fields, then "m_Size" and "m_Center"; version 2. Older data stores the half
    /// size as "m_Extents".
    QUELT_DECLARE_OBJECT_TRANSFERS

    const Vector3f& GetSize() const { return m_Size; }
    const Vector3f& GetCenter() const { return m_Center; }
    /// A live shape takes the new box even when the size did not change.
    void SetSize(const Vector3f& size);
    void SetCenter(const Vector3f& center);

    /// |lossy scale × extra scale × size / 2| per axis, at least 2^-23. A negative component, on a
    /// collider with a shape, queues the negative-scale warning for the next step.
    Vector3f GetGlobalExtents(const Vector3f& extraScale = Vector3f(1.0f, 1.0f, 1.0f));
    bool IsNegativeSizeWarningQueued() const;

protected:
    bool BuildGeometry(KitGeometry& geometry) override;
    void GetShapeWorldPose(Vector3f& position, Quaternionf& rotation) const override;

private:
    Vector3f m_Center;
    Vector3f m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    DeferredPhysicsMessage m_NegativeSizeWarning;
    DeferredPhysicsMessage m_StaticBatchWarning;
};
