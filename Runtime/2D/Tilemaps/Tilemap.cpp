// The tilemap component: lifecycle, grid attachment and forwarding, component-wide settings,
// per-tile queries and setters, clearing and compressing. The tile storage, block operations,
// animation and stored form live in their own files.
#include "Runtime/2D/Tilemaps/Tilemap.h"

#include <algorithm>
#include <cmath>

#include "Runtime/2D/Grid/Grid.h"
#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageParameterIdentities.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/TransformDispatch/TransformHierarchyChangeDispatch.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Player/Time/TimeManager.h"

// The tilemap module's registration registers the class (TilemapModule.cpp).
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(Tilemap, 1839735485)

namespace
{
// One past the last index of kOrientationMatrices, so GetOrientationMatrix falls through to the
// tilemap's own matrix.
constexpr int32_t kCustomOrientation = 6;

constexpr Matrix4x4f OrientationFromColumns(const Vector3f& x, const Vector3f& y, const Vector3f& z)
{
    // The constructor takes rows; each column is the image of one local axis.
    return Matrix4x4f(x.x, y.x, z.x, 0.0f, x.y, y.y, z.y, 0.0f, x.z, y.z, z.z, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Indexed by m_TileOrientation, 0 to 5. In each entry the third column is the cross product of the
// first two, so all six are rotations and none mirrors the tiles. XZ, for example, sends local (2,
// 3, 0) to (2, 0, 3).
constexpr Matrix4x4f kOrientationMatrices[6] = {
    OrientationFromColumns({1, 0, 0}, {0, 1, 0}, {0, 0, 1}),   // XY
    OrientationFromColumns({1, 0, 0}, {0, 0, 1}, {0, -1, 0}),  // XZ
    OrientationFromColumns({0, 1, 0}, {1, 0, 0}, {0, 0, -1}),  // YX
    OrientationFromColumns({0, 1, 0}, {0, 0, 1}, {1, 0, 0}),   // YZ
    OrientationFromColumns({0, 0, 1}, {1, 0, 0}, {0, 1, 0}),   // ZX
    OrientationFromColumns({0, 0, 1}, {0, 1, 0}, {-1, 0, 0}),  // ZY
};

// -1 means no hierarchy system is registered, and AddToManager and RemoveFromManager then skip the
// dispatch. HierarchySystem() hands out a reference so that the registering code can store the
// index here.
int32_t s_TilemapHierarchySystem = -1;

// A block's cell count and its row stride, in 64 bits; false for a size of 0 or less on any axis,
// or more cells than one array of IDs may hold.
bool BlockCellCount(const Vector3Int& size, int64_t& count)
{
    // Must come before the division by size.z below.
    if (size.x <= 0 || size.y <= 0 || size.z <= 0)
        return false;
    count = int64_t(size.x) * int64_t(size.y);
    // Dividing the limit avoids forming a product that could overflow even 64 bits. 65536 x 32768
    // x 1 gives 2147483648, one more than INT32_MAX, and is refused. On this path `count` already
    // holds x times y, so callers must not use it after a false answer.
    if (count > INT32_MAX / size.z)
        return false;
    count *= size.z;
    return true;
}
} // namespace

Tilemap::Tilemap(MemLabelIdentifier label, ObjectCreationMode mode)
    : GridLayout(label, mode)
    , m_TileAssetArray(kMemDynamicArray)
    , m_TileSpriteArray(kMemDynamicArray)
    , m_TileMatrixArray(kMemDynamicArray)
    , m_TileColorArray(kMemDynamicArray)
    , m_UpdateNode(this)
    , m_AnimatedSpriteArray(kMemTilemap)
    , m_VisibleRegions(kMemTilemap)
{
}

Tilemap::~Tilemap() = default;

int32_t& Tilemap::HierarchySystem()
{
    return s_TilemapHierarchySystem;
}

// Lifecycle.

void Tilemap::Reset()
{
    Super::Reset();
    // Only run-time state is dropped here; PostReset restores the settings and clears the tiles.
    m_InstantiatePending = false;
    m_AnimatedSpriteArray.Clear();
    m_VisibleRegions.clear();
}

void Tilemap::PostReset()
{
    Super::PostReset();
    // The settings are written directly, without their change messages. ClearAllTiles comes last
    // and sends the one message, so its receivers already read the default settings.
    m_TileAnchor = Vector3f(0.5f, 0.5f, 0.0f);
    m_TileOrientation = 0;
    m_AnimationFrameRate = 1.0f;
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_TileOrientationMatrix = Matrix4x4f::identity;
    ClearAllTiles();
}

void Tilemap::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    // The two tests on `mode` are independent: 0x11 runs this block and also sends the colour
    // message, 0x1 runs only this block, and 0 only sends the message.
    if ((mode & (0x1 | 0x4 | 0x8)) != 0)
    {
        if (GetGameObjectPtr() != nullptr)
        {
            // Same lookup as UpdateParentGrid, but without its grid message. A tilemap without a
            // game object has no hierarchy to search and keeps the ID it has.
            const Grid* grid = FindParentGrid();
            m_ParentGridID = grid != nullptr ? grid->GetInstanceID() : 0;
        }
        m_InstantiatePending = true;
        if (IsWorldPlaying())
        {
            // This invalidates every m_AnimatedSpriteIndex. It relies on Tile::Transfer having
            // cleared flag 8, without which the index has no meaning.
            m_AnimatedSpriteArray.Clear();
            const TimeManager* time = GetTimeManager();
            const double now = time != nullptr ? time->GetCurTime() : 0.0;
            for (auto& [cell, animation] : m_AnimatedTiles)
            {
                // The stored form does not carry this time. Left at 0.0, a tilemap loaded at game
                // time 90 would look as if its last tick were 90 seconds ago.
                animation.m_LastUpdateTime = now;
                animation.m_CurrentFrame = -1;
                // An offset of 0.5 starts the animation half a second in, and frame -1 above
                // records that no frame is shown yet.
                animation.m_RunningTime = animation.m_AnimationTimeOffset;
            }
        }
    }
    if (mode == 0 || (mode & 0x10) != 0)
        SendTilemapChanged(kTilemapChangeColor);
}

void Tilemap::AddToManager()
{
    // The update node and the hierarchy interest are registered independently; a missing manager,
    // system or transform skips only its own part.
    if (BehaviourManager* manager = GetUpdateBehaviourManager())
        manager->AddBehaviour(m_UpdateNode, -1);
    const Transform* transform = GetTransformOfObject(this);
    if (s_TilemapHierarchySystem != -1 && transform != nullptr && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetHierarchy(),
            uint32_t(transform->GetHierarchyIndex()), s_TilemapHierarchySystem, true);
}

void Tilemap::RemoveFromManager()
{
    // Undoes AddToManager in reverse order. The interest is addressed by the transform's hierarchy
    // and its index there, both read afresh at this point.
    const Transform* transform = GetTransformOfObject(this);
    if (s_TilemapHierarchySystem != -1 && transform != nullptr && transform->GetHierarchy() != nullptr)
        TransformHierarchyChangeDispatch::SetSystemInterested(transform->GetHierarchy(),
            uint32_t(transform->GetHierarchyIndex()), s_TilemapHierarchySystem, false);
    if (BehaviourManager* manager = GetUpdateBehaviourManager())
        manager->RemoveBehaviour(m_UpdateNode);
}

// Messages.

void Tilemap::SendTilemapChanged(int32_t value)
{
    // The value itself travels in the message, unlike the tile change below, which is passed by
    // address.
    MessageData data = MessageData::Make(&GetTilemapChangeParameterType(), value);
    SendMessage(g_OnTilemapChangedMessage, data);
}

void Tilemap::SendTileChange(const MessageDescriptor& message, const Vector3Int& cell, uint32_t mask)
{
    // Lives in this stack frame, so a receiver may read it only while the message is being handled
    // and must copy what it wants to keep.
    TileChangeData change{cell, mask};
    MessageData data = MessageData::Make(&GetTilemapTileChangeParameterType(), &change);
    SendMessage(message, data);
}

// Grid attachment and forwarding.

Grid* Tilemap::FindParentGrid() const
{
    // The walk starts at the tilemap's own transform, so a grid on the same game object wins over
    // one on a parent.
    const Transform* transform = GetTransformOfObject(this);
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* gameObject = transform->GetGameObjectPtr();
        if (gameObject == nullptr)
            continue;
        auto* grid = static_cast<Grid*>(FindComponentOfType(*gameObject, *Grid::GetClassTypeRecord()));
        // A grid that is not added to its manager is passed over and the search goes on upwards,
        // so the result is the nearest active grid, or null.
        if (grid != nullptr && grid->IsAddedToManager())
            return grid;
    }
    return nullptr;
}

