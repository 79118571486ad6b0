/*
 * Turns the tiles of a Tilemap into 2D physics geometry, either as solver shapes of its own or as
 * integer paths for a CompositeCollider2D. A full build walks all tiles: CreateShapes decomposes
 * each outline and notes which slice of the shape list belongs to the cell, while
 * GetCompositePaths unions the outlines. Single tile edits arrive as messages and are queued as
 * before and after records, which LateUpdate replays in order onto the existing geometry. A change
 * to the whole map sets m_NeedsFullRebuild instead, and LateUpdate then rebuilds rather than
 * replays. The cell ranges are indices into the shape list, so whatever removes shapes must also
 * correct or clear them.
 */
#include "Runtime/2D/Tilemaps/Collision/TilemapCollider2D.h"

#include <algorithm>
#include <utility>

#include "Runtime/2D/Physics/Bodies/Rigidbody2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"
#include "Runtime/2D/Physics/Colliders/PolygonPathDecomposition2D.h"
#include "Runtime/2D/Physics/Manager/Physics2DManager.h"
#include "Runtime/2D/Solver/Dynamics/Body.h"
#include "Runtime/2D/Solver/Shapes/Shape.h"
#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageData.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

#include <polyclipping/clipper.hpp>

QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(TilemapCollider2D, 19719996)

