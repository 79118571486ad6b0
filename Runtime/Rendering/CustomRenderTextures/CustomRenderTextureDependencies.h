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
/// Orders `textures` so that those reading nothing come first and each follows every entry it
/// reads. Textures that read each other (a cycle) keep their list order, with a warning.
void SortCustomRenderTexturesByDependencies(dynamic_array<CustomRenderTexture*>& textures);
