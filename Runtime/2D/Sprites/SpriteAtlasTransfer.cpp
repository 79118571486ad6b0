// The stored form of the sprite atlas and of its placements. The placement map is stored as a
// "map" of ("pair" of the key and "SpriteAtlasData") in table order; reading clears it to 32 free
// buckets and inserts each stored entry, the first of a repeated key staying and an all-zero key
// (the free bucket's) being dropped.
#include "Runtime/2D/Sprites/SpriteAtlas.h"
#include "Runtime/2D/Sprites/SpriteTextureReference.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/GUIDTransfer.h"
#include "Runtime/Serialization/FieldTypes/PairTransfer.h"
#include "Runtime/Serialization/FieldTypes/StringTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector2Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector4Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/RectTransfer.h"

namespace
{
/// What type trees add to the node of a vector field.
constexpr uint32_t kAtlasVectorNodeFlag = 0x200000;

struct AtlasSpriteReferenceNames
{
    // The stored references carry this type name, while the atlas itself keeps plain instance IDs.
    static constexpr const char* kTypeString = "PPtr<Sprite>";
};
using AtlasSpriteReference = StoredReference<AtlasSpriteReferenceNames>;

/// The stored entries of the placement map.
struct AtlasMapEntry
{
    SpriteRenderDataKey first{};
    SpriteAtlasData second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
// Being a type of its own lets the traits below give this array the type name "map". The entries
// use temporary memory and live for one transfer.
struct AtlasMapEntries
{
    dynamic_array<AtlasMapEntry> entries{kMemTempAlloc};
};

} // namespace

template<>
struct SerializeTraits<AtlasMapEntries>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(AtlasMapEntries& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data.entries);
    }
};

// The order of these calls is the stored order, so moving one changes the format. The two textures
// go through the reference helper and not as plain integers.
template<class TransferFunction>
void SpriteAtlasData::Transfer(TransferFunction& transfer)
{
    TransferSpriteTextureReference(transfer, texture, "texture");
    TransferSpriteTextureReference(transfer, alphaTexture, "alphaTexture");
    transfer.Transfer(textureRect, "textureRect");
    TransferWithNodeFlag(transfer, textureRectOffset, "textureRectOffset", kAtlasVectorNodeFlag);
    TransferWithNodeFlag(transfer, atlasRectOffset, "atlasRectOffset", kAtlasVectorNodeFlag);
    TransferWithNodeFlag(transfer, uvTransform, "uvTransform", kAtlasVectorNodeFlag);
    transfer.Transfer(downscaleMultiplier, "downscaleMultiplier");
    transfer.Transfer(settingsRaw, "settingsRaw");
}

// The table is never transferred directly but through a flat list of its occupied buckets. Writing
// fills the list, reading rebuilds the table from it, and reference remapping fills it and then
// copies the changed placements back.
template<class TransferFunction>
void SpriteAtlas::TransferRenderDataMap(TransferFunction& transfer)
{
    AtlasMapEntries stored;
    dynamic_array<SpriteAtlasRenderDataMap::Bucket>& buckets = m_RenderDataMap.GetBuckets();
    if constexpr (!TransferFunction::kIsReading)
    {
        stored.entries.reserve(m_RenderDataMap.GetCount());
        for (const SpriteAtlasRenderDataMap::Bucket& bucket : buckets)
            if (!SpriteAtlasRenderDataMap::IsFreeKey(bucket.key))
                stored.entries.push_back(AtlasMapEntry{bucket.key, bucket.data});
    }
    transfer.Transfer(stored, "m_RenderDataMap");
    if constexpr (TransferFunction::kIsReading)
    {
        // When the field was absent from the data, the current placements stay; clearing first
        // would lose them.
        if (!WasFieldRead(transfer))
            return;
        m_RenderDataMap.Clear();
        // Insert hashes every key anew, so stored order does not have to match bucket order. It
        // only decides which of two equal keys stays.
        for (const AtlasMapEntry& entry : stored.entries)
            m_RenderDataMap.Insert(entry.first, entry.second);
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Without write-back the remapper only visits the references, and the table is left alone.
        if (!transfer.IsWriteBack())
            return;
        // This walk skips free buckets just as the filling walk did, so the two stay in step: with
        // buckets 3 and 9 occupied, entries 0 and 1 go back to them. Only the placement is copied;
        // keys are unchanged, so no entry has to move.
        size_t next = 0;
        for (SpriteAtlasRenderDataMap::Bucket& bucket : buckets)
            if (!SpriteAtlasRenderDataMap::IsFreeKey(bucket.key))
                bucket.data = stored.entries[next++].second;
    }
}

// Field order and alignment calls define the stored layout and must be the same for every transfer
// kind. Packed sprites travel as a temporary array of references, which is built from the IDs
// unless reading and copied back when reading or remapping.
template<class TransferFunction>
void SpriteAtlas::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    dynamic_array<AtlasSpriteReference> sprites(kMemTempAlloc);
    if constexpr (!TransferFunction::kIsReading)
    {
        sprites.resize_initialized(m_PackedSprites.size());
        for (size_t i = 0; i < m_PackedSprites.size(); ++i)
            sprites[i].m_InstanceID = m_PackedSprites[i];
    }
    transfer.Transfer(sprites, "m_PackedSprites");
    constexpr bool remapping = std::is_same_v<TransferFunction, PPtrRemapTransfer>;
    // On reading, the IDs are replaced only if the field was present, so a missing one keeps the
    // current list. For remapping the write-back state decides instead.
    bool takeSprites = TransferFunction::kIsReading && WasFieldRead(transfer);
    if constexpr (remapping)
        takeSprites = transfer.IsWriteBack();
    if (takeSprites)
    {
        // The new elements may start uninitialised because the loop below assigns every one.
        m_PackedSprites.resize_uninitialized(sprites.size());
        for (size_t i = 0; i < sprites.size(); ++i)
            m_PackedSprites[i] = sprites[i].m_InstanceID;
    }
    transfer.Align();
    transfer.Transfer(m_PackedSpriteNamesToIndex, "m_PackedSpriteNamesToIndex");
    transfer.Align();
    transfer.Align();
    TransferRenderDataMap(transfer);
    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsVariant, "m_IsVariant");
    // The flag is a single bool, so alignment is restored after it.
    transfer.Align();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(SpriteAtlas)
