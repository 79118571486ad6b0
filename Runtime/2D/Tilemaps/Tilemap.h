#pragma once
// The tilemap component (class 1839735485): a map of tiles on the integer cells of the Grid it is
// attached to (on its own GameObject or the nearest ancestor). It answers every layout question by
// forwarding to that grid, except those involving its own Transform; keeps the tiles in an ordered
// map whose records index four shared, counted arrays (Tile.h, TilemapRefCountedArray.h); asks the
// tile scripts for the data each cell shows (TileScriptHost.h); and tells its sibling components
// (renderer, collider) of every change through "OnTilemapChanged" (TileChangeData.h values),
// "kOnTilemapTilePreChange" and "kOnTilemapTileChanged".
//
// Tile scripts may call back into the tilemap (above all RefreshTile) from any of the calls that
// run them: every walk over the tiles or the refresh set continues by key, never by a held
// iterator. Main thread.
#include <cstdint>
#include <map>
#include <set>

#include "Runtime/2D/Grid/GridLayout.h"
#include "Runtime/2D/Tilemaps/Tile.h"
#include "Runtime/2D/Tilemaps/TilemapRefCountedArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Objects/Behaviours/BehaviourManager.h"

class Grid;
struct TileAnimationDataRecord;
struct TileDataRecord;

/// A cell rectangle the renderer saw this frame, as it writes it: (min x, min y) twice, then
/// (max x, max y) twice, inclusive.
struct TilemapVisibleRegion
{
    int32_t min[4];
    int32_t max[4];
};

class Tilemap : public GridLayout
{
    QUELT_DECLARE_OBJECT_CLASS(Tilemap, GridLayout)

public:
    using TileMap = std::map<Vector3Int, Tile, CellOrder, stl_allocator<std::pair<const Vector3Int, Tile>, kMemTilemap>>;
    using AnimationMap = std::map<Vector3Int, TileAnimationData, CellOrder,
        stl_allocator<std::pair<const Vector3Int, TileAnimationData>, kMemTilemap>>;
    using CellSet = std::set<Vector3Int, CellOrder, stl_allocator<Vector3Int, kMemTilemap>>;

    /// The largest box a fill numbers: 2^26 cells (8 MiB of visited bits).
    static constexpr int64_t kMaxFillCells = int64_t(1) << 26;

