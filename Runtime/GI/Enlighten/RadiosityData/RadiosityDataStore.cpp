/*
 * Keeps the GI objects of systems and probe sets in maps by GUID and decides when they are
 * released. Loaders read into an entry, and a completed core or probe set notes its hash as newly
 * loaded; CommitLoaded moves those hashes to the committed sets, which the Sync functions compare
 * with what is requested to unload the rest. Map entries do not free their objects themselves, so
 * removal has to release first, as the Unload functions and Clear do.
 */
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"

#include "Runtime/GI/Enlighten/DataFiles/GIDataFiles.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/GI/Enlighten/ProbeSets/ProbeSetPositions.h"
#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"

namespace
{
void ReleaseProbeSetData(ProbeSetData& data)
{
    Enlighten::ReleaseRadProbeSetCore(data.core);
    data.core = nullptr;
    DestroyProbeSetPositions(data.positions);
    data.positions = nullptr;
}
} // namespace

RadiosityDataStore::~RadiosityDataStore()
{
    Clear();
}

RadiosityData* RadiosityDataStore::FindSystem(const Hash128& hash)
{
    // The pointer leads into the map, so it must not be kept past an unload of this hash or Clear.
    const auto found = m_Systems.find(GuidFromHash(hash));
    return found != m_Systems.end() ? &found->second : nullptr;
}

ProbeSetData* RadiosityDataStore::FindProbeSet(const Hash128& hash)
{
    const auto found = m_ProbeSets.find(GuidFromHash(hash));
    return found != m_ProbeSets.end() ? &found->second : nullptr;
}

template <class Object, class Read, class Release>
bool RadiosityDataStore::LoadSystemPart(Object* RadiosityData::*item, const core::string& folder, const Hash128& hash,
    Read read, Release release)
{
    // Read into a local first: on failure no entry is created and an object already held stays in
    // use.
    Object* object = nullptr;
    if (!read(object, folder, hash))
        return false;
    RadiosityData& data = m_Systems[GuidFromHash(hash)];
    // Loading a part again replaces it: the object held before is not lost.
    release(data.*item);
    data.*item = object;
    return true;
}

bool RadiosityDataStore::LoadSystemInputWorkspace(const core::string& folder, const Hash128& hash)
{
    return LoadSystemPart(&RadiosityData::inputWorkspace, folder, hash, &ReadInputWorkspaceFile,
        &Enlighten::ReleaseInputWorkspace);
}

bool RadiosityDataStore::LoadSystemVisibility(const core::string& folder, const Hash128& hash)
{
    return LoadSystemPart(&RadiosityData::visibilityData, folder, hash, &ReadVisibilityDataFile,
        &Enlighten::ReleasePrecomputedVisibility);
}

bool RadiosityDataStore::LoadSystemAlbedoWorkspace(const core::string& folder, const Hash128& hash)
{
    return LoadSystemPart(&RadiosityData::materialData, folder, hash, &ReadClusterAlbedoWorkspaceFile,
        &Enlighten::ReleaseClusterAlbedoWorkspaceMaterialData);
}

bool RadiosityDataStore::LoadSystemCore(const core::string& folder, const Hash128& hash)
{
    // A failed core read keeps the parts loaded earlier; only a failed texture or chart map takes
    // the entry away.
    if (!LoadSystemPart(&RadiosityData::system, folder, hash, &ReadRadSystemCoreFile, &Enlighten::ReleaseRadSystemCore))
        return false;
    // The first load of a part calls release with null, and a member call needs a real object,
    // hence the check.
    const bool textureLoaded = LoadSystemPart(&RadiosityData::rgbxTexture, folder, hash, &ReadRGBXTextureFile,
        [](Geo::GeoRGBXTexture* texture) {
            if (texture != nullptr)
                texture->Release();
        });
    if (!textureLoaded ||
        !LoadSystemPart(&RadiosityData::chartMap, folder, hash, &ReadChartMapFile, &DestroyGIChartMap))
    {
        // Also takes the hash out of the committed set, so a failed reload drops a system that was
        // committed before.
        UnloadSystem(hash);
        return false;
    }
    m_LoadedSystems.Add(hash);
    return true;
}