Grid* Tilemap::GetParentGrid() const
{
    // The grid is kept as an instance ID and resolved on each call, so a destroyed grid gives null
    // instead of a dangling pointer. The type test guards the cast. Nothing here checks that the
    // grid is still a parent; UpdateParentGrid has to run after a hierarchy change.
    if (m_ParentGridID == 0)
        return nullptr;
    Object* object = FindRegisteredObject(m_ParentGridID);
    return object != nullptr && object->IsDerivedFrom(*Grid::GetClassTypeRecord()) ? static_cast<Grid*>(object) : nullptr;
}

void Tilemap::UpdateParentGrid()
{
    const Grid* grid = FindParentGrid();
    m_ParentGridID = grid != nullptr ? grid->GetInstanceID() : 0;
    // Sent even when the lookup finds the same grid again.
    SendTilemapChanged(kTilemapChangeGrid);
}

int32_t Tilemap::GetLayoutGrid() const
{
    // Resolves the grid first, so the answer is 0 once the grid is gone, even while m_ParentGridID
    // still holds its ID.
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetInstanceID() : 0;
}

// Without a grid the layout getters answer as for unit cells with no gap, layout 0 and swizzle 0.
Vector3f Tilemap::GetCellSize() const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetCellSize() : Vector3f(1.0f, 1.0f, 1.0f);
}

