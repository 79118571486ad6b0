// The runtime manager's scene side: which systems and probe sets the loaded scenes need, loading
// their data from each scene's GI folder within a budget, adding and removing them in the kit by
// set difference, the probe outputs the light-probe asset reads, and the environment.
#include <algorithm>
#include <chrono>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileSystemFolders.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/Environment/GIEnvironmentCapture.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Player/Scenes/NativeSceneManager.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Player/Settings/BuildSettings.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Whole microseconds are counted first and then scaled, so the result keeps fractions of a
// millisecond: 1,234 microseconds give 1.234. The budget checks in IntegrateSceneGIData depend on
// that fraction.
double ElapsedMs(Clock::time_point start)
{
    return double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count()) / 1000.0;
}

void ReportSystemError(const char* format, const Hash128& hash)
{
    ReportError(FormatString(format, Hash128ToString(hash).c_str()).c_str());
}

void FillHashSet(SortedHashSet& set, const dynamic_array<Hash128>& hashes)
{
    for (const Hash128& hash : hashes)
        set.Add(hash);
}

// The hashes of `required` the loaded entries lack (added) and the entries `required` lacks
// (removed); nothing when both name the same set.
void DiffLoaded(SortedGuidSet<GILoadedEntry>& loaded, SortedHashSet& required, dynamic_array<Hash128>& added,
    dynamic_array<GILoadedEntry>& removed)
{
    // Equal content hashes are taken as equal sets, which spares the walk when nothing changed.
    // Both outputs are only appended to, so callers pass them in empty.
    if (loaded.GetContentHash() == required.GetContentHash())
        return;
    const dynamic_array<GILoadedEntry>& have = loaded.Sorted();
    const dynamic_array<Hash128>& want = required.Sorted();
    size_t i = 0;
    size_t j = 0;
    // A merge of two lists that must both ascend in GUID order. With A and C loaded and B and C
    // wanted, A is smaller than B and goes to removed, B is smaller than C and goes to added, and
    // C matches, so both indices advance.
    while (i < have.size() || j < want.size())
    {
        if (j == want.size() || (i < have.size() && have[i].m_Guid < GuidFromHash(want[j])))
            removed.push_back(have[i++]);
        else if (i == have.size() || GuidFromHash(want[j]) < have[i].m_Guid)
            added.push_back(want[j++]);
        else
            ++i, ++j;
    }
}

// Whether the system's output rectangle lies inside its atlas, as the mapping places it.
bool SystemFitsItsAtlas(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& guid, const Enlighten::RadSystemCore& core)
{
    const EnlightenSystemInformation* system = mapping.FindSystemByInputSystemHash(HashFromGuid(guid));
    const EnlightenSystemAtlasInformation* atlas = system != nullptr ? mapping.GetSystemAtlas(system) : nullptr;
    if (atlas == nullptr || system->atlasOffsetX < 0 || system->atlasOffsetY < 0)
        return false;
    // The sums are 64-bit, so a large offset plus a size cannot wrap around and pass. In an atlas
    // of 128, offset 96 with width 32 ends at 128 and fits; offset 97 ends at 129 and does not.
    return int64_t(system->atlasOffsetX) + core.m_OutputWidth <= atlas->atlasSize &&
        int64_t(system->atlasOffsetY) + core.m_OutputHeight <= atlas->atlasSize;
}

// A system without an atlas in the mapping passes here, unlike in SystemFitsItsAtlas, which turns
// it down. With a device limit of 4096, an atlas of 8192 is refused and one of 4096 is accepted.
bool AtlasFitsTheDevice(const EnlightenSceneMapping& mapping, const Geo::GeoGuid& guid)
{
    const EnlightenSystemAtlasInformation* atlas = mapping.FindSystemAtlasByInputSystemHash(HashFromGuid(guid));
    return atlas == nullptr || atlas->atlasSize <= GetGpuCapabilities().maxTextureSize;
}

bool LoadSystemData(RadiosityDataStore& store, const core::string& folder, const Hash128& hash)
{
    // Every part is tried, so one report covers a system whose files are all missing.
    bool loaded = store.LoadSystemInputWorkspace(folder, hash);
    // The call stands to the left of the && on purpose: with `loaded` first, one failure would
    // short-circuit the remaining loads.
    loaded = store.LoadSystemVisibility(folder, hash) && loaded;
    loaded = store.LoadSystemCore(folder, hash) && loaded;
    loaded = store.LoadSystemAlbedoWorkspace(folder, hash) && loaded;
    if (!loaded)
    {
        // A partly loaded system is not kept: the kit must never see half a system.
        store.UnloadSystem(hash);
        ReportSystemError("Failed loading Enlighten system data for hash: 0x%s", hash);
    }
    return loaded;
}
} // namespace