namespace
{
// The late-update key: before the behaviours of order 0, so scripts see this frame's shapes.
constexpr int32_t kTilemapColliderLateUpdateKey = -1;

bool IsTilemapComponent(const Object* object)
{
    return object != nullptr && object->IsDerivedFrom(*Tilemap::GetClassTypeRecord());
}

// Leaves kind out of the comparison, because QueueTileChange needs to know that two records
// describe the same tile before it looks at their kinds. Matrices match within a tolerance, so
// rounding noise alone does not make a tile count as different.
bool SameTileContent(const TileChangeRecord& a, const TileChangeRecord& b)
{
    return a.sprite == b.sprite && a.colliderType == b.colliderType && a.cell == b.cell &&
        CompareApproximately(a.matrix, b.matrix, TilemapCollider2D::kMatrixTolerance);
}

// The Collider2D handler of a message this class answers too: the table gives a class's own
// handler precedence over its ancestors', so the base's would otherwise never run.
void ForwardToColliderHandler(Object* receiver, int32_t messageIndex, MessageData* data)
{
    const TypeRecord& base = *Collider2D::GetClassTypeRecord();
    const MessageHandlerRow* row = GetMessageHandlerTable().GetRow(base.runtimeTypeIndex);
    if (MessageHandler handler = row != nullptr ? row->GetHandler(messageIndex) : nullptr)
        handler(receiver, messageIndex, data);
}

// One more (empty) path. The list doubles: the polygon's own SetPathCount reserves exactly, which
// appending the outlines of a whole tilemap one by one would make quadratic.
void AddOnePath(Polygon2D& paths)
{
    const size_t count = paths.GetPathCount();
    // Filling an empty list one path at a time asks for room for 4, then 8, then 16 paths.
    if (count == paths.GetPathCapacity())
        paths.GetPaths().reserve(count < 4 ? 4 : count * 2);
    paths.SetPathCount(count + 1);
}

// Appends a copy of the points as a new path of `paths`; a path that cannot grow stays empty.
void AppendPathCopy(Polygon2D& paths, const Vector2f* points, size_t count)
{
    AddOnePath(paths);
    Polygon2D::Path& path = paths.GetPath(paths.GetPathCount() - 1);
    if (path.resize_uninitialized(count))
        std::copy(points, points + count, path.begin());
}

// Despite the name, the operation decides the effect: ctUnion adds the outline to current,
// ctDifference cuts it out. With current empty there is no subject, so a difference yields nothing
// and a union yields the outline itself. The non-zero fill rule makes overlapping outlines of the
// same winding count as one solid area.
void UniteIntoCurrent(IntPaths2D& current, const IntPaths2D& outline, ClipperLib::ClipType operation)
{
    ClipperLib::Clipper clipper;
    if (!current.empty())
        clipper.AddPaths(current, ClipperLib::ptSubject, true);
    clipper.AddPaths(outline, ClipperLib::ptClip, true);
    IntPaths2D result;
    clipper.Execute(operation, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    current = std::move(result);
}
} // namespace

TilemapCollider2D::TilemapCollider2D(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider2D(label, mode), m_PendingChanges(kMemDynamicArray), m_LateUpdateNode(this)
{
}

TilemapCollider2D::~TilemapCollider2D()
{
    m_CellShapeRanges.clear();
    m_SpriteOutlines.clear();
    DropPendingChanges();
}

void TilemapCollider2D::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const TypeRecord& type = *GetClassTypeRecord();
    table.RegisterHandler(type, g_OnTilemapChangedMessage, &HandleTilemapChanged, g_OnTilemapChangedMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnTilemapTilePreChangeMessage, &HandleTilePreChange,
        g_OnTilemapTilePreChangeMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnTilemapTileChangedMessage, &HandleTileChanged,
        g_OnTilemapTileChangedMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidAddComponentMessage, &HandleDidAddComponent,
        g_OnDidAddComponentMessage.m_ParameterType);
    table.RegisterHandler(type, g_OnDidRemoveComponentMessage, &HandleDidRemoveComponent,
        g_OnDidRemoveComponentMessage.m_ParameterType);
}

// Messages.

void TilemapCollider2D::HandleTilemapChanged(Object* receiver, int32_t, MessageData* data)
{
    // The mask is tested unsigned here, unlike in the two tile handlers below, so a negative value
    // with a geometry bit set also leads to a rebuild.
    if (data == nullptr || (uint32_t(data->GetValue<int32_t>()) & kGeometryChangeMask) == 0)
        return;
    auto* collider = static_cast<TilemapCollider2D*>(receiver);
    // The rebuild reads the tiles as they are by then, so edits queued up to now are already
    // contained in it. Replaying them as well would be redundant.
    collider->DropPendingChanges();
    collider->m_NeedsFullRebuild = true;
}

void TilemapCollider2D::HandleTilePreChange(Object* receiver, int32_t, MessageData* data)
{
    const TileChangeData* change = data != nullptr ? data->GetValue<const TileChangeData*>() : nullptr;
    // The mask is tested as the signed value it travels as: a negative one queues nothing.
    if (change != nullptr && int32_t(change->mask) >= 0 && (change->mask & kGeometryChangeMask) != 0)
        static_cast<TilemapCollider2D*>(receiver)->QueueTileChange(change->position, TileChangeRecord::kPreChange);
}

// Mirrors HandleTilePreChange, but must run once the tilemap holds the new tile: QueueTileChange
// reads the cell's present content, not anything carried in the message besides the position.
void TilemapCollider2D::HandleTileChanged(Object* receiver, int32_t, MessageData* data)
{
    const TileChangeData* change = data != nullptr ? data->GetValue<const TileChangeData*>() : nullptr;
    if (change != nullptr && int32_t(change->mask) >= 0 && (change->mask & kGeometryChangeMask) != 0)
        static_cast<TilemapCollider2D*>(receiver)->QueueTileChange(change->position, TileChangeRecord::kChanged);
}

void TilemapCollider2D::HandleDidAddComponent(Object* receiver, int32_t messageIndex, MessageData* data)
{
    // The base handler runs first and unconditionally, even when the added component is no
    // tilemap.
    ForwardToColliderHandler(receiver, messageIndex, data);
    auto* collider = static_cast<TilemapCollider2D*>(receiver);
    Object* added = data != nullptr ? data->GetValue<Object*>() : nullptr;
    if (collider->IsActiveInHierarchy() && IsTilemapComponent(added))
        collider->m_Tilemap = static_cast<Tilemap*>(added);
}

void TilemapCollider2D::HandleDidRemoveComponent(Object* receiver, int32_t messageIndex, MessageData* data)
{
    ForwardToColliderHandler(receiver, messageIndex, data);
    auto* collider = static_cast<TilemapCollider2D*>(receiver);
    Object* removed = data != nullptr ? data->GetValue<Object*>() : nullptr;
    // Only the tilemap this collider is bound to matters. Removing another component leaves shapes
    // and queue untouched.
    if (IsTilemapComponent(removed) && removed == collider->m_Tilemap)
    {
        // Cleared before Reset, so nothing reached from there can still use the departing tilemap.
        collider->m_Tilemap = nullptr;
        collider->Reset();
    }
}

// Life cycle.

void TilemapCollider2D::Reset()
{
    ResetBase();
    DropPendingChanges();
    // Unlike DestroyShapes, Reset also forgets the traced sprite outlines, so they are traced anew
    // when next needed.
    m_SpriteOutlines.clear();
    m_CellShapeRanges.clear();
}

void TilemapCollider2D::ApplyLoadedState(int32_t mode)
{
    // Also guards the dereference below: IsActiveInHierarchy is false when there is no GameObject.
    // The tilemap is bound before the base step, so anything the base does with this collider
    // finds it in place.
    if (IsActiveInHierarchy())
        m_Tilemap = static_cast<Tilemap*>(FindComponentOfType(*GetGameObjectPtr(), *Tilemap::GetClassTypeRecord()));
    Super::ApplyLoadedState(mode);
}

void TilemapCollider2D::AddToManager()
{
    Super::AddToManager();
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->AddBehaviour(m_LateUpdateNode, kTilemapColliderLateUpdateKey);
}

// Undoes AddToManager in reverse order, so the late-update node is registered only while the base
// part is.
void TilemapCollider2D::RemoveFromManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->RemoveBehaviour(m_LateUpdateNode);
    Super::RemoveFromManager();
}

