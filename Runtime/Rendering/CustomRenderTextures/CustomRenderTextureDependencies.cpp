#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureDependencies.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Materials/MaterialSharedState.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
// Only the class itself takes part: a plain render texture or a subclass is never waited for.
CustomRenderTexture* AsExactCustomTexture(Object* object)
{
    return object != nullptr && object->GetTypeRecord() == CustomRenderTexture::GetClassTypeRecord()
        ? static_cast<CustomRenderTexture*>(object)
        : nullptr;
}

CustomRenderTexture* ResolveCustomTexture(int32_t instanceID)
{
    return instanceID == 0 ? nullptr : AsExactCustomTexture(FindRegisteredObject(instanceID));
}

bool ContainsID(const dynamic_array<int32_t>& ids, int32_t id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

void InsertID(dynamic_array<int32_t>& ids, int32_t id)
{
    const size_t at = size_t(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
    if (at != ids.size() && ids[at] == id)
        return;
    ids.push_back(id);
    std::rotate(ids.begin() + at, ids.end() - 1, ids.end());
}

void EraseID(dynamic_array<int32_t>& ids, int32_t id)
{
    int32_t* at = std::lower_bound(ids.begin(), ids.end(), id);
    if (at == ids.end() || *at != id)
        return;
    std::copy(at + 1, ids.end(), at);
    ids.pop_back();
}

void LinkCustomTextures(CustomRenderTexture& reader, CustomRenderTexture* read)
{
    if (read == nullptr || read == &reader)
        return;
    InsertID(reader.GetDependencies(), read->GetInstanceID());
    InsertID(read->GetDependents(), reader.GetInstanceID());
}

void AddMaterialDependencies(CustomRenderTexture& texture, Material* material)
{
    if (material == nullptr)
        return;
    if (!material->IsSharedStateBuilt())
        material->BuildProperties();
    const MaterialSharedState* state = material->GetSharedState();
    if (state == nullptr)
        return;
    const ShaderParameterSheet& sheet = state->GetSheet();
    const int32_t end = sheet.GetSectionEnd(kShaderParamTexture);
    for (int32_t index = sheet.GetSectionBegin(kShaderParamTexture); index < end; ++index)
    {
        const uint32_t entry = sheet.FindTextureEntry(sheet.GetNameID(index));
        if (entry == kNoSheetTextureEntry)
            continue;
        const TextureID textureID = sheet.GetTextureEntryAt(entry).textureID;
        if (textureID != 0)
            LinkCustomTextures(texture, AsExactCustomTexture(Texture::LookupByTextureID(textureID)));
    }
}

void CollectInto(const CustomRenderTexture& root, const CustomRenderTexture& from, dynamic_array<int32_t>& result)
{
    for (int32_t id : from.GetDependencies())
    {
        if (id == root.GetInstanceID() || ContainsID(result, id))
            continue;
        InsertID(result, id);
        if (const CustomRenderTexture* next = ResolveCustomTexture(id))
            CollectInto(root, *next, result);
    }
}
} // namespace

bool HaveCustomRenderTextureMaterialsChanged(const CustomRenderTexture& texture)
{
    if (const Material* material = texture.ResolveMaterial())
    {
        if (material->GetSharedState() != nullptr && material->ComputeCRC() != texture.GetMaterialHash())
            return true;
    }
    if (texture.UsesInitializationMaterial())
    {
        const Material* initMaterial = texture.ResolveInitializationMaterial();
        if (initMaterial->GetSharedState() != nullptr && initMaterial->ComputeCRC() != texture.GetInitMaterialHash())
            return true;
    }
    return false;
}

void StoreCustomRenderTextureMaterialHashes(CustomRenderTexture& texture)
{
    const Material* material = texture.ResolveMaterial();
    const uint32_t materialHash = material != nullptr && material->GetSharedState() != nullptr ? material->ComputeCRC() : 0;
    uint32_t initHash = 0;
    if (texture.UsesInitializationMaterial())
    {
        const Material* initMaterial = texture.ResolveInitializationMaterial();
        initHash = initMaterial->GetSharedState() != nullptr ? initMaterial->ComputeCRC() : 0;
    }
    texture.SetMaterialHashes(materialHash, initHash);
}

void RebuildCustomRenderTextureDependencies(CustomRenderTexture& texture)
{
    StoreCustomRenderTextureMaterialHashes(texture);
    ClearCustomRenderTextureDependencies(texture);
    LinkCustomTextures(texture, AsExactCustomTexture(texture.ResolveInitializationTexture()));
    AddMaterialDependencies(texture, texture.ResolveMaterial());
    AddMaterialDependencies(texture, texture.ResolveInitializationMaterial());
}

void ClearCustomRenderTextureDependencies(CustomRenderTexture& texture)
{
    for (int32_t id : texture.GetDependencies())
    {
        if (CustomRenderTexture* read = ResolveCustomTexture(id))
            EraseID(read->GetDependents(), texture.GetInstanceID());
    }
    dynamic_array<int32_t>(kMemDynamicArray).swap(texture.GetDependencies());
}

void ClearCustomRenderTextureDependents(CustomRenderTexture& texture)
{
    for (int32_t id : texture.GetDependents())
    {
        if (CustomRenderTexture* reader = ResolveCustomTexture(id))
        {
            reader->SetMaterialHashes(0, 0);
            EraseID(reader->GetDependencies(), texture.GetInstanceID());
        }
    }
    dynamic_array<int32_t>(kMemDynamicArray).swap(texture.GetDependents());
}

void CollectAllCustomRenderTextureDependencies(const CustomRenderTexture& texture, dynamic_array<int32_t>& result)
{
    result.clear();
    CollectInto(texture, texture, result);
}

void SortCustomRenderTexturesByDependencies(dynamic_array<CustomRenderTexture*>& textures)
{
    // A topological sort over "reads, directly or through others": comparing entries pairwise is
    // no strict weak ordering once textures read each other, so a comparison sort is out. With the
    // transitive sets every cycle is a pair that reads each other; such a pair is left in list
    // order. The textures that read nothing go first, in list order.
    const size_t count = textures.size();
    if (count < 2)
        return;
    dynamic_array<dynamic_array<int32_t>> reads(kMemTempAlloc);
    reads.resize_initialized(count, dynamic_array<int32_t>(kMemTempAlloc));
    for (size_t index = 0; index < count; ++index)
        CollectAllCustomRenderTextureDependencies(*textures[index], reads[index]);

    // before(a, b): entry a must be updated before entry b.
    const auto before = [&](size_t a, size_t b) {
        const int32_t idA = textures[a]->GetInstanceID();
        const int32_t idB = textures[b]->GetInstanceID();
        return ContainsID(reads[b], idA) && !ContainsID(reads[a], idB);
    };
    dynamic_array<int32_t> waiting(kMemTempAlloc);
    waiting.resize_initialized(count, 0);
    for (size_t b = 0; b < count; ++b)
    {
        for (size_t a = 0; a < count; ++a)
        {
            if (a != b && before(a, b))
                ++waiting[b];
        }
        for (size_t a = 0; a < b; ++a)
        {
            if (ContainsID(reads[a], textures[b]->GetInstanceID()) && ContainsID(reads[b], textures[a]->GetInstanceID())
                && textures[a] != textures[b])
            {
                LogOnce(FormatString("Custom Render Textures %s and %s read each other; they are updated in list order.",
                            textures[a]->GetName(), textures[b]->GetName()),
                    kLogModeWarning, textures[b]->GetInstanceID());
            }
        }
    }

    dynamic_array<CustomRenderTexture*> ordered(kMemTempAlloc);
    ordered.reserve(count);
    dynamic_array<uint8_t> placed(kMemTempAlloc);
    placed.resize_initialized(count, 0);
    const auto place = [&](size_t index) {
        placed[index] = 1;
        ordered.push_back(textures[index]);
        for (size_t b = 0; b < count; ++b)
        {
            if (!placed[b] && before(index, b))
                --waiting[b];
        }
    };
    for (size_t index = 0; index < count; ++index)
    {
        if (reads[index].empty())
            place(index);
    }
    while (ordered.size() < count)
    {
        size_t next = 0;
        while (next < count && (placed[next] || waiting[next] != 0))
            ++next;
        // The relation is acyclic, so an entry is always free; the guard keeps a broken invariant
        // from looping.
        if (next == count)
        {
            for (size_t index = 0; index < count; ++index)
            {
                if (!placed[index])
                    place(index);
            }
            break;
        }
        place(next);
    }
    for (size_t index = 0; index < count; ++index)
        textures[index] = ordered[index];
}