Vector3f Tilemap::GetCellGap() const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetCellGap() : Vector3f(0.0f, 0.0f, 0.0f);
}

int32_t Tilemap::GetCellLayout() const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetCellLayout() : 0;
}

int32_t Tilemap::GetCellSwizzle() const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetCellSwizzle() : 0;
}

// Without a grid every cell maps to the zero vector, and the conversions back give cell zero.
// Callers that must tell this from a real answer can test GetLayoutGrid() for 0.
Vector3f Tilemap::CellToLocal(const Vector3Int& cell) const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->CellToLocal(cell) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3Int Tilemap::LocalToCell(const Vector3f& local) const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->LocalToCell(local) : Vector3Int();
}

Vector3f Tilemap::CellToLocalInterpolated(const Vector3f& cell) const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->CellToLocalInterpolated(cell) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Tilemap::LocalToCellInterpolated(const Vector3f& local) const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->LocalToCellInterpolated(local) : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f Tilemap::CellToWorld(const Vector3Int& cell) const
{
    // The grid supplies the position, but the tilemap's own transform takes it to world space.
    // Moving the tilemap under its grid therefore moves its cells.
    return LocalToWorld(CellToLocal(cell));
}

Vector3Int Tilemap::WorldToCell(const Vector3f& world) const
{
    return LocalToCell(WorldToLocal(world));
}

Vector3f Tilemap::LocalToWorld(const Vector3f& local) const
{
    const Transform* transform = GetTransformOfObject(this);
    // Without a transform, local and world space are taken to be the same.
    return transform != nullptr ? transform->TransformPoint(local) : local;
}

