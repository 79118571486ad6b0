#pragma once
// A box of the scene for the occlusion bake (class 192, "OcclusionArea"); with m_IsViewVolume it
// marks a region where the camera may be. The player only keeps and stores it. Main thread.
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/BaseLevels/Component.h"

class OcclusionArea : public Component
{
    QUELT_DECLARE_OBJECT_CLASS(OcclusionArea, Component)

public:
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode);
    ~OcclusionArea() override;

    /// Size (1, 1, 1), centre (0, 0, 0), a view volume.
    void Reset() override;

    /// "m_Size", "m_Center" ("Vector3f") and "m_IsViewVolume" ("bool", aligned), version 2.
    QUELT_DECLARE_OBJECT_TRANSFERS

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    bool IsViewVolume() const { return m_IsViewVolume; }
    void SetViewVolume(bool viewVolume) { m_IsViewVolume = viewVolume; }
    /// The Transform's point of the centre (the centre itself without a Transform).
    Vector3f GetWorldCenter() const;
    /// |lossy scale x size| / 2 per axis (half the size without a Transform).
    Vector3f GetWorldExtent() const;

private:
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    bool m_IsViewVolume = true;
};
