// The stored form of a tilemap: after the behaviour's fields the tile map, the animation map, the
// four shared arrays and the component-wide settings, each kind walking the same list. Reading is
// followed by the repair of every stored index, since the stored counts and indices need not
// agree with each other (nor with the arrays' sizes).
#include <algorithm>

#include "Runtime/2D/Sprites/SpriteReference.h"
#include "Runtime/2D/Tilemaps/CellTransfer.h"
#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Objects/BaseLevels/ObjectReference.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/MapTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/MathTypes/ColorTransfer.h"
#include "Runtime/Serialization/Remap/PPtrRemapTransfer.h"

namespace
{
constexpr uint32_t kTilemapContainerFlags = 0x800001;
constexpr uint32_t kTilemapFieldFlags = 0x800000;

using StoredSpriteReference = StoredReference<SpriteReferenceNames>;

/// One entry of a reference array as it is stored: the count, then the reference.
template <class Names>
struct StoredReferenceEntry
{
    uint32_t m_RefCount = 0;
    StoredReference<Names> m_Data;

    static const char* GetTypeString() { return "TilemapRefCountedData"; }
    static constexpr size_t kTransferMinimumBytes = 16;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RefCount, "m_RefCount", 0x10);
        transfer.Transfer(m_Data, "m_Data");
    }
};

// Tells at compile time whether a kind of transfer can alter the values it visits: readers and the
// reference remap can. For the others the copy back in TransferReferenceArray is not even
// compiled.
template <class TransferFunction>
constexpr bool ChangesValues()
{
    if constexpr (TransferFunction::kIsReading)
        return true;
    else
        return std::is_same_v<TransferFunction, PPtrRemapTransfer>;
}

// The run-time half of the same question: a remap may only be looking at the references, and then
// the members must stay as they are. Readers always write back.
template <class TransferFunction>
bool WritesBack(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsReading)
        return true;
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return transfer.IsWriteBack();
    else
        return false;
}

// The entries hold instance IDs; the stored form names their class.
template <class Names, class TransferFunction>
void TransferReferenceArray(TransferFunction& transfer, TilemapReferenceArray& array, const char* name)
{
    // The entries are copied into a temporary array of typed references, transferred in that form,
    // and copied back if the transfer may change them. The array's own entries are not touched
    // before the copy back.
    auto& entries = array.GetEntriesForLoading();
    dynamic_array<StoredReferenceEntry<Names>> stored(kMemTempAlloc);
    stored.resize_initialized(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        stored[i].m_RefCount = entries[i].m_RefCount;
        stored[i].m_Data.m_InstanceID = entries[i].m_Data;
    }
    transfer.Transfer(stored, name, kTilemapContainerFlags);
    if constexpr (ChangesValues<TransferFunction>())
    {
        // A remap that only looks has changed nothing, so the entries and their index are still
        // right.
        if (!WritesBack(transfer))
            return;
        entries.resize_initialized(stored.size());
        for (size_t i = 0; i < stored.size(); ++i)
        {
            entries[i].m_RefCount = stored[i].m_RefCount;
            entries[i].m_Data = stored[i].m_Data.m_InstanceID;
        }
        // The entries were replaced directly, past the array's own Add and Release, so its index
        // has to be made anew from them.
        array.RebuildIndex();
    }
}

template <class Array, class TransferFunction>
void TransferValueArray(TransferFunction& transfer, Array& array, const char* name)
{
    transfer.Transfer(array.GetEntriesForLoading(), name, kTilemapContainerFlags);
    // Only reading needs this: the arrays passed here hold matrices and colours, which a reference
    // remap has no cause to change.
    if constexpr (TransferFunction::kIsReading)
        array.RebuildIndex();
}

// Counts taken from the records, for one array; entries nobody uses become free and null.
template <class Array>
void RecountEntries(Array& array, const dynamic_array<uint32_t>& counts)
{
    // `counts` must have one element for each entry, in the same order. The number of entries and
    // their places stay as they are, because the tile records refer to entries by position.
    auto& entries = array.GetEntriesForLoading();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].m_RefCount = counts[i];
        // With counts 2, 0, 1 the middle entry is emptied but keeps its slot, so a record that
        // holds index 2 still finds its own entry.
        if (counts[i] == 0)
            entries[i].m_Data = typename Array::Value{};
    }
    array.RebuildIndex();
}
} // namespace

// The order of the calls is the stored layout, for reading and writing alike. The animated sprite
// index and the instantiated object are not transferred; RepairStoredIndices resets both after a
// read.
template <class TransferFunction>
void Tile::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_TileIndex, "m_TileIndex");
    transfer.Transfer(m_TileSpriteIndex, "m_TileSpriteIndex");
    transfer.Transfer(m_TileMatrixIndex, "m_TileMatrixIndex");
    transfer.Transfer(m_TileColorIndex, "m_TileColorIndex");
    // The record keeps a bare instance ID; the typed wrapper lets the transfer treat it as an
    // object reference. The ID goes back into the record only when the transfer may change it.
    StoredReference<GameObjectReferenceNames> objectToInstantiate;
    objectToInstantiate.m_InstanceID = m_ObjectToInstantiate;
    transfer.Transfer(objectToInstantiate, "m_ObjectToInstantiate");
    if (WritesBack(transfer))
        m_ObjectToInstantiate = objectToInstantiate.m_InstanceID;
    transfer.Transfer(m_TileFlags, "m_TileFlags");
    transfer.Transfer(m_ColliderType, "m_ColliderType");
    // The frame a tile shows is run-time state: written as it is, never kept by a transfer.
    m_TileFlags &= ~kTileFlagShowsAnimationFrame;
}