Vector3f Tilemap::WorldToLocal(const Vector3f& world) const
{
    const Transform* transform = GetTransformOfObject(this);
    return transform != nullptr ? transform->InverseTransformPoint(world) : world;
}

AABB Tilemap::GetBoundsLocal(const Vector3Int& cell) const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetBoundsLocal(cell) : AABB::zero;
}

AABB Tilemap::GetBoundsLocal(const Vector3f& origin, const Vector3f& size) const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetBoundsLocal(origin, size) : AABB::zero;
}

int32_t Tilemap::GetLayoutCellVertexCount() const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetLayoutCellVertexCount() : 0;
}

const Vector3f* Tilemap::GetLayoutCellVertices() const
{
    const Grid* grid = GetParentGrid();
    // Null goes together with a vertex count of 0, so a loop over the count never touches the
    // pointer.
    return grid != nullptr ? grid->GetLayoutCellVertices() : nullptr;
}

Vector3f Tilemap::GetLayoutCellCenter() const
{
    const Grid* grid = GetParentGrid();
    return grid != nullptr ? grid->GetLayoutCellCenter() : Vector3f(0.0f, 0.0f, 0.0f);
}

void Tilemap::ReportGridMissing(const char* message) const
{
    // The tilemap's instance ID ties the warning to this component.
    ReportLogEntry(message, 0, "", 0, kLogModeWarning, GetInstanceID());
}

void Tilemap::SetCellSize(const Vector3f& size)
{
    // The size belongs to the grid, so this changes it for every tilemap that resolves to the same
    // grid. The other three layout setters work the same way.
    if (Grid* grid = GetParentGrid())
        grid->SetCellSize(size);
    else
        ReportGridMissing("SetCellSize failed on Tilemap as it is not attached to a Grid.");
}

void Tilemap::SetCellGap(const Vector3f& gap)
{
    if (Grid* grid = GetParentGrid())
        grid->SetCellGap(gap);
    else
        ReportGridMissing("SetCellGap failed on Tilemap as it is not attached to a Grid.");
}

void Tilemap::SetCellLayout(int32_t layout)
{
    if (Grid* grid = GetParentGrid())
        grid->SetCellLayout(layout);
    else
        ReportGridMissing("SetCellLayout failed on Tilemap as it is not attached to a Grid.");
}

void Tilemap::SetCellSwizzle(int32_t swizzle)
{
    if (Grid* grid = GetParentGrid())
        grid->SetCellSwizzle(swizzle);
    else
        ReportGridMissing("SetCellSwizzle failed on Tilemap as it is not attached to a Grid.");
}

// Component-wide settings.

void Tilemap::SetColor(const ColorRGBAf& color)
{
    if (color == m_Color)
        return;
    m_Color = color;
    SendTilemapChanged(kTilemapChangeColor);
}

// Moves only the recorded bounds; no tile is moved or removed. The same holds for SetSize.
void Tilemap::SetOrigin(const Vector3Int& origin)
{
    if (origin == m_Origin)
        return;
    m_Origin = origin;
    SendTilemapChanged(kTilemapChangeBounds);
}

void Tilemap::SetSize(const Vector3Int& size)
{
    if (size == m_Size)
        return;
    m_Size = size;
    SendTilemapChanged(kTilemapChangeBounds);
}

void Tilemap::SetTileAnchor(const Vector3f& anchor)
{
    const float dx = anchor.x - m_TileAnchor.x;
    const float dy = anchor.y - m_TileAnchor.y;
    const float dz = anchor.z - m_TileAnchor.z;
    // The limit is on the squared distance, so anchors within 1e-6 of each other count as equal: a
    // step of 0.0000005 on one axis gives 2.5e-13 and is ignored. The comparison is with the
    // stored anchor, so small steps that add up do get through.
    if (dx * dx + dy * dy + dz * dz <= 1e-12f)
        return;
    m_TileAnchor = anchor;
    SendTilemapChanged(kTilemapChangeOrientation);
}