// Gives the folder GI/scene name beside the scene file: Assets/Levels/Town.unity becomes
// Assets/Levels/GI/Town under the data folder. The result is empty when the scene manager or the
// scene is not found.
core::string GetSceneGIFolder(int32_t sceneHandle)
{
    NativeSceneManager* scenes = GetNativeSceneManager();
    SceneRecord* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return core::string();
    core::string path = scene->GetPath();
    // Build index -1 marks a scene that is not in the build list; it keeps its own path. For the
    // others the path in the build settings wins, if those settings are there.
    if (scene->GetBuildIndex() != -1)
    {
        if (const BuildSettings* build = GetBuildSettingsForReading())
            path = build->GetScenePathAt(scene->GetBuildIndex());
    }
    // A build names its scenes by their paths in the project: the GI data the build carries lies
    // under the data folder, wherever the player is started from.
    if (!path.empty() && path[0] != '/')
        path = AppendPathName(GetDataFolder(), path);
    const core::string giFolder = AppendPathName(DeleteLastPathNameComponent(path), "GI");
    return AppendPathName(giFolder, DeletePathNameExtension(GetLastPathNameComponent(path)));
}

// The unsliced load: everything is read in this one call, probe sets included, without a time
// budget.
void EnlightenRuntimeManager::LoadSceneGIData(int32_t sceneHandle, int32_t loadMode)
{
    LoadSceneGIDataFromFolder(sceneHandle, IsAdditiveGILoadMode(loadMode), GetSceneGIFolder(sceneHandle), false);
}

