/*
 * Keeps one use-counted set of three textures for each atlas hash, shared by the systems placed in
 * that atlas. AcquireAtlasOutput finds the atlas through the scene mapping, takes a use, builds
 * missing textures and returns the address where the system's texels begin. Written textures are
 * marked dirty, and UploadDirtyTextures takes each mark and applies the texture. ReleaseUnused
 * drops the sets without uses, while ReleaseAll empties the map. The free functions at the end
 * lead from a system's hash back to its textures and publish one entry per atlas to the lightmap
 * settings.
 */
#include "Runtime/GI/Enlighten/Atlas/AtlasTextureSets.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/GI/Enlighten/SystemTextures/GISystemTextures.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/Math/Packing/AtlasTextureAccess.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Lighting/Lightmaps/SharedLightmapData.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// Indices into a set's textures, dirty and updated arrays. PublishOutputTextures relies on the
// same order for the lightmap, directional and shadowMask slots.
constexpr int32_t kIrradianceTexture = 0;
constexpr int32_t kDirectionalityTexture = 1;
constexpr int32_t kRGBXTexture = 2;

// A set's texture, or null when it was never made or has been destroyed from outside since.
Texture2D* LiveTexture(uint32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The set keeps ids, not pointers, so a destroyed texture is simply not found. An object of
    // another type under the id counts as missing too.
    Object* object = FindRegisteredObject(int32_t(instanceID));
    return object != nullptr && object->IsDerivedFrom(*Texture2D::GetClassTypeRecord()) ? static_cast<Texture2D*>(object)
                                                                                        : nullptr;
}

// The count starts at 1, so the caller that creates a set already holds its use and must not add
// another. The object is placed in a block from AllocateMemory, so it has to go through
// DeleteAtlasTextureSet and not through delete.
AtlasTextureSet* NewAtlasTextureSet()
{
    void* block = AllocateMemory(sizeof(AtlasTextureSet), 16, kMemGI, kAllocateOptionNone, __FILE__, __LINE__);
    AtlasTextureSet* set = new (block) AtlasTextureSet();
    set->constructionCounter = 1;
    set->useCount.store(1, std::memory_order_relaxed);
    set->constructionCounter = 0;
    return set;
}

void DeleteAtlasTextureSet(AtlasTextureSet* set)
{
    set->~AtlasTextureSet();
    FreeMemory(set, kMemGI);
}

void DestroySetTextures(AtlasTextureSet& set)
{
    for (uint32_t& id : set.textures)
    {
        DestroyObjectInstance(LiveTexture(id));
        // An id of 0 makes LiveTexture return null without a lookup.
        id = 0;
    }
}

// Texture `t` of the set, built when it does not exist (again, when destroyed from outside).
Texture2D* EnsureSetTexture(AtlasTextureSet& set, int32_t t, int32_t atlasSize, int32_t kind)
{
    if (Texture2D* texture = LiveTexture(set.textures[t]))
        return texture;
    Texture2D* texture = BuildSystemTexture(atlasSize, atlasSize, kind);
    // A failed build stores 0, so the next call for this texture tries again.
    set.textures[t] = texture != nullptr ? uint32_t(texture->GetInstanceID()) : 0u;
    // A new texture starts dirty, so the next UploadDirtyTextures applies it even when nothing has
    // been written to it.
    set.dirty[t].store(1, std::memory_order_relaxed);
    set.updated[t].store(0, std::memory_order_relaxed);
    return texture;
}

// For writes made here, not by the kit. The pixels are made unique before the view is taken, since
// a view taken first could point into the record still shared with an upload.
bool WritablePixels(Texture2D& texture, AtlasImageView& view)
{
    return texture.MakePixelDataUnique() && texture.GetWritableImageView(view, 0, 0) && view.data != nullptr;
}

// The kit writes an output through the pointer it is given when its system is added, for as long as
// the system lives. Every system of the atlas must therefore write the one pixel record the texture
// keeps: making it unique here would copy it whenever an upload still holds a reference (the
// threaded device does until it has read it) and leave the systems added before writing into the
// record the upload then frees. The texture was its record's only holder when it was built, and an
// upload only reads its reference.
bool KitOutputPixels(Texture2D& texture, AtlasImageView& view)
{
    return texture.GetImageView(view, 0, 0) && view.data != nullptr;
}