void Tilemap::SetOrientation(int32_t orientation)
{
    if (orientation == m_TileOrientation)
        return;
    m_TileOrientation = orientation;
    SendTilemapChanged(kTilemapChangeOrientation);
}

const Matrix4x4f& Tilemap::GetOrientationMatrix() const
{
    // The unsigned cast turns a negative orientation into a large number, so -1 takes the custom
    // matrix instead of reading before the table.
    return uint32_t(m_TileOrientation) < 6 ? kOrientationMatrices[m_TileOrientation] : m_TileOrientationMatrix;
}

void Tilemap::SetOrientationMatrix(const Matrix4x4f& matrix)
{
    if (CompareApproximately(matrix, m_TileOrientationMatrix, 1e-5f))
        return;
    m_TileOrientationMatrix = matrix;
    // Under orientations 0 to 5 the table's matrix is in use, so the new one is only stored.
    // Switching to the custom orientation later sends the message through SetOrientation.
    if (m_TileOrientation == kCustomOrientation)
        SendTilemapChanged(kTilemapChangeOrientation);
}

AABB Tilemap::GetLocalBounds() const
{
    // The cell bounds become a float corner and extent for the grid to convert. The box follows
    // m_Origin and m_Size, not the tiles, so it stays large after tiles are removed until
    // CompressBounds runs.
    return GetBoundsLocal(CellToVector3f(m_Origin), CellToVector3f(m_Size));
}

Vector3f Tilemap::GetTileAnchorInCellUnits() const
{
    const Grid* grid = GetParentGrid();
    if (grid == nullptr)
        return m_TileAnchor;
    const Vector3f size = grid->GetCellSize();
    const Vector3f gap = grid->GetCellGap();
    Vector3f result;
    for (int axis = 0; axis < 3; ++axis)
    {
        float step = size[axis] + gap[axis];
        // A gap of minus the cell size makes the step 0. Using 1 instead avoids the division by
        // zero: size 1, gap -1 and anchor 0.5 give 0.5.
        if (std::fabs(step) < 1e-6f)
            step = 1.0f;
        result[axis] = m_TileAnchor[axis] * size[axis] / step;
    }
    return result;
}

// Per-tile queries.

Tile* Tilemap::FindTile(const Vector3Int& cell)
{
    auto found = m_Tiles.find(cell);
    // Points into m_Tiles and is valid only as long as the tile stays there. Do not hold it across
    // a message, whose receivers may remove the tile.
    return found != m_Tiles.end() ? &found->second : nullptr;
}

const Tile* Tilemap::GetTileRecord(const Vector3Int& cell) const
{
    auto found = m_Tiles.find(cell);
    return found != m_Tiles.end() ? &found->second : nullptr;
}

int32_t Tilemap::GetAssetOf(const Tile& tile) const
{
    // An index the asset array does not hold reads as no asset.
    return m_TileAssetArray.IsValidIndex(tile.m_TileIndex) ? m_TileAssetArray[tile.m_TileIndex].m_Data : 0;
}

int32_t Tilemap::GetTileAsset(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    return tile != nullptr ? GetAssetOf(*tile) : 0;
}

int32_t Tilemap::GetSprite(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    // Reads the tile's own sprite, not the animation frame it may be showing, which sits in
    // m_AnimatedSpriteArray.
    return tile != nullptr && m_TileSpriteArray.IsValidIndex(tile->m_TileSpriteIndex)
        ? m_TileSpriteArray[tile->m_TileSpriteIndex].m_Data
        : 0;
}

// A missing tile and a tile without a matrix both read as identity, the default of TileDataRecord;
// GetTileColor likewise answers opaque white.
Matrix4x4f Tilemap::GetTransformMatrix(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    return tile != nullptr && m_TileMatrixArray.IsValidIndex(tile->m_TileMatrixIndex)
        ? m_TileMatrixArray[tile->m_TileMatrixIndex].m_Data
        : Matrix4x4f::identity;
}