// Returns false while data is still to be loaded and must then be called again for the same scene.
// Progress is kept in m_RadiosityData and m_FailedLoads, not in locals, so each call rebuilds the
// required sets and skips what is already there. Kit and probe outputs are touched only by the
// call that gets past both loops.
bool EnlightenRuntimeManager::IntegrateSceneGIData(int32_t budgetMs, int32_t sceneHandle, LightmapSettings& settings,
    int32_t loadMode)
{
    const Clock::time_point start = Clock::now();
    const core::string folder = GetSceneGIFolder(sceneHandle);
    const EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    dynamic_array<Hash128> hashes(kMemTempAlloc);
    SortedHashSet systems(kMemTempAlloc);
    mapping.GetRadiositySystemHashes(hashes);
    FillHashSet(systems, hashes);
    hashes.clear();
    SortedHashSet probeSets(kMemTempAlloc);
    mapping.GetProbesetHashes(hashes);
    FillHashSet(probeSets, hashes);

    // Each call loads at least one missing item before it looks at the clock, so a sliced load
    // always moves on, whatever the budget.
    // A hash that failed is not tried again by the same integration: with a small budget every
    // call would spend itself on that one hash again and the load would never end.
    const double budget = double(budgetMs);
    for (const Hash128& hash : systems.Sorted())
    {
        if (m_RadiosityData.FindSystem(hash) != nullptr || m_FailedLoads.Contains(GuidFromHash(hash)))
            continue;
        if (!LoadSystemData(m_RadiosityData, folder, hash))
            m_FailedLoads.Add(hash);
        // A return here does not mean that items are left: if the last one used up the time, the
        // next call finds nothing to load and goes straight on. With a budget of 0 each call
        // handles one missing item.
        if (ElapsedMs(start) >= budget)
            return false;
    }
    for (const Hash128& hash : probeSets.Sorted())
    {
        if (m_RadiosityData.FindProbeSet(hash) != nullptr || m_FailedLoads.Contains(GuidFromHash(hash)))
            continue;
        if (!m_RadiosityData.LoadProbeSet(folder, hash))
            m_FailedLoads.Add(hash);
        // Stricter than the check for systems, as it wants a full millisecond left. With a budget
        // of 5 and 4.2 ms elapsed, the system loop would go on, but here 0.8 is below 1 and the
        // call ends.
        if (budget - ElapsedMs(start) < 1.0)
            return false;
    }
    // Cleared once both loops are through, so a later integration tries the failed hashes again.
    // In this one they stay in the required sets, and AddSystem or AddProbeSet skips them because
    // their data is absent.
    m_FailedLoads.Clear();

    LightProbes* probes = settings.GetLightProbes();
    const int32_t probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // Resizing takes every probe set out of the kit and reallocates the records, so it is done
    // only if the probe count or the set of probe sets differs from what is in place.
    if (size_t(probeCount) != m_ProbeOutputs.size() ||
        probeSets.GetContentHash() != m_RadiosityData.GetCommittedProbeSets().GetContentHash())
        ResizeProbeOutputs(probeCount);
    // Has to come before SyncProbeSets: AddProbeSet finds its place in these ranges and checks it
    // against the outputs sized just above.
    ReadProbeSetRanges(probes);
    // A scene without GI while nothing is in the kit: no update manager (and no GI threads) for it.
    if (m_UpdateManager == nullptr && systems.Empty() && probeSets.Empty())
    {
        m_SceneDataPending.store(false, std::memory_order_release);
        return true;
    }
    if (GetUpdateManager() == nullptr)
        return true;

    const bool additive = IsAdditiveGILoadMode(loadMode);
    m_RadiosityData.CommitLoaded();
    if (additive)
    {
        // The diff also lists systems of other scenes as removed, but the additive flag makes
        // ApplySystemChanges ignore that list. With A and B loaded and C required, the kit ends up
        // with A, B and C.
        dynamic_array<Hash128> added(kMemTempAlloc);
        dynamic_array<GILoadedEntry> removed(kMemTempAlloc);
        DiffLoaded(m_LoadedSystems, systems, added, removed);
        ApplySystemChanges(added, removed, &mapping, true);
    }
    else
    {
        // The kit lets go of its systems before the store is cut down to the required set, because
        // the kit reads the store's data until a removal has run.
        SyncSystems(systems, true, &mapping, false);
        m_RadiosityData.SyncSystems(systems);
    }
    // Probe sets that are no longer required leave the kit in both modes; an additive load only
    // keeps their data in the store.
    SyncProbeSets(probeSets, !additive);
    if (!additive)
        m_RadiosityData.SyncProbeSets(probeSets);
    AttachProbeOutputs(probes);

    m_UpdateManager->EnqueueFullUpdate();
    m_UpdateManager->Update();
    // The release order makes the writes above visible to a thread that reads the flag as false
    // with acquire order.
    m_SceneDataPending.store(false, std::memory_order_release);
    ApplyDeferredRequests();
    return true;
}

