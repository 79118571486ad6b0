#pragma once
// The polygon collider (class 60): closed float paths ("m_Points") that may be concave, overlap
// and nest; a region covered an odd number of times is solid, so a path inside another cuts a
// hole and an overlap of two paths is empty. The paths become convex solver pieces
// (DecomposePolygonPaths2D), or integer paths handed to a composite. A new collider takes its
// paths from the sprite outline of its GameObject's SpriteRenderer, else a pentagon; with auto
// tiling on it follows the sliced or tiled drawing (a job the collider waits for at once), the
// tiled pieces united first. Main thread.
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/SpriteTilingListener.h"
#include "Runtime/Math/Polygons/Polygon2D.h"

class PolygonCollider2D : public Collider2D, public SpriteTilingListener
{
    QUELT_DECLARE_OBJECT_CLASS(PolygonCollider2D, Collider2D)

public:
    /// The sprite outline a new collider takes: alpha tolerance, hole detection, detail.
    static constexpr uint8_t kOutlineAlphaTolerance = 200;
    static constexpr float kOutlineDetail = 0.25f;

    PolygonCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PolygonCollider2D() override;

    /// The handler of "OnSpriteTilingPropertyChange" and the old field name "m_Poly".
    static void InitializeClass();

    /// The base's defaults, auto tiling off, no path.
    void Reset() override;
    /// The sprite's physics outline, else a pentagon around the GameObject's renderer bounds (radius
    /// 1 at the origin without them); then the renderer's tiling record.
    void PostReset() override;
    /// Every non-finite point becomes (0, 0).
    void CheckConsistency() override;

    /// The Collider2D fields, "m_SpriteTilingProperty", "m_AutoTiling" (aligned), "m_Points".
    QUELT_DECLARE_OBJECT_TRANSFERS

    int32_t GetCompositeCapability() const override { return 2; }
    /// Convex pieces of the paths (tiled and united first with auto tiling); status 1 when the first
    /// path has fewer than 3 points, 2 when pieces were dropped.
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;
    /// The paths as integer paths in body space (tiled and united with auto tiling).
    bool GetCompositePaths(IntPaths2D& paths, const Matrix4x4f& colliderToBody) override;
    /// The first path of `polygon` replaces path 0 and the shapes are rebuilt; a polygon without a
    /// path changes nothing.
    void SetPolygonPath(const Polygon2D& polygon) override;
    /// See SpriteTilingListener: the shapes are rebuilt.
    void OnTilingChanged() override { RecreateShapes(nullptr); }

    /// After the paths were changed in place: non-finite points to (0, 0), then the rebuild.
    void RefreshPoints();
    /// One path of `sides` points on the ellipse of radii `scale` around `center`, the first on top;
    /// with `refresh`, then as RefreshPoints. The caller keeps sides >= 3 and both radii > 0.
    void CreatePrimitive(int32_t sides, const Vector2f& scale, const Vector2f& center, bool refresh);

    Polygon2D& GetPoints() { return m_Points; }
    const Polygon2D& GetPoints() const { return m_Points; }

private:
    static void HandleSpriteTilingPropertyChange(Object* receiver, int32_t, MessageData* data);
    // The tiled layout of the paths, united and cleaned, as integer paths after `matrix` and the
    // offset; false when the union is empty.
    bool BuildTiledIntPaths(IntPaths2D& united, const Matrix4x4f& matrix, const Vector2f& offset) const;
    bool HasUsablePaths() const;

    Polygon2D m_Points;
};
