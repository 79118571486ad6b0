/*
 * Holds the debug view's single state object and the logic that moves its selection and guards its
 * cached texture. Start-up and clean-up callbacks create and destroy the object. Each skip
 * rebuilds the cycle list from the scene mapping, so cycleIndex is a position in a list that may
 * have changed since the last call and is brought back into range before use. The texture cache
 * pairs a key with a texture and its instance ID; a texture counts as cached only while the
 * registry still returns that same object for the ID.
 */
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"

#include <algorithm>
#include <new>

#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
GIDebugVisualisation* s_GIDebugVisualisation = nullptr;

void CreateGIDebugVisualisation(void*)
{
    if (s_GIDebugVisualisation != nullptr)
        return;
    void* block = AllocateMemory(sizeof(GIDebugVisualisation), 16, kMemGI, kAllocateOptionNone, __FILE__, __LINE__);
    s_GIDebugVisualisation = new (block) GIDebugVisualisation();
}

void DestroyGIDebugVisualisation(void*)
{
    if (s_GIDebugVisualisation == nullptr)
        return;
    // The object was built by placement new, so its destructor is called by hand, which also drops
    // the cached texture. The block is then freed under the label it was allocated with, and the
    // cleared pointer lets a later initialisation create the state again.
    s_GIDebugVisualisation->~GIDebugVisualisation();
    FreeMemory(s_GIDebugVisualisation, kMemGI);
    s_GIDebugVisualisation = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_GIDebugVisualisationRegistration(&CreateGIDebugVisualisation,
    &DestroyGIDebugVisualisation, 0);
} // namespace

GIDebugVisualisation* GetGIDebugVisualisation()
{
    return s_GIDebugVisualisation;
}

bool IsGIDebugVisualisationCreated()
{
    return s_GIDebugVisualisation != nullptr;
}

void BuildGIDebugCycleList(const EnlightenSceneMapping& mapping, dynamic_array<GIDebugCycleEntry>& entries)
{
    entries.clear();
    for (size_t r = 0; r < mapping.m_Renderers.size(); ++r)
    {
        const EnlightenRendererInformation& renderer = mapping.m_Renderers[r];
        // A renderer without a valid system index has no GI data to show, and the index is used on
        // m_Systems below.
        if (renderer.systemId < 0 || size_t(renderer.systemId) >= mapping.m_Systems.size())
            continue;
        // A chunked terrain has one renderer entry per chunk system; only its first chunk's is listed.
        int32_t firstChunk = 0;
        // If a terrain's two chunks own renderer entries 2 and 3, its first chunk's system has
        // rendererIndex 2, so entry 3 is skipped.
        if (mapping.FindTerrainChunks(renderer.renderer, firstChunk, nullptr, nullptr) &&
            mapping.m_Systems[size_t(firstChunk)].rendererIndex != r)
            continue;
        GIDebugCycleEntry entry;
        // An unloaded renderer keeps its place with ID 0, so positions in the list do not shift as
        // objects load and unload.
        entry.instanceID = FindGIObjectByInstanceID(renderer.renderer) != nullptr ? renderer.renderer : 0;
        entry.system = GuidFromHash(mapping.m_Systems[size_t(renderer.systemId)].inputSystemHash);
        entries.push_back(entry);
    }
}

void GIDebugVisualisation::SetCycleMode(bool on, double now, const EnlightenSceneMapping& mapping)
{
    // Setting the mode it already has keeps the selection and the texture, though switching on
    // again still restarts the clock.
    if (on != cycleMode)
    {
        cycleIndex = 0;
        selectedInstanceID = 0;
        selectedSystem = Geo::GeoGuid();
        DropCachedTexture();
    }
    cycleMode = on;
    if (on)
    {
        nextCycleTime = now + cycleInterval;
        SkipInstances(0, mapping);
    }
}