template <class TransferFunction>
void TileAnimationData::Transfer(TransferFunction& transfer)
{
    // The sprites take the same detour as the reference arrays: bare IDs are wrapped for the
    // transfer and unwrapped afterwards, and the member is resized to the stored count only when
    // the transfer writes back.
    dynamic_array<StoredSpriteReference> sprites(kMemTempAlloc);
    sprites.resize_initialized(m_AnimatedSprites.size());
    for (size_t i = 0; i < m_AnimatedSprites.size(); ++i)
        sprites[i].m_InstanceID = m_AnimatedSprites[i];
    transfer.Transfer(sprites, "m_AnimatedSprites");
    // The alignment is part of the stored layout: a reader that skipped it would take the
    // following fields from the wrong position.
    transfer.Align();
    if (WritesBack(transfer))
    {
        m_AnimatedSprites.resize_initialized(sprites.size());
        for (size_t i = 0; i < sprites.size(); ++i)
            m_AnimatedSprites[i] = sprites[i].m_InstanceID;
    }
    transfer.Transfer(m_AnimationSpeed, "m_AnimationSpeed");
    transfer.Transfer(m_AnimationTimeOffset, "m_AnimationTimeOffset");
    transfer.Transfer(m_IsLooping, "m_IsLooping");
    transfer.Align();
}

template <class TransferFunction>
void Tilemap::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The tile records come before the arrays their indices point into, so no index can be checked
    // while the records are being read.
    transfer.Transfer(m_Tiles, "m_Tiles", kTilemapContainerFlags);
    transfer.Transfer(m_AnimatedTiles, "m_AnimatedTiles", kTilemapContainerFlags);
    TransferReferenceArray<ObjectReferenceNames>(transfer, m_TileAssetArray, "m_TileAssetArray");
    TransferReferenceArray<SpriteReferenceNames>(transfer, m_TileSpriteArray, "m_TileSpriteArray");
    TransferValueArray(transfer, m_TileMatrixArray, "m_TileMatrixArray");
    TransferValueArray(transfer, m_TileColorArray, "m_TileColorArray");
    transfer.Transfer(m_AnimationFrameRate, "m_AnimationFrameRate", kTilemapFieldFlags);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Origin, "m_Origin", kTilemapFieldFlags);
    transfer.Transfer(m_Size, "m_Size", kTilemapFieldFlags);
    transfer.Transfer(m_TileAnchor, "m_TileAnchor", kTilemapFieldFlags);
    transfer.Transfer(m_TileOrientation, "m_TileOrientation", kTilemapFieldFlags);
    transfer.Align();
    transfer.Transfer(m_TileOrientationMatrix, "m_TileOrientationMatrix", kTilemapFieldFlags);
    // Must come last, when the records and all four arrays are complete.
    if constexpr (TransferFunction::kIsReading)
        RepairStoredIndices();
}

// Stored reference counts are ignored: each array is counted afresh from the tile records, which
// decide what is in use. Four zeroed counters, one per entry of each array, are filled in a single
// walk and then written over the stored counts.
void Tilemap::RepairStoredIndices()
{
    dynamic_array<uint32_t> assetCounts(m_TileAssetArray.size(), 0u, kMemTempAlloc);
    dynamic_array<uint32_t> spriteCounts(m_TileSpriteArray.size(), 0u, kMemTempAlloc);
    dynamic_array<uint32_t> matrixCounts(m_TileMatrixArray.size(), 0u, kMemTempAlloc);
    dynamic_array<uint32_t> colorCounts(m_TileColorArray.size(), 0u, kMemTempAlloc);
    // An index out of range costs the tile only that sprite, matrix or colour, not its place in
    // the map. With three sprites, index 7 becomes kNoTilemapEntry, while index 2 raises the third
    // counter.
    auto count = [](dynamic_array<uint32_t>& counts, uint32_t& index) {
        if (index >= counts.size())
            index = kNoTilemapEntry;
        else
            ++counts[index];
    };
    for (auto tile = m_Tiles.begin(); tile != m_Tiles.end();)
    {
        Tile& record = tile->second;
        // A tile without a valid asset is no tile: dropped with its animation.
        if (record.m_TileIndex >= assetCounts.size())
        {
            m_AnimatedTiles.erase(tile->first);
            // The animation goes first because its key is read from the record erased here. The
            // returned iterator is the next record, so this path must not advance again.
            tile = m_Tiles.erase(tile);
            continue;
        }
        ++assetCounts[record.m_TileIndex];
        count(spriteCounts, record.m_TileSpriteIndex);
        count(matrixCounts, record.m_TileMatrixIndex);
        count(colorCounts, record.m_TileColorIndex);
        record.m_AnimatedSpriteIndex = 0;
        record.m_InstantiatedObject = 0;
        ++tile;
    }
    // Done after the walk, so that dropped tiles count for nothing: an asset used by them alone
    // ends at 0 and its entry is freed.
    RecountEntries(m_TileAssetArray, assetCounts);
    RecountEntries(m_TileSpriteArray, spriteCounts);
    RecountEntries(m_TileMatrixArray, matrixCounts);
    RecountEntries(m_TileColorArray, colorCounts);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(Tilemap)