// The same work as IntegrateSceneGIData without slicing, from a folder the caller chooses. The
// flush comes first so that queued kit work has run before data and probe outputs change under it.
void EnlightenRuntimeManager::LoadSceneGIDataFromFolder(int32_t sceneHandle, bool additive, const core::string& folder,
    bool skipProbeSets)
{
    FlushUpdateManager();
    LightmapSettings* settings = GetLightmapSettings();
    const EnlightenSceneMapping* mapping = settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr;
    SortedHashSet systems(kMemTempAlloc);
    SortedHashSet probeSets(kMemTempAlloc);
    if (mapping != nullptr)
    {
        // -1 stands for no range. An additive load of a scene the mapping does not list therefore
        // requires no systems at all.
        const int32_t range = additive ? mapping->FindSceneRange(sceneHandle) : -1;
        if (additive)
        {
            // Only the scene's own systems: the others belong to scenes loaded before.
            if (range >= 0)
            {
                const SceneIndexRange& scene = mapping->m_SceneRanges[size_t(range)];
                const size_t first = size_t(std::max(0, scene.first));
                // The range is clamped to the list, since it may reach past it. With 10 systems,
                // first 8 and count 5, the end is the smaller of 10 and 13, so only 8 and 9 are
                // taken; with first 12 the loop does not run.
                const size_t end = std::min(mapping->m_Systems.size(), first + size_t(std::max(0, scene.count)));
                for (size_t i = first; i < end; ++i)
                    systems.Add(mapping->m_Systems[i].radiositySystemHash);
            }
        }
        else
        {
            for (const EnlightenSystemInformation& system : mapping->m_Systems)
                systems.Add(system.radiositySystemHash);
        }
        if (!skipProbeSets)
            FillHashSet(probeSets, mapping->m_Probesets);
    }

    // Each missing hash gets one attempt per call, and failures are not remembered in
    // m_FailedLoads. A hash that failed is met again in the add step, which leaves it out.
    for (const Hash128& hash : systems.Sorted())
        if (m_RadiosityData.FindSystem(hash) == nullptr)
            LoadSystemData(m_RadiosityData, folder, hash);
    for (const Hash128& hash : probeSets.Sorted())
        if (m_RadiosityData.FindProbeSet(hash) == nullptr)
            m_RadiosityData.LoadProbeSet(folder, hash);

    LightProbes* probes = settings != nullptr ? settings->GetLightProbes() : nullptr;
    const int32_t probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    if (size_t(probeCount) != m_ProbeOutputs.size() ||
        probeSets.GetContentHash() != m_RadiosityData.GetCommittedProbeSets().GetContentHash())
        ResizeProbeOutputs(probeCount);
    ReadProbeSetRanges(probes);
    // With no kit and nothing to put into it, only the output textures are published and no update
    // manager is asked for.
    if (m_UpdateManager == nullptr && systems.Empty() && probeSets.Empty())
    {
        if (settings != nullptr && mapping != nullptr)
            PublishOutputTextures(*this, *mapping, *settings);
        return;
    }
    if (GetUpdateManager() == nullptr)
        return;

    if (additive)
    {
        dynamic_array<Hash128> added(kMemTempAlloc);
        dynamic_array<GILoadedEntry> removed(kMemTempAlloc);
        DiffLoaded(m_LoadedSystems, systems, added, removed);
        ApplySystemChanges(added, removed, mapping, true);
        SyncProbeSets(probeSets, false);
        m_RadiosityData.CommitLoaded();
    }
    else
    {
        // Here SyncSystems and SyncProbeSets unload the data of dropped entries themselves, each
        // after a flush; the store is then reduced to the same required sets.
        SyncSystems(systems, true, mapping, false);
        SyncProbeSets(probeSets, true);
        m_RadiosityData.CommitLoaded();
        m_RadiosityData.SyncSystems(systems);
        m_RadiosityData.SyncProbeSets(probeSets);
    }
    // Brings the kit in line with all committed data, not just this scene's. An additive load may
    // have taken other scenes' probe sets out of the kit above while keeping their data; those
    // still committed are added again here, provided m_ProbeSetRanges has a range for them.
    SyncSystems(m_RadiosityData.GetCommittedSystems(), true, mapping, additive);
    SyncProbeSets(m_RadiosityData.GetCommittedProbeSets(), true);
    AttachProbeOutputs(probes);
    if (settings != nullptr)
        PublishOutputTextures(*this, *mapping, *settings);
}

// Makes the kit hold exactly `required`, or at least `required` when additive. Data of removed
// systems is unloaded only with dropRemoved and without additive, because an additive call leaves
// those systems in the kit, where they still need it.
void EnlightenRuntimeManager::SyncSystems(SortedHashSet& required, bool dropRemoved, const EnlightenSceneMapping* mapping,
    bool additive)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<GILoadedEntry> removed(kMemTempAlloc);
    DiffLoaded(m_LoadedSystems, required, added, removed);
    if (added.empty() && removed.empty())
        return;
    ApplySystemChanges(added, removed, mapping, additive);
    if (!dropRemoved || additive)
        return;
    for (const GILoadedEntry& entry : removed)
    {
        // The kit may still read the system's data until its removal has run.
        FlushUpdateManager();
        // The store is keyed by the data hash, so m_Guid is converted back, not m_KitGuid.
        // `removed` holds copies, which stay valid although RemoveSystem has already erased the
        // originals.
        m_RadiosityData.UnloadSystem(HashFromGuid(entry.m_Guid));
    }
}

void EnlightenRuntimeManager::ApplySystemChanges(const dynamic_array<Hash128>& added,
    const dynamic_array<GILoadedEntry>& removed, const EnlightenSceneMapping* mapping, bool additive)
{
    if (m_UpdateManager == nullptr)
        return;
    size_t changes = 0;
    // Removals go before additions. If new data replaces old data under the same kit GUID,
    // AddSystem would find the GUID still in m_Systems and refuse the new one.
    if (!additive)
    {
        for (const GILoadedEntry& entry : removed)
        {
            RemoveSystem(entry);
            ++changes;
        }
    }
    for (const Hash128& hash : added)
        changes += AddSystem(hash, mapping) ? 1 : 0;
    // Sent only if a system really went in or out: additions that failed and removals skipped in
    // additive mode are not counted.
    if (changes > 0)
        m_UpdateManager->EnqueueSetUpdateCount(-1);
}