ColorRGBAf Tilemap::GetTileColor(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    return tile != nullptr && m_TileColorArray.IsValidIndex(tile->m_TileColorIndex)
        ? m_TileColorArray[tile->m_TileColorIndex].m_Data
        : ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
}

int32_t Tilemap::GetTileFlags(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    // The raw bits, including flag 8 while the tile shows an animation frame.
    return tile != nullptr ? tile->m_TileFlags : 0;
}

int32_t Tilemap::GetColliderType(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    return tile != nullptr ? tile->m_ColliderType : 0;
}

int32_t Tilemap::GetInstantiatedObject(const Vector3Int& cell) const
{
    const Tile* tile = GetTileRecord(cell);
    return tile != nullptr ? tile->m_InstantiatedObject : 0;
}

bool Tilemap::ContainsTileAsset(int32_t asset) const
{
    // An ID that no longer resolves to an object is reported as absent, even if tiles still refer
    // to it.
    if (DereferencePPtr(asset) == nullptr)
        return false;
    // Walks the shared entries rather than the tiles, so the cost follows the size of the asset
    // array. Entries with a count of 0 are unused and must not match on the data left in them.
    for (const auto& entry : m_TileAssetArray.GetEntries())
        if (entry.m_RefCount != 0 && entry.m_Data == asset)
            return true;
    return false;
}

// Fills a dense block with x running fastest, then y, then z, and 0 for cells without a tile. An
// unusable size gives an empty array, so callers must check the length before indexing.
dynamic_array<int32_t> Tilemap::GetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size) const
{
    dynamic_array<int32_t> assets(kMemDynamicArray);
    int64_t count = 0;
    if (!BlockCellCount(size, count))
        return assets;
    // A scripted size may ask for more than memory holds: that is an empty answer, not the end.
    if (!assets.reserve(size_t(count), kAllocateOptionReturnNullIfOutOfMemory))
        return assets;
    assets.resize_initialized(size_t(count), 0);
    // The ends are kept in 64 bits because position plus size may pass INT32_MAX.
    const int64_t xEnd = int64_t(position.x) + size.x;
    const int64_t yEnd = int64_t(position.y) + size.y;
    const int64_t zEnd = int64_t(position.z) + size.z;
    const int64_t rowStride = size.x;
    const int64_t layerStride = int64_t(size.x) * size.y;
    int64_t y = position.y;
    // The second condition keeps the cast of `y` below within int32 when the block reaches past
    // the last row.
    while (y < yEnd && y <= INT32_MAX)
    {
        // Relies on m_Tiles being sorted by y, then x, then z: the search lands on the row's first
        // tile at or after the block's left edge.
        auto tile = m_Tiles.lower_bound(Vector3Int(position.x, int32_t(y), position.z));
        if (tile == m_Tiles.end())
            break;
        // Rows without tiles are skipped by jumping to the next tile's row.
        if (tile->first.y != y)
        {
            // With tiles in rows 0 and 50 only, this saves 49 searches. The search is then
            // repeated, because the tile found may lie left of the block. A row at or beyond yEnd
            // ends the loop.
            y = tile->first.y;
            continue;
        }
        for (; tile != m_Tiles.end() && tile->first.y == y && tile->first.x < xEnd; ++tile)
        {
            const Vector3Int& cell = tile->first;
            // Skips rather than stops: z is the last sort key, so the next x may have tiles within
            // the range again.
            if (cell.z < position.z || cell.z >= zEnd)
                continue;
            // For position (-1, 2, 0) and size (3, 2, 2), cell (1, 3, 1) gives 2 + 1 * 3 + 1 * 6 =
            // 11, the last of the 12 entries.
            const int64_t index =
                (cell.x - int64_t(position.x)) + (y - position.y) * rowStride + (cell.z - int64_t(position.z)) * layerStride;
            assets[size_t(index)] = GetAssetOf(tile->second);
        }
        ++y;
    }
    return assets;
}