void TilemapCollider2D::LateUpdate()
{
    if (m_NeedsFullRebuild)
    {
        // Cleared before the rebuild, not after: a tilemap change reported while shapes are being
        // recreated sets the flag again and is handled in the next late update instead of being
        // lost.
        m_NeedsFullRebuild = false;
        RecreateShapes(nullptr);
        return;
    }
    ProcessTileChanges();
}

template<class TransferFunction>
void TilemapCollider2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(TilemapCollider2D)

void TilemapCollider2D::DestroyShapes(int32_t mode, bool reportFlag)
{
    Super::DestroyShapes(mode, reportFlag);
    // Queued records describe edits to the shapes just destroyed, and the ranges index into their
    // list, so neither may outlive them. The sprite outlines stay, since they depend on sprites
    // and not on shapes.
    DropPendingChanges();
    m_CellShapeRanges.clear();
}

bool TilemapCollider2D::IsActiveInHierarchy() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

void TilemapCollider2D::DropPendingChanges()
{
    m_PendingChanges.clear();
    // Gives the buffer back as well, so one large burst of edits does not keep its memory. The
    // next record starts again from a capacity of one.
    m_PendingChanges.shrink_to_fit();
}

// Tile outlines.

const Polygon2D& TilemapCollider2D::CachedSpriteOutline(int32_t spriteID, const Sprite& sprite)
{
    // One lookup both finds and creates the entry. The returned reference points into
    // m_SpriteOutlines, which Reset empties, so callers should copy the points at once, as
    // AppendTilePaths does.
    auto [entry, added] = m_SpriteOutlines.try_emplace(spriteID, kMemPhysics2D);
    if (added)
    {
        // An empty outline is kept too: a sprite with nothing opaque is traced once, not per tile.
        SpriteOutlinePathList traced;
        sprite.GeneratePhysicsOutline(kOutlineAlphaTolerance, kOutlineHoleDetection, traced, kOutlineExtrusion,
            kOutlineDetail);
        Polygon2D& outline = entry->second;
        for (const dynamic_array<Vector2f>& path : traced)
            AppendPathCopy(outline, path.data(), path.size());
    }
    return entry->second;
}