// A system has two identities: `hash` names its data in the store, while the GUID in its core
// names it in the kit and in the atlas mapping. Returns false, with a report, at the first step
// that fails, and the kit and the bookkeeping then keep nothing of it.
bool EnlightenRuntimeManager::AddSystem(const Hash128& hash, const EnlightenSceneMapping* mapping)
{
    RadiosityData* data = m_RadiosityData.FindSystem(hash);
    if (data == nullptr || data->system == nullptr)
    {
        ReportSystemError("Error adding Enlighten system data: %s. RadiosityData is missing.", hash);
        return false;
    }
    const Enlighten::RadSystemCore& core = *data->system;
    const Geo::GeoGuid guid = core.m_SystemId;
    // Two data hashes whose cores name one system: the kit would refuse the second, and removing
    // it by GUID would take the first out from under its bookkeeping.
    if (m_Systems.find(guid) != m_Systems.end())
    {
        ReportSystemError("Error adding Enlighten system %s: Failed to add system to manager.", hash);
        return false;
    }
    HLRTManager& kit = *m_UpdateManager;
    Enlighten::CpuSystem* allocated = kit.AllocateSystem(&core, data->inputWorkspace, data->visibilityData);
    if (allocated == nullptr)
    {
        ReportSystemError("Error adding Enlighten system %s: Failed to allocate system.", hash);
        return false;
    }
    // The cast holds only as long as HLRTManager::AllocateSystem creates AtlasedSystem objects; a
    // change there has to be matched here.
    AtlasedSystem* system = static_cast<AtlasedSystem*>(allocated);
    if (!kit.EnqueueAddSystem(system))
    {
        // A refused system stays the caller's.
        system->Release();
        ReportSystemError("Error adding Enlighten system %s: Failed to add system to manager.", hash);
        return false;
    }

    // An entry that is not filled in below means the kit gets no memory for that output. A system
    // without a mapping, or with an atlas too large for the device, is still added, just with no
    // output to write to.
    Enlighten::SolutionOutputTexture outputs[Enlighten::kSolutionOutputCount];
    const bool fitsAtlas = mapping != nullptr && SystemFitsItsAtlas(*mapping, guid, core);
    // An atlas larger than the device's textures is never made: the size comes from a file.
    const bool atlasAllowed = mapping != nullptr && AtlasFitsTheDevice(*mapping, guid);
    for (int32_t output = 0; output < 2 && atlasAllowed; ++output)
    {
        // Both outputs are acquired even when unused: the system gives back two references.
        const GIAtlasOutput place = m_AtlasTextures.AcquireAtlasOutput(guid, system, output, *mapping, data);
        // A texture that could not be made leaves the output out: the kit writes nowhere for it;
        // nor may it write past the atlas when the mapping places the system partly outside.
        if (place.pixels == nullptr || !fitsAtlas)
            continue;
        outputs[output].m_Pixels = place.pixels;
        outputs[output].m_RowBytes = uint32_t(place.rowBytes);
        outputs[output].m_Width = core.m_OutputWidth;
        outputs[output].m_Height = core.m_OutputHeight;
    }
    // The encoding has to match the pixel format of the atlas textures, or the values the kit
    // writes would be read wrongly.
    const int32_t format = GetGIOutputTextureFormat() == kGIOutputFormatRGB9e5 ? Enlighten::kIrradianceOutputRGB9E5
                                                                              : Enlighten::kIrradianceOutputRGBM;
    Enlighten::SystemSolutionSpace* space = kit.AllocateSystemSolutionSpace(&core, outputs, format);
    if (space == nullptr)
    {
        // The kit releases the system, and with it the system's references on its atlas.
        kit.EnqueueRemoveSystem(guid);
        ReportSystemError("Error adding Enlighten system %s: Failed to allocate system solution space.", hash);
        return false;
    }
    // Both calls name the system by GUID and are queued after EnqueueAddSystem, so the kit knows
    // the system when they run.
    kit.EnqueueSystemCall(guid, &Enlighten::CpuSystem::SetSolutionSpace, space);
    kit.EnqueueSystemCall(guid, &Enlighten::CpuSystem::SetEnvironmentId, m_EnvironmentGuid);
    // Recorded only after the last step that can fail. A system that was not added stays out of
    // m_LoadedSystems, so the next diff lists its hash as added and tries it again.
    m_LoadedSystems.Add({GuidFromHash(hash), guid});
    m_Systems[guid] = system;
    m_RadiosityHashByGuid[guid] = hash;
    m_MaterialUpdates.QueueMaterialUpdate(guid);
    return true;
}

