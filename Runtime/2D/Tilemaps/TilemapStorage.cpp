// The tile storage of a tilemap: putting assets into cells, refreshing cells through their tile
// scripts and storing what the scripts answer, clearing, swapping assets, trimming and growing the
// used area, and the game objects instantiated for tiles.
//
// Tile scripts run from here may edit the tilemap (RefreshTile above all, through the ITilemap of
// the managed side): no tile record is held across a call that may run one, and every walk goes
// on from the next key rather than from an iterator.
#include <algorithm>

#include "Runtime/2D/Tilemaps/TileChangeData.h"
#include "Runtime/2D/Tilemaps/TileScriptHost.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Objects/Cloning/CloneObject.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
bool Resolves(int32_t instanceID)
{
    return instanceID != 0 && DereferencePPtr(instanceID) != nullptr;
}

int32_t ClampToCell(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}
} // namespace

void Tilemap::ReleaseTileEntries(Tile& tile)
{
    m_TileSpriteArray.Release(tile.m_TileSpriteIndex);
    m_TileMatrixArray.Release(tile.m_TileMatrixIndex);
    m_TileColorArray.Release(tile.m_TileColorIndex);
    tile.m_TileSpriteIndex = kNoTilemapEntry;
    tile.m_TileMatrixIndex = kNoTilemapEntry;
    tile.m_TileColorIndex = kNoTilemapEntry;
}

void Tilemap::GrowBoundsToInclude(const Vector3Int& cell)
{
    // In 64 bits: origin + size and cell + 1 pass the int32 range at its ends.
    int64_t origin[3] = {m_Origin.x, m_Origin.y, m_Origin.z};
    int64_t size[3] = {m_Size.x, m_Size.y, m_Size.z};
    const int64_t target[3] = {cell.x, cell.y, cell.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        if (target[axis] < origin[axis])
        {
            size[axis] += origin[axis] - target[axis];
            origin[axis] = target[axis];
        }
    }
    bool beyond = false;
    for (int axis = 0; axis < 3; ++axis)
        beyond = beyond || origin[axis] + size[axis] < target[axis] + 1;
    if (beyond)
        for (int axis = 0; axis < 3; ++axis)
            size[axis] = std::max(target[axis] + 1, origin[axis] + size[axis]) - origin[axis];
    const Vector3Int newOrigin(ClampToCell(origin[0]), ClampToCell(origin[1]), ClampToCell(origin[2]));
    const Vector3Int newSize(ClampToCell(size[0]), ClampToCell(size[1]), ClampToCell(size[2]));
    if (newOrigin == m_Origin && newSize == m_Size)
        return;
    m_Origin = newOrigin;
    m_Size = newSize;
    SendTilemapChanged(kTilemapChangeBounds);
}

void Tilemap::SetTileAsset(const Vector3Int& cell, int32_t asset)
{
    const bool resolves = Resolves(asset);
    int32_t oldAsset = 0;
    Tile* tile = FindTile(cell);
    if (tile == nullptr)
    {
        if (!resolves)
            return;
        tile = &m_Tiles.emplace(cell, Tile{}).first->second;
    }
    else
    {
        oldAsset = GetAssetOf(*tile);
        if (oldAsset == asset)
            return;
        m_TileAssetArray.Release(tile->m_TileIndex);
        tile->m_TileIndex = kNoTilemapEntry;
    }
    if (resolves)
    {
        tile->m_TileIndex = m_TileAssetArray.Add(asset);
    }
    else
    {
        ClearTileData(cell);
        // Destroying the instance ran its scripts, which may have set this cell again: what the
        // record holds now goes with it.
        if (Tile* current = FindTile(cell))
        {
            m_TileAssetArray.Release(current->m_TileIndex);
            ReleaseTileEntries(*current);
        }
        m_Tiles.erase(cell);
    }
    GrowBoundsToInclude(cell);
    RefreshForAssetChange(cell, oldAsset, asset);
}

void Tilemap::RefreshForAssetChange(const Vector3Int& cell, int32_t oldAsset, int32_t newAsset)
{
    TileScriptHost& host = GetTileScriptHost();
    if (Resolves(oldAsset))
        host.RefreshTile(oldAsset, cell, *this);
    if (Resolves(newAsset))
        host.RefreshTile(newAsset, cell, *this);
    else
        ClearTileDataAndAnimation(cell);
}

void Tilemap::ClearTileDataAndAnimation(const Vector3Int& cell)
{
    ClearTileData(cell);
    TileAnimationDataRecord none;
    SetTileAnimationData(cell, none);
}

void Tilemap::RefreshTile(const Vector3Int& cell)
{
    if (m_RefreshDeferred)
    {
        m_RefreshSet.insert(cell);
        return;
    }
    if (FindTile(cell) != nullptr && UpdateTileData(cell))
        return;
    ClearTileDataAndAnimation(cell);
}