bool RadiosityDataStore::LoadProbeSet(const core::string& folder, const Hash128& hash)
{
    Enlighten::RadProbeSetCore* core = nullptr;
    if (!ReadRadProbeSetCoreFile(core, folder, hash))
        return false;
    ProbeSetData& data = m_ProbeSets[GuidFromHash(hash)];
    ReleaseProbeSetData(data);
    data.core = core;
    // The core is already in the entry, so unloading on failure releases it too.
    if (!ReadProbeSetPositionsFile(data.positions, folder, hash))
    {
        UnloadProbeSet(hash);
        return false;
    }
    m_LoadedProbeSets.Add(hash);
    return true;
}

void RadiosityDataStore::UnloadSystem(const Hash128& hash)
{
    const auto found = m_Systems.find(GuidFromHash(hash));
    if (found != m_Systems.end())
    {
        found->second.Release();
        m_Systems.erase(found);
    }
    // The hash is read again after this erase, so callers must not pass a reference into one of
    // the two sets; the loops below go over copies.
    m_CommittedSystems.Erase(GuidFromHash(hash));
    m_LoadedSystems.Erase(GuidFromHash(hash));
}

void RadiosityDataStore::UnloadProbeSet(const Hash128& hash)
{
    const auto found = m_ProbeSets.find(GuidFromHash(hash));
    if (found != m_ProbeSets.end())
    {
        ReleaseProbeSetData(found->second);
        m_ProbeSets.erase(found);
    }
    m_CommittedProbeSets.Erase(GuidFromHash(hash));
    m_LoadedProbeSets.Erase(GuidFromHash(hash));
}

void RadiosityDataStore::UnloadUnusedSystems(SystemInUseQuery isInUse, void* userData)
{
    // Collected first, because unloading erases from the map being walked. Without a query every
    // system counts as unused.
    SortedHashSet unused(kMemTempAlloc);
    for (const auto& [guid, data] : m_Systems)
    {
        if (isInUse == nullptr || !isInUse(HashFromGuid(guid), userData))
            unused.Add(HashFromGuid(guid));
    }
    for (const Hash128& hash : unused.Sorted())
        UnloadSystem(hash);
}

void RadiosityDataStore::SyncSystems(SortedHashSet& requested)
{
    // Only the removed hashes are acted on; the added ones are not loaded here. With a, b, c
    // committed and b, d requested, a and c are unloaded, which also leaves b alone in the
    // committed set.
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<Hash128> removed(kMemTempAlloc);
    if (m_CommittedSystems.Difference(requested, added, removed) == 0)
        return;
    for (const Hash128& hash : removed)
        UnloadSystem(hash);
}

void RadiosityDataStore::SyncProbeSets(SortedHashSet& requested)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<Hash128> removed(kMemTempAlloc);
    if (m_CommittedProbeSets.Difference(requested, added, removed) == 0)
        return;
    for (const Hash128& hash : removed)
        UnloadProbeSet(hash);
}

void RadiosityDataStore::CommitLoaded()
{
    // Until this runs, SyncSystems and SyncProbeSets do not see hashes that are only in the loaded
    // sets, and so cannot unload them.
    m_CommittedSystems.Absorb(m_LoadedSystems);
    m_CommittedProbeSets.Absorb(m_LoadedProbeSets);
}

void RadiosityDataStore::FreeAllSystemBuffers()
{
    // The precomputed objects stay, so the getters can rebuild the buffers; the texture data then
    // start at zero again.
    for (auto& [guid, data] : m_Systems)
        data.FreeBuffers();
}

void RadiosityDataStore::Clear()
{
    // The entries' objects are released here too: a cleared store must not leave kit memory behind.
    for (auto& [guid, data] : m_Systems)
        data.Release();
    for (auto& [guid, data] : m_ProbeSets)
        ReleaseProbeSetData(data);
    m_Systems.clear();
    m_ProbeSets.clear();
    m_ManagerGuids.clear();
    // Pointers, since a braced list of the sets themselves would clear copies.
    for (SortedHashSet* set : {&m_CommittedSystems, &m_LoadedSystems, &m_CommittedProbeSets, &m_LoadedProbeSets, &m_ManagerHashes})
        set->Clear();
}
