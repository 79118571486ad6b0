#pragma once
// The rectangle collider (class 61): a box of "m_Size" around the offset, rounded by
// "m_EdgeRadius". With auto tiling on and its GameObject's SpriteRenderer drawing sliced or tiled,
// the box is cut into the collider rectangles of that drawing instead (a job the collider waits for
// at once). The box carries its Transform's scale, shear and mirroring through the
// collider-to-body matrix; the edge radius is not scaled. Main thread.
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/SpriteTilingListener.h"

class BoxCollider2D : public Collider2D, public SpriteTilingListener
{
    QUELT_DECLARE_OBJECT_CLASS(BoxCollider2D, Collider2D)

public:
    static constexpr int32_t kSerializedVersion = 2;
    static constexpr float kMinSize = 0.0001f;
    /// A finite size beyond this overflows the solver's mass and centroid sums into NaN.
    static constexpr float kMaxSize = 1000000.0f;
    static constexpr float kMaxEdgeRadius = 1000000.0f;

    BoxCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~BoxCollider2D() override;

    /// The handler of "OnSpriteTilingPropertyChange".
    static void InitializeClass();

    /// The base's defaults, auto tiling off, size (1, 1), no edge radius; the tiling record stays.
    void Reset() override;
    /// Takes the renderer's tiling record, then fits offset and size to the drawn bounds.
    void PostReset() override;
    /// A non-finite size becomes (1, 1), a smaller one 0.0001; the radius into [0, 1000000].
    void CheckConsistency() override;

    /// The Collider2D fields, "m_SpriteTilingProperty", "m_AutoTiling", then (version 2) "m_Size"
    /// and "m_EdgeRadius"; version 1 stored the offset as "m_Center".
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetCompositeCapability() const override { return 1; }
    /// One polygon for the box or for each tiled rectangle that stays a valid convex piece.
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;
    /// The box becomes the bounds of every point of the polygon.
    void SetPolygonPath(const Polygon2D& polygon) override;
    /// See SpriteTilingListener: the shapes are rebuilt.
    void OnTilingChanged() override { RecreateShapes(nullptr); }

    const Vector2f& GetSize() const { return m_Size; }
    /// A change of at most 0.00001 does nothing; components below 0.0001 (or NaN) become 0.0001,
    /// those above 1,000,000 (or infinite) 1,000,000.
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    /// A change of at most 0.000001 does nothing; kept in [0, 1000000]; rebuilds only a collider
    /// with fixtures (otherwise the next creation uses it).
    void SetEdgeRadius(float radius);

private:
    static void HandleSpriteTilingPropertyChange(Object* receiver, int32_t, MessageData* data);

    Vector2f m_Size;
    float m_EdgeRadius = 0.0f;
};