// Undoes all that AddSystem recorded. m_LoadedSystems is keyed by the data GUID and the other
// containers by the kit GUID, so the two must not be swapped. Pending material and albedo updates
// go too, as their system no longer exists.
void EnlightenRuntimeManager::RemoveSystem(const GILoadedEntry& entry)
{
    // The kit releases the system with its solution space attached.
    m_UpdateManager->EnqueueRemoveSystem(entry.m_KitGuid);
    m_RadiosityHashByGuid.erase(entry.m_KitGuid);
    m_Systems.erase(entry.m_KitGuid);
    m_LoadedSystems.Erase(entry.m_Guid);
    m_MaterialUpdates.PendingMaterialUpdates().Erase(entry.m_KitGuid);
    m_MaterialUpdates.PendingAlbedoUpdates().Erase(entry.m_KitGuid);
}

// Unlike SyncSystems, this always takes the surplus sets out of the kit; dropRemoved decides only
// whether their data is unloaded as well. Without an update manager nothing happens, not even the
// unloading.
void EnlightenRuntimeManager::SyncProbeSets(SortedHashSet& required, bool dropRemoved)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<GILoadedEntry> removed(kMemTempAlloc);
    DiffLoaded(m_LoadedProbeSets, required, added, removed);
    if ((added.empty() && removed.empty()) || m_UpdateManager == nullptr)
        return;
    // Done before the additions because AddProbeSet refuses a GUID that is still in m_ProbeSets.
    for (const GILoadedEntry& entry : removed)
    {
        m_UpdateManager->EnqueueRemoveProbeSet(entry.m_KitGuid);
        m_RadiosityHashByGuid.erase(entry.m_KitGuid);
        m_ProbeSets.erase(entry.m_KitGuid);
        m_LoadedProbeSets.Erase(entry.m_Guid);
    }
    size_t changes = removed.size();
    for (const Hash128& hash : added)
        changes += AddProbeSet(hash) ? 1 : 0;
    if (changes > 0)
        m_UpdateManager->EnqueueSetUpdateCount(-1);
    if (!dropRemoved)
        return;
    for (const GILoadedEntry& entry : removed)
    {
        // Flushed so that the queued removal has run before the data the kit was reading goes
        // away.
        FlushUpdateManager();
        m_RadiosityData.UnloadProbeSet(HashFromGuid(entry.m_Guid));
    }
}

// Gives the kit a pointer straight into m_ProbeOutputs, so those records must not move while the
// probe set is in the kit; ResizeProbeOutputs sees to that.
bool EnlightenRuntimeManager::AddProbeSet(const Hash128& hash)
{
    const ProbeSetData* data = m_RadiosityData.FindProbeSet(hash);
    if (data == nullptr || data->core == nullptr)
    {
        ReportSystemError("Error adding Enlighten probeset %s: Data not available.", hash);
        return false;
    }
    // The binary search relies on ReadProbeSetRanges having sorted the ranges by hash.
    const auto range = std::lower_bound(m_ProbeSetRanges.begin(), m_ProbeSetRanges.end(), hash,
        [](const ProbeSetRange& entry, const Hash128& key) { return entry.hash < key; });
    // Not reported: the asset has no usable range for this set, either because it does not name it
    // or because ReadProbeSetRanges left the range out.
    if (range == m_ProbeSetRanges.end() || !(range->hash == hash))
        return false;
    const Enlighten::RadProbeSetCore& core = *data->core;
    const Geo::GeoGuid guid = core.m_ProbeSetId;
    // The probe set writes core.m_ProbeCount records from the range's first probe on: they must
    // lie inside both the range and the outputs, whatever the files and the asset say.
    const uint64_t first = uint64_t(range->firstProbe);
    // For a range of 50 probes from 100 on, a core with 50 probes ends at 150 and needs at least
    // 150 outputs; a core with 51 fails on the range already. A GUID that is already in use counts
    // as not fitting and ends in the same report.
    const bool fits = core.m_ProbeCount <= uint64_t(range->probeCount) &&
        first + core.m_ProbeCount <= m_ProbeOutputs.size() && m_ProbeSets.find(guid) == m_ProbeSets.end();
    Enlighten::CpuProbeSet* probeSet = fits
        ? m_UpdateManager->AllocateProbeSet(&core, m_ProbeOutputs.data() + first,
              uint64_t(core.m_ProbeCount) * sizeof(SphericalHarmonicsL2))
        : nullptr;
    if (probeSet == nullptr)
    {
        ReportSystemError("Error adding Enlighten probe set: Failed to allocate probe set %s.", hash);
        return false;
    }
    if (!m_UpdateManager->EnqueueAddProbeSet(probeSet))
    {
        probeSet->Release();
        ReportSystemError("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", hash);
        return false;
    }
    m_UpdateManager->EnqueueProbeSetCall(guid, &Enlighten::CpuProbeSet::SetEnvironmentId, m_EnvironmentGuid);
    m_ProbeSets[guid].m_ProbeSet = probeSet;
    // This map serves systems and probe sets alike, keyed by kit GUID.
    m_RadiosityHashByGuid[guid] = hash;
    m_LoadedProbeSets.Add({GuidFromHash(hash), guid});
    return true;
}