void Tilemap::FlushRefreshSet()
{
    m_RefreshDeferred = false;
    // Taken out first: a tile script may run another block operation, which fills and flushes the
    // member set while this walk goes on over the cells collected so far.
    CellSet cells;
    cells.swap(m_RefreshSet);
    for (auto cell = cells.begin(); cell != cells.end(); ++cell)
        RefreshTile(*cell);
}

void Tilemap::RefreshAllTiles()
{
    for (auto tile = m_Tiles.begin(); tile != m_Tiles.end();)
    {
        const Vector3Int cell = tile->first;
        UpdateTileData(cell);
        tile = m_Tiles.upper_bound(cell);
    }
}

bool Tilemap::UpdateTileData(const Vector3Int& cell)
{
    const Tile* tile = FindTile(cell);
    const int32_t asset = tile != nullptr ? GetAssetOf(*tile) : 0;
    if (!Resolves(asset))
        return false;
    TileScriptHost& host = GetTileScriptHost();
    TileDataRecord data;
    if (!host.GetTileData(asset, cell, *this, data))
    {
        m_AnimatedTiles.erase(cell);
        return false;
    }
    // The scripts may remove or replace the tile meanwhile: the cell has then been cleared or
    // refreshed for what it holds now, and nothing answered for the old asset goes over that.
    const auto stillHolds = [&] {
        const Tile* current = FindTile(cell);
        return current != nullptr && GetAssetOf(*current) == asset;
    };
    if (!stillHolds())
        return true;
    ApplyTileData(cell, data);
    TileAnimationDataRecord animation;
    const bool animated = host.GetTileAnimationData(asset, cell, *this, animation);
    if (!stillHolds())
        return true;
    if (animated)
        SetTileAnimationData(cell, animation);
    else
        m_AnimatedTiles.erase(cell);
    return true;
}

void Tilemap::ApplyTileData(const Vector3Int& cell, const TileDataRecord& data)
{
    const Tile* tile = FindTile(cell);
    if (tile == nullptr)
        return;
    const bool wasInitialised = tile->IsInitialised();
    if (wasInitialised)
        SendTileChange(g_OnTilemapTilePreChangeMessage, cell, kTileChangeData);
    if (Tile* current = FindTile(cell))
        StoreTileData(*current, data, !wasInitialised);
    InstantiateTileObject(cell);
    SendTileChange(g_OnTilemapTileChangedMessage, cell, kTileChangeData);
}

void Tilemap::StoreTileData(Tile& tile, const TileDataRecord& data, bool forced)
{
    m_TileSpriteArray.Release(tile.m_TileSpriteIndex);
    tile.m_TileSpriteIndex = Resolves(data.sprite) ? m_TileSpriteArray.Add(data.sprite) : kNoTilemapEntry;
    if (forced || (data.flags & kTileFlagLockTransform) != 0)
    {
        m_TileMatrixArray.Release(tile.m_TileMatrixIndex);
        tile.m_TileMatrixIndex = m_TileMatrixArray.Add(data.transform);
    }
    if (forced || (data.flags & kTileFlagLockColor) != 0)
    {
        m_TileColorArray.Release(tile.m_TileColorIndex);
        tile.m_TileColorIndex = m_TileColorArray.Add(data.color);
    }
    tile.m_ObjectToInstantiate = data.gameObject;
    tile.m_TileFlags = data.flags & ~kTileFlagShowsAnimationFrame;
    tile.m_ColliderType = data.colliderType;
}

void Tilemap::ClearTileData(const Vector3Int& cell)
{
    if (FindTile(cell) == nullptr)
        return;
    SendTileChange(g_OnTilemapTilePreChangeMessage, cell, kTileChangeData);
    if (Tile* tile = FindTile(cell))
    {
        ReleaseTileEntries(*tile);
        DestroyInstantiatedObject(*tile);
    }
    // Destroying the instance runs its scripts: look the tile up again.
    if (Tile* tile = FindTile(cell))
    {
        tile->m_TileFlags = 0;
        tile->m_ColliderType = 0;
    }
    SendTileChange(g_OnTilemapTileChangedMessage, cell, kTileChangeData);
}

void Tilemap::DestroyInstantiatedObject(Tile& tile)
{
    if (tile.m_InstantiatedObject == 0)
        return;
    Object* instance = DereferencePPtr(tile.m_InstantiatedObject);
    if (instance == nullptr)
        return;
    tile.m_InstantiatedObject = 0;
    DestroyObject(instance);
}