    Tilemap(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Tilemap() override;

    /// The behaviour's fields, then the tiles, the animations, the four shared arrays and the
    /// component-wide settings (TilemapTransfer.cpp).
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// No pending instantiation, no animation frames, no visible regions.
    void Reset() override;
    /// Default settings, then ClearAllTiles.
    void PostReset() override;
    /// Joins or leaves the Update list; on loading or activation finds the grid, schedules the
    /// tiles' game objects and restarts the animations; announces 2 for mode 0 and bit 0x10.
    void ApplyLoadedState(int32_t mode) override;
    /// Instantiates pending tile game objects, then ticks the animations of the visible regions.
    void Update() override;
    /// Joins the Update list (key -1) and watches the Transform's hierarchy changes.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Layout: the parent grid's answers; neutral values without one.
    Vector3f GetCellSize() const override;
    Vector3f GetCellGap() const override;
    int32_t GetCellLayout() const override;
    int32_t GetCellSwizzle() const override;
    Vector3f CellToLocal(const Vector3Int& cell) const override;
    Vector3Int LocalToCell(const Vector3f& local) const override;
    Vector3f CellToLocalInterpolated(const Vector3f& cell) const override;
    Vector3f LocalToCellInterpolated(const Vector3f& local) const override;
    /// CellToLocal, then the tilemap's own Transform.
    Vector3f CellToWorld(const Vector3Int& cell) const override;
    Vector3Int WorldToCell(const Vector3f& world) const override;
    Vector3f LocalToWorld(const Vector3f& local) const override;
    Vector3f WorldToLocal(const Vector3f& world) const override;
    AABB GetBoundsLocal(const Vector3Int& cell) const override;
    AABB GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const override;
    int32_t GetLayoutCellVertexCount() const override;
    const Vector3f* GetLayoutCellVertices() const override;
    Vector3f GetLayoutCellCenter() const override;

    /// The parent grid's setters; without a grid a warning with the tilemap as context.
    virtual void SetCellSize(const Vector3f& size);
    virtual void SetCellGap(const Vector3f& gap);
    virtual void SetCellLayout(int32_t layout);
    virtual void SetCellSwizzle(int32_t swizzle);

    // Grid attachment.

    /// The first enabled, active Grid on the GameObject or an ancestor; null when none.
    Grid* FindParentGrid() const;
    /// Looks the grid up again and announces 4 (always).
    void UpdateParentGrid();
    /// The grid found last, while it still exists.
    Grid* GetParentGrid() const;
    /// The grid's instance ID, 0 without one.
    int32_t GetLayoutGrid() const;

    // Component-wide settings.

    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Vector3Int& GetOrigin() const { return m_Origin; }
    void SetOrigin(const Vector3Int& origin);
    const Vector3Int& GetSize() const { return m_Size; }
    void SetSize(const Vector3Int& size);
    const Vector3f& GetTileAnchor() const { return m_TileAnchor; }
    void SetTileAnchor(const Vector3f& anchor);
    int32_t GetOrientation() const { return m_TileOrientation; }
    void SetOrientation(int32_t orientation);
    /// The fixed matrix of orientations 0-5, the stored one for any other value.
    const Matrix4x4f& GetOrientationMatrix() const;
    void SetOrientationMatrix(const Matrix4x4f& matrix);
    float GetAnimationFrameRate() const { return m_AnimationFrameRate; }
    void SetAnimationFrameRate(float rate) { m_AnimationFrameRate = rate; }
    /// The grid's box of the used area; zero without a grid.
    AABB GetLocalBounds() const;
    /// The tile anchor in cell units (the anchor times the cell size over size plus gap).
    Vector3f GetTileAnchorInCellUnits() const;

    // Per-tile queries; neutral values for a cell without a tile or an index outside its array.

    const Tile* GetTileRecord(const Vector3Int& cell) const;
    int32_t GetTileAsset(const Vector3Int& cell) const;
    int32_t GetSprite(const Vector3Int& cell) const;
    Matrix4x4f GetTransformMatrix(const Vector3Int& cell) const;
    ColorRGBAf GetTileColor(const Vector3Int& cell) const;
    int32_t GetTileFlags(const Vector3Int& cell) const;
    int32_t GetColliderType(const Vector3Int& cell) const;
    int32_t GetInstantiatedObject(const Vector3Int& cell) const;
    /// Whether a used asset entry holds the asset (which must resolve).
    bool ContainsTileAsset(int32_t asset) const;
    /// The asset IDs of a block, x fastest, then y, then z; 0 where there is no tile. Empty for a
    /// size of 0 or less on any axis, or a block of more cells than an array can hold or memory
    /// can give.
    dynamic_array<int32_t> GetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size) const;

    // Per-tile setters: nothing on a cell without a tile; otherwise PreChange and Changed around
    // the change, with its mask.

    void SetTileFlags(const Vector3Int& cell, int32_t flags);
    void AddTileFlags(const Vector3Int& cell, int32_t flags);
    void RemoveTileFlags(const Vector3Int& cell, int32_t flags);
    void SetColliderType(const Vector3Int& cell, int32_t type);
    /// Refused silently when the tile locks its transform.
    void SetTransformMatrix(const Vector3Int& cell, const Matrix4x4f& matrix);
    /// Refused silently when the tile locks its colour.
    void SetTileColor(const Vector3Int& cell, const ColorRGBAf& color);

    // Tile storage (TilemapStorage.cpp).

    /// Puts an asset (instance ID) into a cell, replaces it, or removes the tile (0 or an asset
    /// that does not resolve); grows the bounds and lets the old and new tile scripts refresh.
    void SetTileAsset(const Vector3Int& cell, int32_t asset);
    /// Fetches the cell's data from its tile script again (collected while a block operation runs).
    void RefreshTile(const Vector3Int& cell);
    /// The same for every tile; a tile whose data cannot be fetched keeps what it has.
    void RefreshAllTiles();
    /// Every tile of `changeTile` uses `newTile` instead.
    void SwapTileAsset(int32_t changeTile, int32_t newTile);
    /// Removes every tile outside the used area.
    void ResizeBounds();
    /// Grows the used area to include the cell; announces 1 when it changed.
    void GrowBoundsToInclude(const Vector3Int& cell);
    /// Empties the used area, both maps, the arrays, the frames and the visible regions; announces 0x10000.
    void ClearAllTiles();
    /// Drops unused shared entries and shrinks the used area to the tiles.
    void CompressBounds();

    // Block and fill operations (TilemapBlockOperations.cpp): refreshes wait for the end.

