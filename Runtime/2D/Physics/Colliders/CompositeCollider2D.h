#pragma once
// The composite collider (class 66): merges the geometry of the colliders attached to its
// Rigidbody2D that are marked "used by composite" into one outline. Each contributor's geometry is
// kept as integer paths in the body's space (one entry per contributor, already united on
// arrival: paths under the even-odd rule, shapes under the non-zero rule); a rebuild unites all
// entries (non-zero) into "m_CompositePaths" and builds closed chains (outline) or convex pieces
// (polygons) from them. Automatic generation rebuilds on every announced change, on-request
// generation only in GenerateGeometry or a re-activation. While regeneration is suppressed (around a
// broadcast or a contributor's own rebuild) changes only mark the paths dirty. Main thread.
#include <cstdint>
#include <type_traits>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"

class Transform;

/// One contributor of a composite: its instance ID and its integer paths in the body's space.
struct CompositeSubCollider2D
{
    int32_t m_Collider = 0;
    IntPaths2D m_ColliderPaths;
};

/// The standard library's vector holds only pointers to its heap block, never into itself, so an
/// entry may move with its bytes when the entry array grows.
template<>
struct IsByteRelocatable<CompositeSubCollider2D> : std::true_type
{
};

class CompositeCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(CompositeCollider2D, Collider2D)

public:
    enum GeometryType : int32_t
    {
        kOutlineChains = 0,
        kConvexPolygons = 1,
    };
    enum GenerationType : int32_t
    {
        kAutomatic = 0,
        kOnRequest = 1,
    };
    static constexpr float kDefaultVertexDistance = 0.0005f;
    /// The least vertex distance shapes are built with.
    static constexpr float kMinimumBuildDistance = 0.005f;
    static constexpr float kMaxVertexDistance = 1000000.0f;
    static constexpr float kMaxEdgeRadius = 1000000.0f;

    using SubCollider = CompositeSubCollider2D;

    CompositeCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CompositeCollider2D() override;

    /// The base's defaults, no composite paths, outline chains, automatic, vertex distance 0.0005,
    /// no edge radius; the entries stay.
    void Reset() override;
    /// Types above 1 to 0, the vertex distance into [0.0005, 1000000], the edge radius into [0,
    /// 1000000] (non-finite: 0), non-finite composite points to (0, 0).
    void CheckConsistency() override;
    /// On activation gathers the contributors below the Transform and asks them in; a new
    /// component only asks them; then the base's load handling builds the composite's fixtures.
    void ApplyLoadedState(int32_t mode) override;
    /// Lets the contributors go (unless the GameObject is being destroyed) and forgets the entries.
    void Deactivate(int32_t deactivationMode) override;
    /// Always enabled: the composite has no switch of its own.
    bool HasEnabledFlag() const override { return false; }
    bool GetEnabled() const override { return true; }

    /// The Collider2D fields, then "m_GeometryType", "m_GenerationType", "m_EdgeRadius",
    /// "m_ColliderPaths", "m_CompositePaths", "m_VertexDistance". No version.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// Nothing in on-request mode; otherwise the base's rebuild.
    void RecreateShapes(const Rigidbody2D* excluded) override;
    /// A change beyond 0.00001 marks the paths dirty, then the base stores it and rebuilds.
    void SetOffset(const Vector2f& offset) override;
    int32_t GetCompositeCapability() const override { return 0; }
    /// The chains or pieces of the united paths (uniting again when dirty).
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;

    // Settings.
    int32_t GetGeometryType() const { return m_GeometryType; }
    void SetGeometryType(int32_t type);
    int32_t GetGenerationType() const { return m_GenerationType; }
    void SetGenerationType(int32_t type);
    /// Stored as given (|change| > 1e-6); shapes use at least 0.005.
    float GetVertexDistance() const { return m_VertexDistance; }
    void SetVertexDistance(float distance);
    /// A change beyond 1e-6 stores the value within [0, 1000000] and rebuilds.
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    /// Rebuilds in either mode (uniting again in on-request mode).
    void GenerateGeometry();

    // The united paths.
    size_t GetPathCount() const { return m_CompositePaths.GetPathCount(); }
    size_t GetPointCount() const;
    /// The point count of path `index`; 0 for an index outside the paths.
    size_t GetPathPointCount(int32_t index) const;
    /// Copies the first min(capacity, length) points of path `index`; 0 for an index outside.
    size_t GetPath(int32_t index, Vector2f* buffer, size_t capacity) const;
    const Polygon2D& GetUnitedPaths() const { return m_CompositePaths; }

    // Contributors (the Collider2D base and the tilemap collider).

    /// The entry of `collider` (a null collider looks for ID 0); null when there is none.
    SubCollider* FindSubCollider(const Collider2D* collider);
    const dynamic_array<SubCollider>& GetSubColliders() const { return m_ColliderPaths; }
    /// The contributor's paths, united under the even-odd rule when there are several (paths under
    /// 3 points skipped then; a single path is kept as it is); then the change is announced.
    void AddColliderPaths(const Collider2D& collider, const IntPaths2D& paths);
    /// The contributor's polygon shapes (body space) as integer paths, united under the non-zero
    /// rule; then the change is announced. The caller keeps the shapes.
    void AddColliderShapes(const Collider2D& collider, const Collider2DShapeList& shapes);
    /// Removes the contributor's entry and announces the change; nothing without an entry.
    void RemoveColliderPaths(const Collider2D& collider);
    /// While set, an announced change only marks the paths dirty.
    void SetRegenerationSuppressed(bool suppressed) { m_RegenerationSuppressed = suppressed; }
    bool ArePathsDirty() const { return m_PathsDirty; }

private:
    void GatherSubColliders(Transform& transform);
    void BroadcastToContributors(const MessageDescriptor& message);
    void AnnounceChange();
    bool BuildCompositeShapes(Collider2DShapeList& shapes, const Matrix4x4f& matrix);
    bool BuildOutlineChains(Collider2DShapeList& shapes);
    SubCollider& FindOrAddSubCollider(const Collider2D& collider);

    int32_t m_GeometryType = kOutlineChains;
    int32_t m_GenerationType = kAutomatic;
    float m_VertexDistance = kDefaultVertexDistance;
    float m_EdgeRadius = 0.0f;
    dynamic_array<SubCollider> m_ColliderPaths;
    Polygon2D m_CompositePaths;
    bool m_PathsDirty = false;
    bool m_RegenerationSuppressed = false;
};