void GIDebugVisualisation::SkipInstances(int32_t skip, const EnlightenSceneMapping& mapping)
{
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildGIDebugCycleList(mapping, entries);
    const int32_t count = int32_t(entries.size());
    if (count < 1)
        return;
    // The remainder keeps the sign of skip and is smaller than count, so one correction in either
    // direction is enough. With 4 entries, index 2 and skip -6 give 2 - 2 = 0, while index 0 and
    // skip -1 give -1, corrected to 3.
    int32_t index = cycleIndex + skip % count;
    if (index >= count)
        index -= count;
    if (index < 0)
        index += count;
    // Catches an index left over from a longer list: 9 with skip 1 and 3 entries becomes 10, then
    // 7, and is clamped to 2.
    cycleIndex = std::clamp(index, 0, count - 1);
    const GIDebugCycleEntry& entry = entries[size_t(cycleIndex)];
    // Landing on an unloaded renderer moves the index but keeps the previous selection, so the
    // next skip continues from the new position.
    if (entry.instanceID != 0)
    {
        selectedInstanceID = entry.instanceID;
        selectedSystem = entry.system;
    }
}

void GIDebugVisualisation::SkipSystems(int32_t skip, const EnlightenSceneMapping& mapping)
{
    dynamic_array<GIDebugCycleEntry> entries(kMemTempAlloc);
    BuildGIDebugCycleList(mapping, entries);
    const int32_t count = int32_t(entries.size());
    if (count < 1 || skip == 0)
        return;
    // The index may be stale after the mapping shrank.
    const int32_t start = std::clamp(cycleIndex, 0, count - 1);
    const int32_t step = skip > 0 ? 1 : -1;
    int32_t index = start;
    while (skip != 0)
    {
        index += step;
        if (index >= count)
            index = 0;
        if (index < 0)
            index = count - 1;
        const GIDebugCycleEntry& entry = entries[size_t(index)];
        if (entry.system == selectedSystem)
        {
            // A full turn without finding another system ends the search; otherwise the loop would
            // never finish when all entries share the selected system.
            if (index == start)
                break;
            continue;
        }
        cycleIndex = index;
        selectedInstanceID = entry.instanceID;
        selectedSystem = entry.system;
        // Only an entry of a different system uses up a step, moving skip towards zero from either
        // side.
        skip -= step;
    }
}

void GIDebugVisualisation::StepCycle(double now, const EnlightenSceneMapping& mapping)
{
    if (!cycleMode || cyclePaused || !(now > nextCycleTime))
        return;
    // The next step is timed from now, not from the missed deadline, so a long pause causes one
    // step and not a burst.
    nextCycleTime = now + cycleInterval;
    SkipInstances(1, mapping);
}

void GIDebugVisualisation::DropCachedTexture()
{
    m_CachedKey = Hash128();
    if (m_CachedTexture == nullptr)
        return;
    // The texture may have been destroyed with its scene; only a live one is destroyed here.
    if (FindRegisteredObject(m_CachedTextureID) == m_CachedTexture)
        DestroyObjectInstance(m_CachedTexture);
    m_CachedTexture = nullptr;
}

Texture2D* GIDebugVisualisation::FindCachedTexture(const Hash128& key)
{
    // A cached null is not a hit, so a system that had nothing to show is tried again on the next
    // call.
    if (key == m_CachedKey && m_CachedTexture != nullptr && FindRegisteredObject(m_CachedTextureID) == m_CachedTexture)
        return m_CachedTexture;
    DropCachedTexture();
    return nullptr;
}

void GIDebugVisualisation::CacheTexture(const Hash128& key, Texture2D* texture)
{
    // Takes ownership of the texture. The old one is destroyed first, so the texture already
    // cached must not be passed in again.
    DropCachedTexture();
    m_CachedKey = key;
    m_CachedTexture = texture;
    m_CachedTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
}

Hash128 ComputeGIDebugTextureKey(const Geo::GeoGuid& system, int32_t textureType, int32_t albedoUpdateCount,
    int32_t outputTextureCount)
{
    uint64_t first = system.m_First;
    uint64_t second = system.m_Second;
    // first and second are both seed and result, so each call folds its value into everything
    // hashed before it.
    SpookyHash128(&textureType, sizeof(textureType), &first, &second);
    if (textureType == 1 || textureType == 2)
        SpookyHash128(&albedoUpdateCount, sizeof(albedoUpdateCount), &first, &second);
    else if (textureType == 3 || textureType == 4 || textureType == 7)
        SpookyHash128(&outputTextureCount, sizeof(outputTextureCount), &first, &second);
    Hash128 key;
    key.hashData.u64[0] = first;
    key.hashData.u64[1] = second;
    return key;
}