// Per-tile setters.

template <class Function>
void Tilemap::ChangeTile(const Vector3Int& cell, uint32_t mask, Function&& change)
{
    // Sent while the tile still has its old value, so receivers can read what is about to be
    // replaced.
    SendTileChange(g_OnTilemapTilePreChangeMessage, cell, mask);
    // A receiver of the first message may have removed the tile.
    if (Tile* tile = FindTile(cell))
        change(*tile);
    // Sent even if the tile has gone, so every pre-change message is followed by its counterpart.
    SendTileChange(g_OnTilemapTileChangedMessage, cell, mask);
}

void Tilemap::SetTileFlags(const Vector3Int& cell, int32_t flags)
{
    const Tile* tile = FindTile(cell);
    if (tile == nullptr || tile->m_TileFlags == flags)
        return;
    // Replaces the whole set instead of merging: setting 2 on a tile with flags 3 drops the colour
    // lock.
    ChangeTile(cell, kTileChangeFlags, [flags](Tile& t) { t.m_TileFlags = flags & ~kTileFlagShowsAnimationFrame; });
}

void Tilemap::AddTileFlags(const Vector3Int& cell, int32_t flags)
{
    const Tile* tile = FindTile(cell);
    // Returns only if all the requested bits are already set; a partial match still goes through.
    if (tile == nullptr || (tile->m_TileFlags & flags) == flags)
        return;
    // Flag 8 belongs to the animation and is masked out of the request: adding 10 to a tile with
    // flags 1 gives 3.
    ChangeTile(cell, kTileChangeFlags, [flags](Tile& t) { t.m_TileFlags |= flags & ~kTileFlagShowsAnimationFrame; });
}

void Tilemap::RemoveTileFlags(const Vector3Int& cell, int32_t flags)
{
    const Tile* tile = FindTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & flags) == 0)
        return;
    // The request is masked before it is inverted, so flag 8 survives: removing 9 from a tile with
    // flags 11 leaves 10.
    ChangeTile(cell, kTileChangeFlags, [flags](Tile& t) { t.m_TileFlags &= ~(flags & ~kTileFlagShowsAnimationFrame); });
}

void Tilemap::SetColliderType(const Vector3Int& cell, int32_t type)
{
    const Tile* tile = FindTile(cell);
    if (tile == nullptr || tile->m_ColliderType == type)
        return;
    ChangeTile(cell, kTileChangeColliderType, [type](Tile& t) { t.m_ColliderType = type; });
}

void Tilemap::SetTransformMatrix(const Vector3Int& cell, const Matrix4x4f& matrix)
{
    const Tile* tile = FindTile(cell);
    // A locked tile is refused silently, with no message. There is no test for an equal matrix, so
    // setting the same one again still sends both messages.
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagLockTransform) != 0)
        return;
    ChangeTile(cell, kTileChangeTransform, [this, &matrix](Tile& t) {
        // A tile holds one reference per index, so the old entry is given back before the new one
        // is taken; leaving out the release would keep the entry alive for good. The index is read
        // from the tile here, after the first message, because a receiver may have changed it.
        m_TileMatrixArray.Release(t.m_TileMatrixIndex);
        t.m_TileMatrixIndex = m_TileMatrixArray.Add(matrix);
    });
}

void Tilemap::SetTileColor(const Vector3Int& cell, const ColorRGBAf& color)
{
    const Tile* tile = FindTile(cell);
    if (tile == nullptr || (tile->m_TileFlags & kTileFlagLockColor) != 0)
        return;
    ChangeTile(cell, kTileChangeColor, [this, &color](Tile& t) {
        // Trades the tile's colour reference in the same way as SetTransformMatrix does for the
        // matrix.
        m_TileColorArray.Release(t.m_TileColorIndex);
        t.m_TileColorIndex = m_TileColorArray.Add(color);
    });
}

// Clearing and compressing.