// Appends one tile's outline to paths, placed in collider space. Each false return comes before
// the first append, so paths is then unchanged and callers may simply skip the tile. Both the full
// build and the replay of queued edits go through here, which is what makes a replayed tile match
// a built one.
bool TilemapCollider2D::AppendTilePaths(Polygon2D& paths, const Vector3Int& cell, int32_t spriteID,
    const Matrix4x4f& matrix, int32_t colliderType)
{
    if (m_Tilemap == nullptr)
        return false;
    // Marks where this tile's paths begin. GetCompositePaths gathers all tiles in one list, and
    // moving the earlier paths again would displace tiles that are already placed.
    const size_t firstNew = paths.GetPathCount();
    Vector3f anchor(0.0f, 0.0f, 0.0f);
    if (colliderType == kColliderNone)
        return false;
    if (colliderType == kColliderSprite)
    {
        const Sprite* sprite = spriteID != 0 ? ResolveSpriteReference(spriteID) : nullptr;
        if (sprite == nullptr)
            return false;
        // A physics shape stored with the sprite takes precedence; the outline is traced from the
        // image only when that list is empty.
        const SpriteOutlinePathList& stored = sprite->GetPhysicsShape();
        if (!stored.empty())
        {
            for (const dynamic_array<Vector2f>& path : stored)
                AppendPathCopy(paths, path.data(), path.size());
        }
        else
        {
            const Polygon2D& outline = CachedSpriteOutline(spriteID, *sprite);
            if (outline.GetPathCount() == 0)
                return false;
            for (size_t i = 0; i < outline.GetPathCount(); ++i)
                AppendPathCopy(paths, outline.GetPath(i).data(), outline.GetPath(i).size());
        }
        // Sprite outlines are relative to the tile's anchor, so only this case sets it. Grid
        // outlines are relative to the cell and keep the zero anchor.
        anchor = m_Tilemap->GetTileAnchorInCellUnits();
    }
    else if (colliderType == kColliderGrid)
    {
        const int32_t count = m_Tilemap->GetLayoutCellVertexCount();
        const Vector3f* vertices = m_Tilemap->GetLayoutCellVertices();
        if (vertices == nullptr || count < 2)
            return false;
        // The layout's vertices are in units of a cell, so they are scaled here: vertex (0.5, 0.5)
        // with cell size (2, 1) becomes (1, 0.5).
        const Vector3f cellSize = m_Tilemap->GetCellSize();
        AddOnePath(paths);
        Polygon2D::Path& path = paths.GetPath(paths.GetPathCount() - 1);
        if (path.resize_uninitialized(size_t(count)))
            for (int32_t i = 0; i < count; ++i)
                path[size_t(i)] = Vector2f(vertices[i].x * cellSize.x, vertices[i].y * cellSize.y);
    }
    else
    {
        // An unknown type names no outline, yet counts as a tile with a shape.
        return true;
    }

    const Vector3f origin = m_Tilemap->CellToLocal(cell);
    const Vector3f anchorOffset = m_Tilemap->CellToLocalInterpolated(anchor);
    // The tile's own translation, the cell's origin and the anchor add up to one offset. With an
    // unrotated, unscaled matrix translating by (0.5, 0), origin (3, 2) and anchor offset (0.5,
    // 0.5), the offset is (4, 2.5), and point (0.5, -0.5) lands at (4.5, 2).
    const float dx = matrix.Get(0, 3) + origin.x + anchorOffset.x;
    const float dy = matrix.Get(1, 3) + origin.y + anchorOffset.y;
    for (size_t p = firstNew; p < paths.GetPathCount(); ++p)
        for (Vector2f& point : paths.GetPath(p))
        {
            // Both old coordinates are saved first, because the new y also depends on the old x.
            const float x = point.x;
            const float y = point.y;
            point.x = matrix.Get(0, 0) * x + matrix.Get(0, 1) * y + dx;
            point.y = matrix.Get(1, 0) * x + matrix.Get(1, 1) * y + dy;
        }
    return true;
}

// Needs m_Tilemap to be set; both callers check it beforehand. A sprite index outside the array
// becomes 0, which rules out a sprite outline but still lets a grid tile produce its shape. A bad
// matrix index drops the tile altogether.
bool TilemapCollider2D::AppendTileNodePaths(Polygon2D& paths, const Vector3Int& cell, const Tile& tile)
{
    if ((tile.m_TileFlags & kTileFlagShowsAnimationFrame) != 0)
        return false;
    const TilemapReferenceArray& sprites = m_Tilemap->GetTileSpriteArray();
    const TilemapMatrixArray& matrices = m_Tilemap->GetTileMatrixArray();
    // Indices come from files: one outside its array counts as none.
    const int32_t sprite = sprites.IsValidIndex(tile.m_TileSpriteIndex) ? sprites[tile.m_TileSpriteIndex].m_Data : 0;
    if (!matrices.IsValidIndex(tile.m_TileMatrixIndex))
        return false;
    return AppendTilePaths(paths, cell, sprite, matrices[tile.m_TileMatrixIndex].m_Data, tile.m_ColliderType);
}

// Full build.

bool TilemapCollider2D::CreateShapes(Collider2DShapeList& shapes, const Matrix4x4f& colliderToBody)
{
    m_CellShapeRanges.clear();
    if (!IsActiveInHierarchy() || m_Tilemap == nullptr)
        return false;
    // A copy: tile scripts reached through the sprites' loading may edit the tilemap meanwhile.
    const Tilemap::TileMap tiles = m_Tilemap->GetTiles();
    int32_t status = GetErrorState();
    Polygon2D paths(kMemTempAlloc);
    for (const auto& [cell, tile] : tiles)
    {
        // Every tile is decomposed by itself, so the shapes it yields form one unbroken run in the
        // list.
        paths.SetPathCount(0);
        if (!AppendTileNodePaths(paths, cell, tile))
            continue;
        const int32_t before = int32_t(shapes.size());
        DecomposePolygonPaths2D(shapes, paths, colliderToBody, m_Offset, status, kPolygonPathMinimumDistance);
        const int32_t after = int32_t(shapes.size());
        // Ranges are inclusive: if the list grows from 4 to 6 shapes, the cell gets 4 to 5. Tiles
        // that yield no shape get no entry, and a collider used by a composite records none, as
        // its edits are replayed on paths instead.
        if (!m_UsedByComposite && after > before)
            m_CellShapeRanges[cell] = TileShapeRange{before, after - 1};
    }
    SetErrorState(status);
    return !shapes.empty();
}