// Syncs against an empty set, which puts every loaded entry on the removed list. The mapping can
// be null because nothing is added.
void EnlightenRuntimeManager::RemoveAll(bool dropData)
{
    SortedHashSet none(kMemTempAlloc);
    SyncSystems(none, dropData, nullptr, false);
    m_ProbeSetRanges.clear();
    SyncProbeSets(none, dropData);
}

void EnlightenRuntimeManager::ReadProbeSetRanges(const LightProbes* probes)
{
    m_ProbeSetRanges.clear();
    if (probes == nullptr)
        return;
    const int64_t probeCount = probes->GetProbeCount();
    for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
    {
        // A range outside the asset's probes is not a place any probe set may write to.
        if (set.m_Offset < 0 || set.m_Size < 0 || int64_t(set.m_Offset) + set.m_Size > probeCount)
            continue;
        m_ProbeSetRanges.push_back({set.m_Hash, set.m_Offset, set.m_Size});
    }
    std::sort(m_ProbeSetRanges.begin(), m_ProbeSetRanges.end(),
        [](const ProbeSetRange& a, const ProbeSetRange& b) { return a.hash < b.hash; });
}

// Leaves the kit without probe sets and the asset detached, so the caller has to follow with
// SyncProbeSets and AttachProbeOutputs. The probe set data stays in the store, ready for adding
// the sets again.
void EnlightenRuntimeManager::ResizeProbeOutputs(int32_t probeCount)
{
    // The asset and the kit's probe sets point into the records: both let go before they move.
    DetachProbeOutputs();
    if (m_UpdateManager != nullptr && !m_ProbeSets.empty())
    {
        SortedHashSet none(kMemTempAlloc);
        SyncProbeSets(none, false);
    }
    // The removals above are only queued; the old records may be freed once they have run.
    FlushUpdateManager();
    m_ProbeOutputs.clear();
    m_ProbeOutputs.shrink_to_fit();
    m_ProbeOutputs.resize_initialized(size_t(std::max(0, probeCount)), SphericalHarmonicsL2());
}

void EnlightenRuntimeManager::AttachProbeOutputs(LightProbes* probes)
{
    if (probes == nullptr)
        return;
    // Only one asset may hold the records at a time, so a previous one lets go before the new one
    // takes them.
    if (probes->GetInstanceID() != m_AttachedProbesInstanceID)
        DetachProbeOutputs();
    // Filled in on every call, since a resize changes both the count and the address.
    m_ProbeDynamicData.m_Count = m_ProbeOutputs.size();
    m_ProbeDynamicData.m_Coefficients = m_ProbeOutputs.data();
    // The asset takes the records only when they are one per probe, and then tells its listeners.
    probes->SetDynamicProbeData(&m_ProbeDynamicData);
    // Noted only if the asset accepted the data. With 0, DetachProbeOutputs has nothing to undo.
    m_AttachedProbesInstanceID = probes->GetDynamicProbeData() == &m_ProbeDynamicData ? probes->GetInstanceID() : 0;
}

