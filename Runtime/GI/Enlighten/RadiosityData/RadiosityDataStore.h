#pragma once
// The GI data of the loaded scenes by hash: one RadiosityData per GI system and one probe-set
// entry per probe set, loaded from the scene's GI folder, unloaded when no scene requests them
// any more. The committed and the newly loaded hashes are kept in sorted sets with a cached
// content hash, so the runtime manager tells in one comparison whether the requested systems or
// probe sets changed. Main thread only (reading a set may sort it).
//
// Loading a system, in this order: LoadSystemInputWorkspace, LoadSystemVisibility, LoadSystemCore
// (which also reads the "rgb" texture and the "ecm" chart map, and removes the whole system when
// either fails), LoadSystemAlbedoWorkspace; then CommitLoaded once the frame's loads are done.
#include <cstdint>

#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityData.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"

struct ProbeSetPositions;
namespace Enlighten
{
struct RadProbeSetCore;
}

/// Hashes of GI systems or probe sets, ordered by first word then second, under the label Default.
using SortedHashSet = SortedGuidSet<Hash128>;

/// A probe set's kit core ("rpc") and its probes' positions ("pos").
struct ProbeSetData
{
    Enlighten::RadProbeSetCore* core = nullptr;
    ProbeSetPositions* positions = nullptr;
};

class RadiosityDataStore
{
public:
    RadiosityDataStore() = default;
    /// Releases everything still held.
    ~RadiosityDataStore();
    RadiosityDataStore(const RadiosityDataStore&) = delete;
    RadiosityDataStore& operator=(const RadiosityDataStore&) = delete;

    RadiosityData* FindSystem(const Hash128& hash);
    ProbeSetData* FindProbeSet(const Hash128& hash);

    /// Each reads its file into the system's entry (made when the read succeeds and none exists;
    /// an object held before is released first).
    bool LoadSystemInputWorkspace(const core::string& folder, const Hash128& hash);
    bool LoadSystemVisibility(const core::string& folder, const Hash128& hash);
    /// "rsc", then "rgb" and "ecm": a failure of either of the last two unloads the whole system.
    /// On success the hash joins the newly loaded systems.
    bool LoadSystemCore(const core::string& folder, const Hash128& hash);
    bool LoadSystemAlbedoWorkspace(const core::string& folder, const Hash128& hash);
    /// "rpc" then "pos"; a failure of "pos" unloads the probe set. On success the hash joins the
    /// newly loaded probe sets.
    bool LoadProbeSet(const core::string& folder, const Hash128& hash);

    /// Releases the entry and takes the hash out of the committed and newly loaded sets; a hash
    /// not held changes nothing.
    void UnloadSystem(const Hash128& hash);
    void UnloadProbeSet(const Hash128& hash);
    /// Unloads every system the runtime manager does not report as in use.
    using SystemInUseQuery = bool (*)(const Hash128& hash, void* userData);
    void UnloadUnusedSystems(SystemInUseQuery isInUse, void* userData);
    /// Unloads what is committed but no longer requested; nothing when the two sets' content
    /// hashes are equal.
    void SyncSystems(SortedHashSet& requested);
    void SyncProbeSets(SortedHashSet& requested);
    /// Moves the newly loaded hashes into the committed sets.
    void CommitLoaded();
    /// The working buffers of every system freed (they come back on their next use).
    void FreeAllSystemBuffers();
    /// Releases every entry and empties every set and map.
    void Clear();

    SortedHashSet& GetCommittedSystems() { return m_CommittedSystems; }
    SortedHashSet& GetLoadedSystems() { return m_LoadedSystems; }
    SortedHashSet& GetCommittedProbeSets() { return m_CommittedProbeSets; }
    SortedHashSet& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    /// The set and map the runtime manager fills and reads itself; emptied with the rest.
    SortedHashSet& GetManagerHashes() { return m_ManagerHashes; }
    GuidMap<Geo::GeoGuid>& GetManagerGuids() { return m_ManagerGuids; }
    size_t GetSystemCount() const { return m_Systems.size(); }
    size_t GetProbeSetCount() const { return m_ProbeSets.size(); }

private:
    template <class Object, class Read, class Release>
    bool LoadSystemPart(Object* RadiosityData::*item, const core::string& folder, const Hash128& hash, Read read,
        Release release);

    SortedHashSet m_CommittedSystems{kMemDefault};
    SortedHashSet m_LoadedSystems{kMemDefault};
    GuidMap<RadiosityData> m_Systems;
    SortedHashSet m_CommittedProbeSets{kMemDefault};
    SortedHashSet m_LoadedProbeSets{kMemDefault};
    GuidMap<ProbeSetData> m_ProbeSets;
    SortedHashSet m_ManagerHashes{kMemDefault};
    GuidMap<Geo::GeoGuid> m_ManagerGuids;
};