// The system's precomputed image into its place in the atlas, rows clipped to the texture.
void CopyRGBXImage(Texture2D& texture, const Geo::GeoRGBXTexture& image, int32_t offsetX, int32_t offsetY)
{
    AtlasImageView view;
    // An offset outside the texture copies nothing. This also keeps the differences below
    // positive.
    if (!WritablePixels(texture, view) || offsetX < 0 || offsetY < 0 || offsetX >= view.width || offsetY >= view.height)
        return;
    // An image 8 texels wide at offset 60 of a 64 texel atlas is cut to 4.
    const int32_t width = std::min<int32_t>(int32_t(image.GetWidth()), view.width - offsetX);
    const int32_t height = std::min<int32_t>(int32_t(image.GetHeight()), view.height - offsetY);
    // Source rows are packed at 4 bytes a texel, while atlas rows are rowBytes apart, so the image
    // has to go over row by row.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(view.data + size_t(offsetY + y) * size_t(view.rowBytes) + size_t(offsetX) * 4,
            image.GetTexels() + size_t(y) * image.GetWidth() * 4, size_t(width) * 4);
}
} // namespace

AtlasTextureSets::~AtlasTextureSets()
{
    ReleaseAll();
}

// Takes no use, so the pointer is good only until the set is released.
const AtlasTextureSet* AtlasTextureSets::Find(const Geo::GeoGuid& atlas) const
{
    const auto found = m_Sets.find(atlas);
    return found != m_Sets.end() ? found->second : nullptr;
}

// Each successful atlas lookup takes one use, so a system that asks for two outputs holds two.
// Output 1 means directionality and any other index irradiance.
GIAtlasOutput AtlasTextureSets::AcquireAtlasOutput(const Geo::GeoGuid& system, AtlasedSystem* kitSystem,
    int32_t outputIndex, const EnlightenSceneMapping& mapping, const RadiosityData* data)
{
    const EnlightenSystemInformation* information = mapping.FindSystemByInputSystemHash(HashFromGuid(system));
    const EnlightenSystemAtlasInformation* atlas = information != nullptr ? mapping.GetSystemAtlas(information) : nullptr;
    // A system without a usable atlas is detached from any earlier one. It returns before the map
    // is touched, so no set is made and no use is taken.
    if (atlas == nullptr || atlas->atlasSize <= 0)
    {
        if (kitSystem != nullptr)
            kitSystem->SetAtlas(nullptr);
        return {};
    }

    // The lookup inserts a null entry for a new hash, and the reference lets the new set be stored
    // straight into it. Only an existing set has its count raised, as a new one begins at 1.
    AtlasTextureSet*& slot = m_Sets[GuidFromHash(atlas->atlasHash)];
    if (slot == nullptr)
        slot = NewAtlasTextureSet();
    else
        slot->useCount.fetch_add(1, std::memory_order_acq_rel);
    AtlasTextureSet& set = *slot;

    const int32_t t = outputIndex == 1 ? kDirectionalityTexture : kIrradianceTexture;
    Texture2D* texture =
        EnsureSetTexture(set, t, atlas->atlasSize, t == kDirectionalityTexture ? kGITextureDirectionality : kGITextureIrradiance);
    // The directionality output brings the RGBX texture with it. That one is filled from the
    // system's precomputed image and not through the returned pointer.
    if (outputIndex == 1)
    {
        Texture2D* rgbx = EnsureSetTexture(set, kRGBXTexture, atlas->atlasSize, kGITextureDirectionality);
        if (rgbx != nullptr && data != nullptr && data->rgbxTexture != nullptr)
            CopyRGBXImage(*rgbx, *data->rgbxTexture, information->atlasOffsetX, information->atlasOffsetY);
        // Marked on every call, because EnsureSetTexture marks only a texture it has just built,
        // and a later system copies its image into an existing one.
        set.dirty[kRGBXTexture].store(1, std::memory_order_relaxed);
        set.updated[kRGBXTexture].store(1, std::memory_order_relaxed);
    }
    if (kitSystem != nullptr)
        kitSystem->SetAtlas(&set);

    AtlasImageView view;
    // The offsets must lie inside the texture before they go into the pointer below. The tests run
    // in order, so the view is read only once it has been filled.
    if (texture == nullptr || !KitOutputPixels(*texture, view) || information->atlasOffsetX < 0 ||
        information->atlasOffsetY < 0 || information->atlasOffsetX >= view.width || information->atlasOffsetY >= view.height)
        return {};
    // Derived from the view, so it follows the texture's format: a row of 256 bytes over 64 texels
    // gives 4. A system at offset 10, 3 then starts at 3 * 256 + 10 * 4 = 808 bytes.
    const int32_t texelBytes = view.width > 0 ? view.rowBytes / view.width : 0;
    GIAtlasOutput output;
    output.pixels = view.data + size_t(information->atlasOffsetY) * size_t(view.rowBytes) +
                    size_t(information->atlasOffsetX) * size_t(texelBytes);
    output.rowBytes = view.rowBytes;
    output.textureFormat = view.format;
    return output;
}

