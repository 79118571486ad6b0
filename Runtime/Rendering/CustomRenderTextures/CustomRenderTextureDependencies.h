#pragma once
// Which custom render textures read which: through a texture property of the material or of the
// initialisation material, or as the initialisation texture. Each texture keeps the IDs it reads
// and the IDs that read it (ascending, two-way), rebuilt when a material's checksum moves; the
// update manager updates a texture after those it reads. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

class CustomRenderTexture;

/// True when the material (or, when initialising from one, the initialisation material) resolves
/// and its checksum is not the one seen at the last rebuild.
bool HaveCustomRenderTextureMaterialsChanged(const CustomRenderTexture& texture);
/// Takes the materials' checksums as the ones seen, without touching the links (the update's own
/// property writes are no change of the material).
void StoreCustomRenderTextureMaterialHashes(CustomRenderTexture& texture);
/// Takes the checksums and links the texture to every custom render texture it reads now.
void RebuildCustomRenderTextureDependencies(CustomRenderTexture& texture);
/// The textures this one reads forget it; its own list is emptied.
void ClearCustomRenderTextureDependencies(CustomRenderTexture& texture);
/// The textures that read this one forget it and rebuild their links at their next frame step.
void ClearCustomRenderTextureDependents(CustomRenderTexture& texture);
/// Every custom render texture `texture` reads directly or through others, without itself,
/// ascending.
void CollectAllCustomRenderTextureDependencies(const CustomRenderTexture& texture, dynamic_array<int32_t>& result);
/// Moves on whenever a link between two custom render textures is made or dropped.
uint64_t GetCustomRenderTextureLinkGeneration();

/// The update order of custom render textures, kept from one ordering to the next. Each texture
/// the last computation reached has a rank: those reading nothing rank first, every other after
/// all it reads, and textures that read each other (a cycle) share one. The ranks are computed
/// again only after a link changed or for a texture they do not cover, so ordering the lists of
/// a frame with unchanged links costs a lookup per entry, allocates nothing once its arrays have
/// grown, and warns about a cycle once, not every frame.
class CustomRenderTextureOrder
{
public:
    CustomRenderTextureOrder();
    /// Orders `textures` so that those reading nothing come first and each follows every entry it
    /// reads; textures that read each other keep their list order, with a warning. An entry
    /// listed twice stays twice.
    void Sort(dynamic_array<CustomRenderTexture*>& textures);

private:
    struct Rank
    {
        int32_t instanceID;
        uint32_t rank;
    };
    struct Entry
    {
        uint32_t rank;
        uint32_t position;
        CustomRenderTexture* texture;
    };
    bool CoversAll(const dynamic_array<CustomRenderTexture*>& textures) const;
    void ComputeRanks(const dynamic_array<CustomRenderTexture*>& textures);
    /// The rank of the instance ID, null when the last computation did not reach it.
    const Rank* FindRank(int32_t instanceID) const;

    /// Ascending by instance ID.
    dynamic_array<Rank> m_Ranks;
    dynamic_array<Entry> m_Entries;
    /// The link generation the ranks were computed at, 0 before the first computation.
    uint64_t m_Generation = 0;
};

/// Orders `textures` as CustomRenderTextureOrder::Sort does, with ranks computed for this call.
void SortCustomRenderTexturesByDependencies(dynamic_array<CustomRenderTexture*>& textures);