// The asset is looked up by instance ID because it may have been destroyed since it was attached,
// when a stored pointer would dangle. Its data is cleared only if it is still ours, so records set
// by someone else survive.
void EnlightenRuntimeManager::DetachProbeOutputs()
{
    if (m_AttachedProbesInstanceID == 0)
        return;
    Object* object = FindGIObjectByInstanceID(m_AttachedProbesInstanceID);
    m_AttachedProbesInstanceID = 0;
    if (object == nullptr || !object->IsDerivedFrom(*LightProbes::GetClassTypeRecord()))
        return;
    LightProbes* probes = static_cast<LightProbes*>(object);
    if (probes->GetDynamicProbeData() == &m_ProbeDynamicData)
        probes->SetDynamicProbeData(nullptr);
}

// Does work only when the environment hash has changed, where the empty hash means no realtime
// environment. In that case m_UpdateManager must exist, as it is used without a check.
void EnlightenRuntimeManager::UpdateEnvironmentStep()
{
    const LightmapSettings* settings = GetLightmapSettings();
    const bool realtime = settings != nullptr && settings->GetGISettings().UsesRealtimeEnvironmentLighting();
    const Hash128 hash = realtime ? GetGIEnvironmentHash() : Hash128();
    if (hash == m_EnvironmentHash)
        return;
    HLRTManager& kit = *m_UpdateManager;
    if (hash == Hash128())
        kit.EnqueueClearEnvironment(m_EnvironmentGuid);
    else if (EnsureEnvironmentBuffer() && RenderGIEnvironment(kGIEnvironmentResolution, m_EnvironmentBuffer))
        kit.EnqueueSetEnvironment(m_EnvironmentGuid, kGIEnvironmentResolution, m_EnvironmentBuffer);
    else
        kit.EnqueueClearEnvironment(m_EnvironmentGuid);
    kit.EnqueueFullUpdate();
    ++m_EnvironmentHandOverCount;
    // Stored even if the buffer or the rendering failed and the environment was cleared instead,
    // so a failure is not repeated at every step but only once the lighting changes.
    m_EnvironmentHash = hash;
}

// Allocates on first use and keeps the buffer for later calls. Running out of memory gives false
// and leaves the pointer null, so the next call tries again.
bool EnlightenRuntimeManager::EnsureEnvironmentBuffer()
{
    constexpr int32_t kBytes = kGIEnvironmentFloatCount * int32_t(sizeof(float));
    if (m_EnvironmentBuffer == nullptr)
    {
        m_EnvironmentBuffer = static_cast<float*>(
            AllocateMemory(size_t(kBytes), 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        m_EnvironmentBufferBytes = m_EnvironmentBuffer != nullptr ? kBytes : 0;
    }
    return m_EnvironmentBuffer != nullptr;
}

// Replaces the rendered environment with the caller's samples. The count must be exactly
// kGIEnvironmentFloatCount; any other nonzero count is refused before the buffer is touched.
bool EnlightenRuntimeManager::SetEnvironmentData(const float* samples, int32_t count)
{
    if (samples == nullptr || count == 0)
    {
        // With realtime environment lighting, a current hash other than the empty one now counts
        // as a change, so the next UpdateEnvironmentStep renders the environment anew.
        m_EnvironmentHash = Hash128();
        return true;
    }
    if (count != kGIEnvironmentFloatCount)
        return false;
    if (!EnsureEnvironmentBuffer())
        return false;
    std::memcpy(m_EnvironmentBuffer, samples, sizeof(float) * size_t(kGIEnvironmentFloatCount));
    if (HLRTManager* kit = GetUpdateManager())
    {
        kit->EnqueueSetEnvironment(m_EnvironmentGuid, kGIEnvironmentResolution, m_EnvironmentBuffer);
        kit->EnqueueFullUpdate();
        ++m_EnvironmentHandOverCount;
    }
    // The scripted values hold until the scene's ambient lighting changes.
    const LightmapSettings* settings = GetLightmapSettings();
    const bool realtime = settings != nullptr && settings->GetGISettings().UsesRealtimeEnvironmentLighting();
    // Storing the hash UpdateEnvironmentStep would compute now makes that step see no change,
    // which keeps it from rendering over the samples.
    m_EnvironmentHash = realtime ? GetGIEnvironmentHash() : Hash128();
    return true;
}
