/*
 * Answers placement and name lookups over an atlas's stored sprites. The ID and name arrays run in
 * parallel, so AddPackedSprite appends to both and index i means the same sprite in each.
 */
#include "Runtime/2D/Sprites/SpriteAtlas.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Objects/Types/ClassRegistration.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(SpriteAtlas, 687078895)

SpriteAtlas::SpriteAtlas(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

SpriteAtlas::~SpriteAtlas() = default;

const SpriteAtlasData* SpriteAtlas::GetRenderData(const Sprite& sprite) const
{
    if (m_RenderDataMap.GetCount() == 0)
        return nullptr;
    return m_RenderDataMap.Find(sprite.GetRenderDataKey());
}

void SpriteAtlas::GetPackedSpritesByName(const core::string& name, dynamic_array<int32_t>& ids, bool firstOnly) const
{
    const size_t spriteCount = m_PackedSprites.size();
    // Both sizes bound the walk: with 3 names and 2 IDs the third name is not looked at. Matches
    // go after whatever ids already holds.
    for (size_t i = 0; i < m_PackedSpriteNamesToIndex.size() && i < spriteCount; ++i)
    {
        if (m_PackedSpriteNamesToIndex[i] != name)
            continue;
        ids.push_back(m_PackedSprites[i]);
        if (firstOnly)
            return;
    }
}

void SpriteAtlas::AddPackedSprite(int32_t spriteID, const core::string& name)
{
    m_PackedSprites.push_back(spriteID);
    m_PackedSpriteNamesToIndex.push_back(name);
}