void Tilemap::ClearAllTiles()
{
    // The empty bounds, one layer deep, are the same as CompressBounds computes for a map without
    // tiles. They are written directly, so no separate bounds message is sent.
    m_Origin = Vector3Int(0, 0, 0);
    m_Size = Vector3Int(0, 0, 1);
    // The tiles and the arrays they index must be emptied together. No entry is released singly,
    // since the arrays drop all their counts at once.
    m_Tiles.clear();
    m_AnimatedTiles.clear();
    m_TileAssetArray.Clear();
    m_TileSpriteArray.Clear();
    m_TileMatrixArray.Clear();
    m_TileColorArray.Clear();
    m_AnimatedSpriteArray.Clear();
    m_VisibleRegions.clear();
    // Comes last so that receivers see the empty tilemap; no per-tile messages are sent.
    SendTilemapChanged(kTilemapChangeCleared);
}

// Packs the four shared arrays, rewrites the tiles' indices to match and shrinks the bounds to the
// cells in use.
void Tilemap::CompressBounds()
{
    dynamic_array<uint32_t> assetRemap(kMemTempAlloc);
    dynamic_array<uint32_t> spriteRemap(kMemTempAlloc);
    dynamic_array<uint32_t> matrixRemap(kMemTempAlloc);
    dynamic_array<uint32_t> colorRemap(kMemTempAlloc);
    // From here until the loop below has run, the tiles hold old indices into packed arrays.
    // Nothing may read a tile through them or send a message in between. m_AnimatedSpriteArray is
    // not packed, so m_AnimatedSpriteIndex stays as it is.
    m_TileAssetArray.Compact(assetRemap);
    m_TileSpriteArray.Compact(spriteRemap);
    m_TileMatrixArray.Compact(matrixRemap);
    m_TileColorArray.Compact(colorRemap);
    // An index the table does not know (none, or beyond the old array) stays none.
    auto remap = [](const dynamic_array<uint32_t>& table, uint32_t index) {
        return index < table.size() ? table[index] : kNoTilemapEntry;
    };

    Vector3Int minimum(INT32_MAX, INT32_MAX, INT32_MAX);
    Vector3Int maximum(INT32_MIN + 1, INT32_MIN + 1, INT32_MIN + 1);
    // One pass gathers the extremes and remaps the indices. Only the values change, so the map's
    // order is unaffected.
    for (auto& [cell, tile] : m_Tiles)
    {
        minimum = Vector3Int(std::min(minimum.x, cell.x), std::min(minimum.y, cell.y), std::min(minimum.z, cell.z));
        maximum = Vector3Int(std::max(maximum.x, cell.x), std::max(maximum.y, cell.y), std::max(maximum.z, cell.z));
        tile.m_TileIndex = remap(assetRemap, tile.m_TileIndex);
        tile.m_TileSpriteIndex = remap(spriteRemap, tile.m_TileSpriteIndex);
        tile.m_TileMatrixIndex = remap(matrixRemap, tile.m_TileMatrixIndex);
        tile.m_TileColorIndex = remap(colorRemap, tile.m_TileColorIndex);
    }

    Vector3Int origin(0, 0, 0);
    Vector3Int size(0, 0, 1);
    if (!m_Tiles.empty())
    {
        origin = minimum;
        // Tiles at both ends of the int32 range span more cells than a size holds: saturate.
        auto span = [](int32_t low, int32_t high) {
            return int32_t(std::min<int64_t>(int64_t(high) - low + 1, INT32_MAX));
        };
        // Both ends are inclusive, hence the + 1 in `span`: tiles from x = -2 to x = 3 give a
        // width of 6.
        size = Vector3Int(span(minimum.x, maximum.x), span(minimum.y, maximum.y), span(minimum.z, maximum.z));
    }
    // Each setter sends a message only if its value changed. When both change, receivers of the
    // first see the new origin with the old size. By now the tiles' indices are valid again, so
    // receivers may read them.
    SetOrigin(origin);
    SetSize(size);
}
