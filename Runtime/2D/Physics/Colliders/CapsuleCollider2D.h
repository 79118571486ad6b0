#pragma once
// The capsule collider (class 70): a rectangle of "m_Size" around the offset whose two ends along
// "m_Direction" are rounded, as one solver capsule. Width and height are measured after the
// collider-to-body matrix, so the capsule follows non-uniform scale, rotation and shear; mirroring
// swaps the centres but keeps the shape. A capsule whose ends would overlap becomes a circle with
// its centres 0.0001 apart. It cannot be composited. Main thread.
#include "Runtime/2D/Physics/Colliders/Collider2D.h"

class CapsuleCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(CapsuleCollider2D, Collider2D)

public:
    enum Direction : int32_t
    {
        kVertical = 0,
        kHorizontal = 1,
    };
    static constexpr float kMinSize = 0.0001f;
    /// Below this radius after the matrix the capsule is refused (errorState 1).
    static constexpr float kMinRadius = 0.0025f;

    CapsuleCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CapsuleCollider2D() override;

    /// The base's defaults, size (0.5, 1), vertical.
    void Reset() override;
    /// Offset and size fitted to the renderer's world box, when it has one.
    void PostReset() override;
    /// A non-finite size becomes (1, 1), a smaller component 0.0001; a direction other than 0 or 1
    /// becomes 0.
    void CheckConsistency() override;

    /// The Collider2D fields, "m_Size", "m_Direction". No version of its own.
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetCompositeCapability() const override { return 0; }
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;

    const Vector2f& GetSize() const { return m_Size; }
    /// A change of at most 0.00001 does nothing; components below 0.0001 (or NaN) become 0.0001.
    void SetSize(const Vector2f& size);
    int32_t GetDirection() const { return m_Direction; }
    /// Stored unchecked when it differs (anything but 0 builds horizontally) and rebuilt.
    void SetDirection(int32_t direction);

private:
    Vector2f m_Size;
    int32_t m_Direction = kVertical;
};
