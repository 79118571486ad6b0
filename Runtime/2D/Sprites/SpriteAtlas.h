#pragma once
// The sprite atlas asset (class 687078895): the sprites packed into shared textures, their names,
// each one's placement, a tag the atlas manager matches against sprites' atlas tags, and a variant
// flag only scripts read. The atlas is passive: loading it binds nothing; a sprite naming it, or
// script code registering it with the manager, does. Main thread.
#include <cstdint>

#include "Runtime/2D/Sprites/SpriteAtlasRenderDataMap.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/BaseLevels/NamedObject.h"

class Sprite;

class SpriteAtlas : public NamedObject
{
    QUELT_DECLARE_OBJECT_CLASS(SpriteAtlas, NamedObject)

public:
    /// No sprites, an empty tag, not a variant, 32 free placement buckets.
    SpriteAtlas(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SpriteAtlas() override;

    /// "m_PackedSprites", "m_PackedSpriteNamesToIndex", "m_RenderDataMap", "m_Tag", "m_IsVariant".
    QUELT_DECLARE_OBJECT_TRANSFERS

    /// The sprite's placement by its render data key; null when the atlas holds none.
    const SpriteAtlasData* GetRenderData(const Sprite& sprite) const;
    const SpriteAtlasData* GetRenderData(const SpriteRenderDataKey& key) const { return m_RenderDataMap.Find(key); }
    /// The instance IDs of the packed sprites, in stored order.
    const dynamic_array<int32_t>& GetPackedSprites() const { return m_PackedSprites; }
    /// Appends the packed sprites whose name is `name` (bytes compared), in stored order; only the
    /// first with `firstOnly`. A name without a sprite at its index (arrays of different lengths)
    /// matches nothing.
    void GetPackedSpritesByName(const core::string& name, dynamic_array<int32_t>& ids, bool firstOnly) const;

    const core::string& GetTag() const { return m_Tag; }
    bool IsVariant() const { return m_IsVariant; }

    /// For the atlas's builders (files, tests): the stored values.
    void AddPackedSprite(int32_t spriteID, const core::string& name);
    bool AddRenderData(const SpriteRenderDataKey& key, const SpriteAtlasData& data) { return m_RenderDataMap.Insert(key, data); }
    void SetTag(const core::string& tag) { m_Tag = tag; }
    void SetIsVariant(bool variant) { m_IsVariant = variant; }
    const SpriteAtlasRenderDataMap& GetRenderDataMap() const { return m_RenderDataMap; }

private:
    template<class TransferFunction>
    void TransferRenderDataMap(TransferFunction& transfer);

    dynamic_array<int32_t> m_PackedSprites{kMemDynamicArray};
    dynamic_array<core::string> m_PackedSpriteNamesToIndex{kMemDynamicArray};
    SpriteAtlasRenderDataMap m_RenderDataMap;
    core::string m_Tag;
    bool m_IsVariant = false;
};