bool TilemapCollider2D::GetCompositePaths(IntPaths2D& paths, const Matrix4x4f& colliderToBody)
{
    if (!IsActiveInHierarchy() || m_Tilemap == nullptr)
        return false;
    const Tilemap::TileMap tiles = m_Tilemap->GetTiles();
    Polygon2D outlines(kMemTempAlloc);
    // The result can be ignored, since a tile without an outline adds nothing. All tiles are
    // gathered first and united in a single clipper run, which joins neighbouring tiles into
    // larger outlines.
    for (const auto& [cell, tile] : tiles)
        AppendTileNodePaths(outlines, cell, tile);
    IntPaths2D subject;
    ConvertPathsToIntPaths(outlines, colliderToBody, m_Offset, subject);
    ClipperLib::Clipper clipper;
    clipper.AddPaths(subject, ClipperLib::ptSubject, true);
    paths.clear();
    clipper.Execute(ClipperLib::ctUnion, paths, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    return !paths.empty();
}

// Queued changes.

void TilemapCollider2D::QueueTileChange(const Vector3Int& cell, int32_t kind)
{
    if (m_Tilemap == nullptr || !IsActiveInHierarchy())
        return;
    const Tile* tile = m_Tilemap->GetTileRecord(cell);
    if (tile == nullptr || tile->m_ColliderType == kColliderNone)
        return;
    TileChangeRecord record;
    record.kind = kind;
    record.cell = cell;
    record.colliderType = tile->m_ColliderType;
    if (tile->m_ColliderType == kColliderSprite)
    {
        const TilemapReferenceArray& sprites = m_Tilemap->GetTileSpriteArray();
        if (!sprites.IsValidIndex(tile->m_TileSpriteIndex))
            return;
        const int32_t sprite = sprites[tile->m_TileSpriteIndex].m_Data;
        // A sprite that cannot be resolved gives no outline, so there would be nothing to add or
        // remove.
        if (sprite == 0 || ResolveSpriteReference(sprite) == nullptr)
            return;
        record.sprite = sprite;
    }
    const TilemapMatrixArray& matrices = m_Tilemap->GetTileMatrixArray();
    if (!matrices.IsValidIndex(tile->m_TileMatrixIndex))
        return;
    record.matrix = matrices[tile->m_TileMatrixIndex].m_Data;

    if (!m_PendingChanges.empty())
    {
        const TileChangeRecord& last = m_PendingChanges.back();
        // Only the latest record is compared, as dropping an older one could change the outcome of
        // those after it. If a cell goes from A to B to C, the queue holds "before A, after B";
        // "before B" cancels "after B", and "after C" leaves "before A, after C".
        if (SameTileContent(last, record))
        {
            if (last.kind == kind)
                return;
            // The tile goes back to what the last change made of it: that change never happened.
            if (kind == TileChangeRecord::kPreChange)
            {
                m_PendingChanges.pop_back();
                return;
            }
        }
    }
    // Capacity grows 1, 2, 4, 8, so queuing many edits one by one stays linear overall.
    if (m_PendingChanges.size() == m_PendingChanges.capacity())
        m_PendingChanges.reserve(m_PendingChanges.empty() ? 1 : m_PendingChanges.size() * 2);
    m_PendingChanges.push_back(record);
}

void TilemapCollider2D::ProcessTileChanges()
{
    // Returning early keeps the queue, here and when the composite is not available yet, so the
    // edits are replayed in a later update. It is dropped only after one of the two paths below
    // has run.
    if (m_PendingChanges.empty() || !IsActiveInHierarchy() || m_Tilemap == nullptr)
        return;
    if (m_UsedByComposite)
    {
        if (GetComposite() == nullptr)
            return;
        ProcessCompositeChanges();
    }
    else
    {
        ProcessShapeChanges();
    }
    DropPendingChanges();
}

void TilemapCollider2D::ProcessCompositeChanges()
{
    CompositeCollider2D* composite = GetComposite();
    solver2d::b2Body* body = nullptr;
    Matrix4x4f matrix;
    FindAttachedBody(nullptr, body, matrix);
    IntPaths2D current;
    // Starts from a copy of the paths the composite already holds for this collider, or from
    // nothing if it has no entry, so only the edited tiles need clipping.
    if (const CompositeCollider2D::SubCollider* entry = composite->FindSubCollider(this))
        current = entry->m_ColliderPaths;

    Polygon2D outline(kMemTempAlloc);
    IntPaths2D clip;
    // Order matters: the old outline must be cut out before the new one is added, or the cut would
    // also take away whatever part of the new tile overlaps the old.
    for (const TileChangeRecord& record : m_PendingChanges)
    {
        outline.SetPathCount(0);
        if (!AppendTilePaths(outline, record.cell, record.sprite, record.matrix, record.colliderType))
            continue;
        clip.clear();
        ConvertPathsToIntPaths(outline, matrix, m_Offset, clip);
        UniteIntoCurrent(current, clip,
            record.kind == TileChangeRecord::kPreChange ? ClipperLib::ctDifference : ClipperLib::ctUnion);
    }
    // Hands over the complete updated set of paths, not just the difference.
    composite->AddColliderPaths(*this, current);
}

void TilemapCollider2D::ProcessShapeChanges()
{
    // The body the fixtures are on, else the one new ones go to.
    solver2d::b2Body* body = GetBody();
    if (const Rigidbody2D* rigidbody = GetAttachedRigidbody(true); body == nullptr && rigidbody != nullptr)
        body = rigidbody->GetBody();
    if (body == nullptr)
        body = GetPhysics2DGroundBody();
    solver2d::SmallBlockPool* pool = GetShapePool();
    if (pool == nullptr)
        return;
    // The matrix the last build placed the shapes with; a collider that built nothing has none
    // stored, so the one a build would use now is taken instead.
    Matrix4x4f matrix = GetBodyMatrix();
    if (GetShapes().empty())
    {
        solver2d::b2Body* found = nullptr;
        FindAttachedBody(nullptr, found, matrix);
    }

    int32_t status = GetErrorState();
    Polygon2D outline(kMemTempAlloc);
    Collider2DShapeList produced(kMemTempAlloc);
    for (const TileChangeRecord& record : m_PendingChanges)
    {
        // Whatever the cell owned goes first for both kinds of record, so a kChanged without a
        // preceding kPreChange replaces the cell's shapes instead of doubling them.
        if (auto range = m_CellShapeRanges.find(record.cell); range != m_CellShapeRanges.end())
        {
            const TileShapeRange removed = range->second;
            const int32_t count = removed.last - removed.first + 1;
            // Removing shapes closes the gap in the list, so later ranges move down. If 3 to 5 is
            // removed, count is 3 and a range of 6 to 7 becomes 3 to 4. Without this, later edits
            // would remove shapes of other cells.
            for (auto& [cell, other] : m_CellShapeRanges)
                if (other.first > removed.last)
                {
                    other.first -= count;
                    other.last -= count;
                }
            RemoveShapeRange(removed.first, removed.last, false);
            m_CellShapeRanges.erase(range);
        }
        // The removal above was all that a kPreChange asks for; the outline stored in its record
        // is needed only on the composite path.
        if (record.kind == TileChangeRecord::kPreChange)
            continue;
        outline.SetPathCount(0);
        if (!AppendTilePaths(outline, record.cell, record.sprite, record.matrix, record.colliderType))
            continue;
        if (!DecomposePolygonPaths2D(produced, outline, matrix, m_Offset, status, kPolygonPathMinimumDistance))
            continue;
        // New shapes join the end of the list, so its size before and after AddShapes gives the
        // cell's range without touching the others.
        const size_t before = GetShapes().size();
        AddShapes(produced, false);
        const int32_t after = int32_t(GetShapes().size());
        // A locked world makes no fixture: only what was made is recorded.
        if (size_t(after) > before)
            m_CellShapeRanges[record.cell] = TileShapeRange{int32_t(before), after - 1};
        // The decomposed shapes serve only as input to AddShapes. They go back to the pool here,
        // and the list is emptied so that the next record does not add them again.
        for (solver2d::b2Shape* shape : produced)
            solver2d::DestroyShape(shape, pool);
        produced.clear();
    }
    SetErrorState(status);
    // Done once after the whole batch instead of after each record.
    if (body != nullptr)
        body->RecomputeMass();
}
