#pragma once
// The tilemap collider (class 19719996): the Collider2D of the Tilemap on its GameObject. Each tile
// whose collider type asks for it gives closed outline paths in the tilemap's local space (the
// sprite's stored physics shape, else its traced outline, cached per sprite; or the grid cell's
// shape), which become convex solver pieces, or, when the collider feeds a composite, one united
// set of integer paths. After the first build it follows tile edits: the tilemap's pre-change and
// changed messages only queue records (repeated edits of a cell within a frame collapse), and the
// late update (key -1) removes and adds the shapes of just the changed cells, shifting the shape
// ranges of the cells after them, or re-unites just those outlines into the composite's paths. A
// change of the whole tilemap rebuilds everything at the next late update. It stores nothing but
// the Collider2D fields. Main thread.
#include <cstdint>
#include <map>

#include "Runtime/2D/Grid/Vector3Int.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

class Tilemap;
struct Tile;

/// One queued tile change: the cell's tile as it was before a change (kind 1) or after it (kind 0).
struct TileChangeRecord
{
    enum Kind : int32_t
    {
        kChanged = 0,
        kPreChange = 1,
    };
    int32_t kind = kChanged;
    /// The tile's sprite (instance ID); 0 unless the collider type is Sprite.
    int32_t sprite = 0;
    Matrix4x4f matrix;
    Vector3Int cell;
    int32_t colliderType = 0;
};

/// The shapes of one cell in the collider's fixture array, both indices inclusive.
struct TileShapeRange
{
    int32_t first = 0;
    int32_t last = -1;
};

class TilemapCollider2D : public Collider2D
{
    QUELT_DECLARE_OBJECT_CLASS(TilemapCollider2D, Collider2D)

public:
    /// Tile collider types (Tile::m_ColliderType).
    enum ColliderType : int32_t
    {
        kColliderNone = 0,
        kColliderSprite = 1,
        kColliderGrid = 2,
    };
    /// The tile-change and tilemap-change bits that touch the collider's geometry.
    static constexpr uint32_t kGeometryChangeMask = 0x8B0004;
    /// The outline tracer's settings for sprites without a stored physics shape: alpha threshold,
    /// hole detection, the sprite's own extrusion, detail.
    static constexpr uint8_t kOutlineAlphaTolerance = 200;
    static constexpr bool kOutlineHoleDetection = true;
    static constexpr int32_t kOutlineExtrusion = -1;
    static constexpr float kOutlineDetail = 0.25f;
    /// Matrices of two records are the same within this per element.
    static constexpr float kMatrixTolerance = 0.00001f;

    using CellShapeRanges = std::map<Vector3Int, TileShapeRange, CellOrder,
        stl_allocator<std::pair<const Vector3Int, TileShapeRange>, kMemPhysics2D>>;
    using SpriteOutlineCache = std::map<int32_t, Polygon2D, std::less<int32_t>,
        stl_allocator<std::pair<const int32_t, Polygon2D>, kMemPhysics2D>>;

    TilemapCollider2D(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TilemapCollider2D() override;

    /// The handlers of "OnTilemapChanged", the two tile-change messages, "OnDidAddComponent" and
    /// "OnDidRemoveComponent" (the Collider2D handlers of the last two still run).
    static void InitializeClass();

    /// The base's defaults; the queue, the outline cache and the cell ranges emptied. Shapes that
    /// exist stay.
    void Reset() override;
    /// Finds the Tilemap of the GameObject (while active), then the base's load handling.
    void ApplyLoadedState(int32_t mode) override;
    /// The base's, then the late-update list under key -1.
    void AddToManager() override;
    void RemoveFromManager() override;
    /// A full rebuild when one is due, else the queued changes.
    void LateUpdate() override;

    /// Exactly the Collider2D fields.
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The base's, then the queue and the cell ranges dropped.
    void DestroyShapes(int32_t mode, bool reportFlag) override;
    int32_t GetCompositeCapability() const override { return 2; }
    /// The full build: every tile's pieces, in cell order (y, x, z), each cell's range noted while
    /// not used by a composite. Tiles showing an animation frame (flag 8) are left out.
    bool CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody) override;
    /// The non-zero union of every tile's outline, in body space.
    bool GetCompositePaths(IntPaths2D& paths, const Matrix4x4f& colliderToBody) override;

    // The work the messages and the late update do (public for the tests and the fuzz target).

    /// Queues the cell's current tile as a record of `kind`, collapsing with the last record.
    void QueueTileChange(const Vector3Int& cell, int32_t kind);
    /// Applies the queued records to the fixtures or to the composite's paths; keeps them while
    /// they cannot be applied (inactive, no tilemap, composite use without a composite).
    void ProcessTileChanges();
    /// Appends the tile's closed paths in the tilemap's local space; whether it has a shape.
    bool AppendTilePaths(Polygon2D& paths, const Vector3Int& cell, int32_t sprite, const Matrix4x4f& matrix,
        int32_t colliderType);

    Tilemap* GetTilemap() const { return m_Tilemap; }
    const dynamic_array<TileChangeRecord>& GetPendingChanges() const { return m_PendingChanges; }
    const CellShapeRanges& GetCellShapeRanges() const { return m_CellShapeRanges; }
    bool NeedsFullRebuild() const { return m_NeedsFullRebuild; }

private:
    static void HandleTilemapChanged(Object* receiver, int32_t, MessageData* data);
    static void HandleTilePreChange(Object* receiver, int32_t, MessageData* data);
    static void HandleTileChanged(Object* receiver, int32_t, MessageData* data);
    static void HandleDidAddComponent(Object* receiver, int32_t messageIndex, MessageData* data);
    static void HandleDidRemoveComponent(Object* receiver, int32_t messageIndex, MessageData* data);

    /// A tile of the tile map: skipped when it shows an animation frame or has no matrix.
    bool AppendTileNodePaths(Polygon2D& paths, const Vector3Int& cell, const Tile& tile);
    /// The outline of a sprite without a stored shape, traced once.
    const Polygon2D& CachedSpriteOutline(int32_t spriteID, const class Sprite& sprite);
    bool IsActiveInHierarchy() const;
    void ProcessCompositeChanges();
    void ProcessShapeChanges();
    void DropPendingChanges();

    Tilemap* m_Tilemap = nullptr;
    dynamic_array<TileChangeRecord> m_PendingChanges;
    SpriteOutlineCache m_SpriteOutlines;
    CellShapeRanges m_CellShapeRanges;
    BehaviourListNode m_LateUpdateNode;
    bool m_NeedsFullRebuild = false;
};