void Tilemap::InstantiateTileObject(const Vector3Int& cell)
{
    Tile* tile = FindTile(cell);
    if (tile == nullptr)
        return;
    DestroyInstantiatedObject(*tile);
    int32_t instance = 0;
    tile = FindTile(cell);
    Object* source = tile != nullptr && tile->m_ObjectToInstantiate != 0 ? DereferencePPtr(tile->m_ObjectToInstantiate) : nullptr;
    if (source != nullptr)
    {
        Object* clone = InstantiateObjectAt(*source, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf());
        if (clone != nullptr && clone->IsDerivedFrom(*GameObject::GetClassTypeRecord()))
        {
            instance = clone->GetInstanceID();
            if (Tile* current = FindTile(cell))
                current->m_InstantiatedObject = instance;
            Transform* cloneTransform = static_cast<GameObject*>(clone)->GetTransform();
            Transform* ownTransform = GetTransformOfObject(this);
            if (cloneTransform != nullptr && ownTransform != nullptr)
            {
                cloneTransform->SetParent(ownTransform, Transform::kWorldPositionStays);
                cloneTransform->SetLocalPosition(CellToLocal(cell));
            }
        }
    }
    tile = FindTile(cell);
    const int32_t asset = tile != nullptr ? GetAssetOf(*tile) : 0;
    GetTileScriptHost().StartUp(asset, cell, *this, instance);
}

void Tilemap::InstantiateAllTileObjects()
{
    for (auto tile = m_Tiles.begin(); tile != m_Tiles.end();)
    {
        const Vector3Int cell = tile->first;
        InstantiateTileObject(cell);
        tile = m_Tiles.upper_bound(cell);
    }
}

void Tilemap::SwapTileAsset(int32_t changeTile, int32_t newTile)
{
    if (!Resolves(changeTile))
    {
        ReportError("Target for SwapTileAsset is null.");
        return;
    }
    if (changeTile == newTile)
    {
        ReportError("Target for SwapTileAsset is the same as swapped asset.");
        return;
    }
    uint32_t oldEntry = kNoTilemapEntry;
    uint32_t otherEntry = kNoTilemapEntry;
    const auto& entries = m_TileAssetArray.GetEntries();
    for (size_t index = 0; index < entries.size(); ++index)
    {
        if (entries[index].m_Data == changeTile)
            oldEntry = uint32_t(index);
        if (entries[index].m_Data == newTile)
            otherEntry = uint32_t(index);
    }
    if (oldEntry == kNoTilemapEntry)
        return;

    dynamic_array<Vector3Int> affected(kMemTempAlloc);
    for (const auto& [cell, tile] : m_Tiles)
        if (tile.m_TileIndex == oldEntry)
            affected.push_back(cell);

    const bool newResolves = Resolves(newTile);
    const uint32_t oldCount = entries[oldEntry].m_RefCount;
    // A new asset that does not resolve takes over the old entry as a new one would: the records
    // keep an entry that counts them, and their data is cleared below.
    if (otherEntry == kNoTilemapEntry || !newResolves)
    {
        m_TileAssetArray.SetEntry(oldEntry, oldCount, newTile);
    }
    else
    {
        m_TileAssetArray.SetEntry(otherEntry, m_TileAssetArray[otherEntry].m_RefCount + oldCount, newTile);
        m_TileAssetArray.SetEntry(oldEntry, 0, 0);
        for (const Vector3Int& cell : affected)
            m_Tiles.find(cell)->second.m_TileIndex = otherEntry;
    }

    TileScriptHost& host = GetTileScriptHost();
    for (const Vector3Int& cell : affected)
    {
        if (Resolves(changeTile))
            host.RefreshTile(changeTile, cell, *this);
        if (Resolves(newTile))
            host.RefreshTile(newTile, cell, *this);
        else
            ClearTileDataAndAnimation(cell);
    }
}

void Tilemap::ResizeBounds()
{
    const int64_t low[3] = {m_Origin.x, m_Origin.y, m_Origin.z};
    const int64_t high[3] = {low[0] + m_Size.x, low[1] + m_Size.y, low[2] + m_Size.z};
    dynamic_array<Vector3Int> outside(kMemTempAlloc);
    for (const auto& [cell, tile] : m_Tiles)
    {
        const int64_t c[3] = {cell.x, cell.y, cell.z};
        bool inside = true;
        for (int axis = 0; axis < 3; ++axis)
            inside = inside && c[axis] >= low[axis] && c[axis] < high[axis];
        if (!inside)
            outside.push_back(cell);
    }
    bool removed = false;
    for (const Vector3Int& cell : outside)
    {
        Tile* tile = FindTile(cell);
        if (tile == nullptr)
            continue;
        // Destroying the instance runs its scripts, which may edit this cell: the entries released
        // are those the record holds afterwards.
        DestroyInstantiatedObject(*tile);
        tile = FindTile(cell);
        if (tile == nullptr)
            continue;
        m_TileAssetArray.Release(tile->m_TileIndex);
        ReleaseTileEntries(*tile);
        m_Tiles.erase(cell);
        m_AnimatedTiles.erase(cell);
        removed = true;
    }
    // The renderer and collider rebuild on 6 as after an orientation change.
    if (removed)
        SendTilemapChanged(kTilemapChangeOrientation);
}