// Returns true when at least one mark was taken, even if the texture behind it no longer exists.
bool AtlasTextureSets::UploadDirtyTextures()
{
    bool changed = false;
    for (auto& entry : m_Sets)
    {
        AtlasTextureSet& set = *entry.second;
        for (int32_t t = 0; t < AtlasTextureSet::kTextureCount; ++t)
        {
            // A plain read first: a frame with nothing written takes no flag with a locked exchange.
            if (!set.IsDirty(t) || !set.TakeDirty(t))
                continue;
            // The mark is taken before the upload, so one set while Apply runs stays for the next
            // call.
            changed = true;
            if (Texture2D* texture = LiveTexture(set.textures[t]))
                texture->Apply(false, false);
        }
    }
    return changed;
}

void AtlasTextureSets::ReleaseUnused()
{
    for (auto it = m_Sets.begin(); it != m_Sets.end();)
    {
        AtlasTextureSet* set = it->second;
        // A set stays while it has uses or is still under construction.
        if (set->useCount.load(std::memory_order_acquire) > 0 || set->constructionCounter != 0)
        {
            ++it;
            continue;
        }
        DestroySetTextures(*set);
        DeleteAtlasTextureSet(set);
        // erase returns the next entry, so the iterator advances by hand only on the path that
        // keeps a set.
        it = m_Sets.erase(it);
    }
}

void AtlasTextureSets::ReleaseAll()
{
    for (auto& entry : m_Sets)
    {
        AtlasTextureSet* set = entry.second;
        if (set->useCount.load(std::memory_order_acquire) > 0)
            ReportError("Attempting to release atlas texture that is in use. Cannot release texture.");
        else
            DestroySetTextures(*set);
        DeleteAtlasTextureSet(set);
    }
    // All entries go at once after the loop, so nothing is erased while the map is being walked.
    m_Sets.clear();
}

// Goes from the radiosity hash to the loaded entry, from its kit GUID to the system, and from
// there to the atlas set. A gap at any step gives null, as does an index outside the three
// textures.
Texture2D* GetSystemOutputTexture(EnlightenRuntimeManager& manager, const Hash128& radiosityHash, int32_t index)
{
    if (index < 0 || index >= AtlasTextureSet::kTextureCount)
        return nullptr;
    const GILoadedEntry* loaded = manager.GetLoadedSystems().Find(GuidFromHash(radiosityHash));
    if (loaded == nullptr)
        return nullptr;
    const auto found = manager.GetSystems().find(loaded->m_KitGuid);
    const AtlasedSystem* system = found != manager.GetSystems().end() ? found->second : nullptr;
    if (system == nullptr || system->GetAtlas() == nullptr)
        return nullptr;
    return LiveTexture(system->GetAtlas()->textures[index]);
}

// Writes one entry for each atlas in mapping order, including atlases without textures. Skipping
// one would shift the entries after it away from their atlas index.
void PublishOutputTextures(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping,
    LightmapSettings& settings)
{
    dynamic_array<LightmapTextureIDs> entries(kMemTempAlloc);
    entries.reserve(mapping.m_SystemAtlases.size());
    const TextureID fallback = GetBuiltinBlackTextureID();
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        Texture2D* textures[AtlasTextureSet::kTextureCount] = {};
        // The first system can stand for the whole atlas because its systems share one set. An id
        // outside the list leaves all three textures null and gives no warning.
        const bool listed = atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.m_Systems.size();
        if (listed)
        {
            const EnlightenSystemInformation& first = mapping.m_Systems[size_t(atlas.firstSystemId)];
            for (int32_t t = 0; t < AtlasTextureSet::kTextureCount; ++t)
                textures[t] = GetSystemOutputTexture(manager, first.radiositySystemHash, t);
            // Only a missing irradiance texture is reported. The other two fall back to black
            // silently.
            if (textures[0] == nullptr)
                ReportWarning(FormatString("GI output for inputsystem: %s (%s) is missing.",
                    Hash128ToString(first.inputSystemHash).c_str(), Hash128ToString(first.radiositySystemHash).c_str())
                                  .c_str());
        }
        LightmapTextureIDs entry;
        // Each slot falls back on its own, so an atlas with irradiance alone still shows it, with
        // black in the other two.
        entry.lightmap = textures[0] != nullptr ? textures[0]->GetTextureID() : fallback;
        entry.directional = textures[1] != nullptr ? textures[1]->GetTextureID() : fallback;
        entry.shadowMask = textures[2] != nullptr ? textures[2]->GetTextureID() : fallback;
        entries.push_back(entry);
    }
    settings.SetRealtimeLightmapTextures(entries.data(), int32_t(entries.size()));
}