    /// Sets positions[i] to assets[i] while both lists last.
    void SetTileAssets(const Vector3Int* positions, size_t positionCount, const int32_t* assets, size_t assetCount);
    /// Sets a block, z fastest, then x, then y; a negative size walks that axis downwards.
    void SetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size, const int32_t* assets, size_t assetCount);
    /// Fills the cells connected to the position that hold its asset, within the used area.
    void FloodFill(const Vector3Int& position, int32_t asset);
    /// The same within a box.
    void BoxFill(const Vector3Int& position, int32_t asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY);

    // Tile animation (TilemapAnimation.cpp).

    /// Stores the cell's animation (taking the record's sprites) or, with no sprites, removes it.
    void SetTileAnimationData(const Vector3Int& cell, TileAnimationDataRecord& data);
    /// Shows one frame (sprite instance ID) on the cell's tile.
    void SetAnimatedSprite(const Vector3Int& cell, int32_t sprite);
    /// Queues a region the renderer saw; only while the world plays.
    void QueueVisibleRegion(const TilemapVisibleRegion& region);
    /// Advances the animations of the cells inside the queued regions, once per cell.
    void UpdateTileAnimations();

    // Read access for the renderer, the collider and the script API.

    const TileMap& GetTiles() const { return m_Tiles; }
    const AnimationMap& GetAnimatedTiles() const { return m_AnimatedTiles; }
    const TilemapReferenceArray& GetTileAssetArray() const { return m_TileAssetArray; }
    const TilemapReferenceArray& GetTileSpriteArray() const { return m_TileSpriteArray; }
    const TilemapMatrixArray& GetTileMatrixArray() const { return m_TileMatrixArray; }
    const TilemapColorArray& GetTileColorArray() const { return m_TileColorArray; }
    const TilemapReferenceArray& GetAnimatedSpriteArray() const { return m_AnimatedSpriteArray; }
    const dynamic_array<TilemapVisibleRegion>& GetVisibleRegions() const { return m_VisibleRegions; }

    /// The hierarchy-change system of change kind 4 (-1 without one); the module sets it.
    static int32_t& HierarchySystem();

private:
    template <class Function>
    void ChangeTile(const Vector3Int& cell, uint32_t mask, Function&& change);
    void SendTilemapChanged(int32_t value);
    void SendTileChange(const MessageDescriptor& message, const Vector3Int& cell, uint32_t mask);
    void ReportGridMissing(const char* setter) const;
    Tile* FindTile(const Vector3Int& cell);

    // Storage internals (TilemapStorage.cpp).
    bool UpdateTileData(const Vector3Int& cell);
    void ApplyTileData(const Vector3Int& cell, const TileDataRecord& data);
    void StoreTileData(Tile& tile, const TileDataRecord& data, bool forced);
    void ClearTileData(const Vector3Int& cell);
    void ClearTileDataAndAnimation(const Vector3Int& cell);
    void RefreshForAssetChange(const Vector3Int& cell, int32_t oldAsset, int32_t newAsset);
    void FlushRefreshSet();
    void DestroyInstantiatedObject(Tile& tile);
    void InstantiateTileObject(const Vector3Int& cell);
    void InstantiateAllTileObjects();
    /// The asset of a tile's entry, 0 for an index outside the asset array.
    int32_t GetAssetOf(const Tile& tile) const;
    /// Releases the tile's sprite, matrix and colour entries and sets them to none.
    void ReleaseTileEntries(Tile& tile);
    void FillRegion(const Vector3Int& position, int32_t asset, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
    /// After reading: every stored index outside its array becomes none (a tile whose asset index
    /// is outside is dropped), and every count is recomputed from the records.
    void RepairStoredIndices();
    void AdvanceAnimation(const Vector3Int& cell, TileAnimationData& animation, double now);

    TileMap m_Tiles;
    AnimationMap m_AnimatedTiles;
    TilemapReferenceArray m_TileAssetArray;
    TilemapReferenceArray m_TileSpriteArray;
    TilemapMatrixArray m_TileMatrixArray;
    TilemapColorArray m_TileColorArray;
    float m_AnimationFrameRate = 1.0f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Vector3Int m_Origin;
    Vector3Int m_Size = Vector3Int(0, 0, 1);
    Vector3f m_TileAnchor = Vector3f(0.5f, 0.5f, 0.0f);
    int32_t m_TileOrientation = 0;
    Matrix4x4f m_TileOrientationMatrix = Matrix4x4f::identity;

    BehaviourListNode m_UpdateNode;
    CellSet m_RefreshSet;
    TilemapReferenceArray m_AnimatedSpriteArray;
    dynamic_array<TilemapVisibleRegion> m_VisibleRegions;
    /// By instance ID, so that a grid destroyed without notice is never reached.
    int32_t m_ParentGridID = 0;
    bool m_InstantiatePending = false;
    bool m_RefreshDeferred = false;
};
