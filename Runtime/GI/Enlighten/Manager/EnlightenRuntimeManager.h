#pragma once
// The one object through which the engine runs real-time GI over the kit: it owns the kit's
// update manager, keeps the engine-side bookkeeping of everything handed to it (systems, probe
// sets, lights, the environment, the atlas output textures, the two material queues) and runs one
// GI step a frame from the player loop. Published through the core GI slot, so code below the GI
// reaches it as a GIRuntimeManager; the GI's own code uses this class.
//
//     GIModuleStart();                              // once, at runtime initialisation (GIModule.h)
//     EnlightenRuntimeManager* gi = GetEnlightenRuntimeManager();
//     gi->IntegrateSceneGIData(budgetMs, scene, settings, loadMode);   // until it returns true
//     gi->Update();                                 // once a frame (the player-loop GI slot)
//     GIModuleShutdown();                           // the quit callback
//
// The bookkeeping holds GUIDs, hashes and kit pointers only: the kit owns its systems, probe sets
// and solution spaces, the data store owns the loaded data, the atlas sets own their textures.
//
// Threads: main thread, except BeginSceneGIDataLoad (the preload thread; it only raises a flag).
// Before data the kit may still read is released, the update manager is flushed.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/GI/Enlighten/Atlas/AtlasTextureSets.h"
#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"
#include "Runtime/GI/Enlighten/Materials/GIMaterialUpdateQueues.h"
#include "Runtime/GI/Enlighten/RadiosityData/RadiosityDataStore.h"
#include "Runtime/GI/Kit/MultithreadCpuUpdateManager.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"

class AtlasedSystem;
class EnlightenSceneMapping;
class HLRTManager;
class Light;
class LightmapSettings;
struct LightFalloffTable;

/// GI output texture formats: RGB9e5 (when the device can sample it) or 8-bit RGBA holding RGBM.
constexpr int32_t kGIOutputFormatRGB9e5 = 22;
constexpr int32_t kGIOutputFormatRGBM = 4;
/// The process-wide output format, 22 until the graphics device says otherwise.
int32_t GetGIOutputTextureFormat();
/// Tests and the device-created callback; any value but 22 counts as RGBM.
void SetGIOutputTextureFormat(int32_t format);
/// 22 when the device samples RGB9e5, else 4: run once the graphics device exists.
void UpdateGIOutputTextureFormatForDevice();

/// Load modes whose scenes join the loaded ones instead of replacing them.
inline bool IsAdditiveGILoadMode(int32_t loadMode)
{
    return loadMode == 1 || loadMode == 5;
}

/// Each of the two queue steps of Update stops once more than this has passed (wall clock).
constexpr int64_t kGIQueueStepBudgetNs = 7999999;
/// The clock the two queue steps measure their budget with, in microseconds: the steady clock
/// unless a test puts its own in (null puts the steady clock back). Main thread.
using GIQueueStepClock = int64_t (*)();
void SetGIQueueStepClock(GIQueueStepClock clock);
/// Face size of the environment cube and floats of a scripted environment (6 faces, RGBA).
constexpr int32_t kGIEnvironmentResolution = 8;
constexpr int32_t kGIEnvironmentFloatCount = 24 * kGIEnvironmentResolution * kGIEnvironmentResolution;

/// A light the kit holds: its content hash (the kit's GUID for it) and the light's instance ID.
struct GILightEntry
{
    Geo::GeoGuid m_Guid;
    int32_t m_InstanceID = 0;
};

/// A system or probe set handed to the kit: its data hash (as the key) and the GUID the kit knows.
struct GILoadedEntry
{
    Geo::GeoGuid m_Guid;
    Geo::GeoGuid m_KitGuid;
};

/// A probe set in the kit and the output counter last seen (a change: its probes were written).
struct GIProbeSetEntry
{
    Enlighten::CpuProbeSet* m_ProbeSet = nullptr;
    uint32_t m_LastSeenCount = 0;
};

/// One probe's realtime coefficients as the light-probe asset takes them (27 floats).
static_assert(sizeof(SphericalHarmonicsL2) == 108, "a probe output record is 108 bytes");

class EnlightenRuntimeManager final : public GIRuntimeManager
{
public:
    /// Reads the usable processor count once.
    EnlightenRuntimeManager();
    /// The worker count is taken from `processorCount` processors.
    explicit EnlightenRuntimeManager(int32_t processorCount);
    /// Takes everything out of the kit, then releases the update manager (and so its systems)
    /// before the atlas sets the systems still refer to.
    ~EnlightenRuntimeManager() override;
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    // The manager's own table, in this order (callers outside the GI use the seam).

    /// Fast emission change of the renderer's material in its system; false when the renderer is
    /// in no system or the emission cannot be set.
    virtual bool SetRendererEmissive(Object* renderer, const ColorRGBAf& color);
    /// Queues the renderer's system for a new Meta-pass render; false when it is in none.
    virtual bool QueueMaterialsForRenderer(int32_t rendererInstanceID);
    /// The scene's GI folder loaded without time limit (additive for load modes 1 and 5).
    virtual void LoadSceneGIData(int32_t sceneHandle, int32_t loadMode);
    /// Loads and integrates the mapping's systems (only the scene's when additive) and probe sets
    /// (none when skipped) from `folder`, attaches the probe outputs and publishes the textures.
    virtual void LoadSceneGIDataFromFolder(int32_t sceneHandle, bool additive, const core::string& folder,
        bool skipProbeSets);
    /// The time-sliced integration of a scene's GI data; true once finished.
    virtual bool IntegrateSceneGIData(int32_t budgetMs, int32_t sceneHandle, LightmapSettings& settings,
        int32_t loadMode);
    /// Every system queued for a new Meta-pass render.
    virtual void RequestAllMaterialUpdates();
    /// The next Update hands the environment over again.
    virtual void InvalidateEnvironment();
    /// A scene load started (preload thread): solving waits until its data is integrated.
    virtual void BeginSceneGIDataLoad();

    /// Preload thread, when a load has read its scene: RequestAllMaterialUpdates and
    /// InvalidateEnvironment, which touch what the main thread works on, run on the main thread at
    /// its next GI step or integration.
    void DeferAllMaterialUpdates() { m_DeferredMaterialUpdates.store(true, std::memory_order_release); }
    void DeferEnvironmentInvalidation() { m_DeferredEnvironmentInvalidation.store(true, std::memory_order_release); }

    // The core seam.

    bool IsModulePresent() const override { return true; }
    void UpdateGIMaterialsForRenderer(int32_t rendererInstanceID) override;
    void UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width, float height) override;
    bool IsConverged() const override;
    LightFalloffTable* GetDefaultLightFalloffTable() const override;
    bool IsRealtimeGIOutputHalfFloat() const override;
    void OnSceneLoaded(int32_t sceneHandle, int32_t loadMode) override;
    void SyncWithSceneMapping(int32_t sceneHandle, bool perScene, const char* path, bool skipProbeSets) override;
    bool GetSynchronousMode() const override { return m_SynchronousMode; }
    void SetSynchronousMode(bool synchronous) override { m_SynchronousMode = synchronous; }
    void UpdateEnvironment() override { InvalidateEnvironment(); }
    void SetEmissive(Object* renderer, const ColorRGBAf& color) override;
    int32_t GetEnvironmentFaceResolution() const override { return kGIEnvironmentResolution; }
    bool SetEnvironmentData(const float* samples, int32_t count) override;
    void ResetRuntimeInputTextures() override;
    void RefreshSystemInputs() override { RequestAllMaterialUpdates(); }
    bool HasDebugVisualisation() const override;
    int32_t GetDebugTextureType() const override;
    void SetDebugTextureType(int32_t type) override;
    void CycleSkipSystems(int32_t skip) override;
    void CycleSkipInstances(int32_t skip) override;
    void ResetDebugCycle() override;
    bool GetDebugCycleMode() const override;
    void SetDebugCycleMode(bool on) override;
    bool GetDebugCyclePaused() const override;
    void SetDebugCyclePaused(bool paused) override;
    void DrawDebugVisualisation() override;

    // The frame.

    /// The per-frame GI step; nothing while real-time lightmaps are off.
    void Update();
    /// Update in synchronous mode until IsConverged (at most `maxSteps` updates; false when they
    /// ran out first).
    bool UpdateUntilConverged(int32_t maxSteps = 10000);
    /// Terrain rectangle: the chunk systems it covers queued; 0 when the manager is absent.
    bool QueueMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width, float height);

    // The update manager.

    /// The update manager, created first when there is none (null when it cannot be).
    HLRTManager* GetUpdateManager();
    /// The update manager as it is, never creating it.
    HLRTManager* PeekUpdateManager() const { return m_UpdateManager; }
    /// Takes everything out of the kit (data kept), rebuilds the update manager for the current
    /// worker count, output format and lightmaps mode, and hands everything back.
    void RecreateUpdateManager();
    /// Flushes the update manager when there is one.
    void FlushUpdateManager();
    /// Workers for the graphics settings' "realtimeGICPUUsage" of the active tier.
    int32_t ComputeWorkerThreadCount() const;
    int32_t GetWorkerThreadCount() const { return m_WorkerThreadCount; }

    // What the other GI parts read and fill.

    RadiosityDataStore& GetRadiosityData() { return m_RadiosityData; }
    GIMaterialUpdateQueues& GetMaterialUpdates() { return m_MaterialUpdates; }
    AtlasTextureSets& GetAtlasTextures() { return m_AtlasTextures; }
    /// GUID of a system or probe set -> its data hash; zero when absent.
    Hash128 GetRadiosityHash(const Geo::GeoGuid& guid) const;
    /// The kit system of a loaded system's data hash, or null.
    AtlasedSystem* GetKitSystem(const Hash128& radiosityHash);
    /// The kit system of a system GUID, or null.
    AtlasedSystem* FindSystem(const Geo::GeoGuid& guid) const;
    const GuidMap<AtlasedSystem*>& GetSystems() const { return m_Systems; }
    const GuidMap<GIProbeSetEntry>& GetProbeSets() const { return m_ProbeSets; }
    SortedGuidSet<GILoadedEntry>& GetLoadedSystems() { return m_LoadedSystems; }
    SortedGuidSet<GILoadedEntry>& GetLoadedProbeSets() { return m_LoadedProbeSets; }
    SortedGuidSet<GILightEntry>& GetLights() { return m_Lights; }
    /// The lights the last frame's light step took out of the kit and handed to it.
    const dynamic_array<GILightEntry>& GetLastRemovedLights() const { return m_RemovedLights; }
    const dynamic_array<GILightEntry>& GetLastAddedLights() const { return m_AddedLights; }
    const dynamic_array<SphericalHarmonicsL2>& GetProbeOutputs() const { return m_ProbeOutputs; }
    /// Counts the debug view keys its textures on.
    int32_t GetAlbedoUpdateCount() const { return m_AlbedoUpdateCount; }
    int32_t GetOutputTextureCount() const { return m_OutputTextureCount; }
    int64_t GetSolveStepCount() const { return m_SolveStepCount; }
    /// Environments (scene ambient, scripted or cleared) handed to the kit so far.
    int32_t GetEnvironmentHandOverCount() const { return m_EnvironmentHandOverCount; }
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    const Geo::GeoGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }
    bool IsSceneDataPending() const { return m_SceneDataPending.load(std::memory_order_acquire); }
    int32_t GetBuiltLightmapsMode() const { return m_LightmapsMode; }
    int32_t GetBuiltOutputTextureFormat() const { return m_OutputTextureFormat; }

private:
    // Scene data (SceneData/EnlightenSceneData.cpp).
    /// The kit's systems brought to `required` by set difference (additive: additions only); with
    /// dropRemoved the data of the removed ones released once the kit let go of them.
    void SyncSystems(SortedHashSet& required, bool dropRemoved, const EnlightenSceneMapping* mapping, bool additive);
    void SyncProbeSets(SortedHashSet& required, bool dropRemoved);
    void ApplySystemChanges(const dynamic_array<Hash128>& added, const dynamic_array<GILoadedEntry>& removed,
        const EnlightenSceneMapping* mapping, bool additive);
    bool AddSystem(const Hash128& hash, const EnlightenSceneMapping* mapping);
    void RemoveSystem(const GILoadedEntry& entry);
    bool AddProbeSet(const Hash128& hash);
    void RemoveAll(bool dropData);
    void ReadProbeSetRanges(const LightProbes* probes);
    void ResizeProbeOutputs(int32_t probeCount);
    void AttachProbeOutputs(LightProbes* probes);
    void DetachProbeOutputs();
    void UpdateEnvironmentStep();
    bool EnsureEnvironmentBuffer();

    // The frame (Manager/EnlightenRuntimeManager.cpp).
    void ApplyDeferredRequests();
    bool MaterialStep();
    void LightStep();
    void PushGISettings(bool force);
    void AlbedoStep();
    void SolveStep();
    int64_t RemainingSynchronousSolves() const;
    void OutputStep();

    struct ProbeSetRange
    {
        Hash128 hash;
        int32_t firstProbe = 0;
        int32_t probeCount = 0;
    };

    bool m_SynchronousMode = false;
    GIMaterialUpdateQueues m_MaterialUpdates;
    int32_t m_AlbedoUpdateCount = 0;
    int32_t m_OutputTextureCount = 0;
    RadiosityDataStore m_RadiosityData;
    int32_t m_WorkerThreadCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    Enlighten::IThreadGroup* m_ThreadGroup = nullptr;
    Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    GuidMap<Hash128> m_RadiosityHashByGuid;
    GuidMap<AtlasedSystem*> m_Systems;
    AtlasTextureSets m_AtlasTextures;
    SortedGuidSet<GILightEntry> m_Lights{kMemGI};
    GuidMap<GIProbeSetEntry> m_ProbeSets;
    dynamic_array<SphericalHarmonicsL2> m_ProbeOutputs{kMemDynamicArray};
    dynamic_array<ProbeSetRange> m_ProbeSetRanges{kMemGI};
    /// What the light-probe asset reads the outputs through, and the asset (by instance ID; 0: none).
    LightProbeDynamicData m_ProbeDynamicData;
    int32_t m_AttachedProbesInstanceID = 0;
    /// Hashes whose data failed to load during the integration in progress.
    SortedHashSet m_FailedLoads{kMemGI};
    SortedGuidSet<GILoadedEntry> m_LoadedSystems{kMemDefault};
    SortedGuidSet<GILoadedEntry> m_LoadedProbeSets{kMemDefault};
    Hash128 m_EnvironmentHash;
    float* m_EnvironmentBuffer = nullptr;
    int32_t m_EnvironmentBufferBytes = 0;
    Geo::GeoGuid m_EnvironmentGuid{0, 8};
    std::atomic<bool> m_SceneDataPending{false};
    std::atomic<bool> m_DeferredMaterialUpdates{false};
    std::atomic<bool> m_DeferredEnvironmentInvalidation{false};
    bool m_LastConverged = false;
    int64_t m_SolveStepCount = 0;
    int32_t m_EnvironmentHandOverCount = 0;
    int32_t m_ProcessorCount = 1;
    mutable LightFalloffTable* m_DefaultFalloffTable = nullptr;
    int32_t m_OutputTextureFormat = kGIOutputFormatRGB9e5;
    int32_t m_LightmapsMode = 0;
    // Per-frame scratch kept between frames, so a frame with nothing new allocates nothing.
    dynamic_array<Light*> m_LightObjects{kMemGI};
    SortedGuidSet<GILightEntry> m_GatheredLights{kMemGI};
    dynamic_array<GILightEntry> m_AddedLights{kMemGI};
    dynamic_array<GILightEntry> m_RemovedLights{kMemGI};
};

/// The manager, or null before the module starts and after it stops (Module/GIModule.h).
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
bool IsEnlightenRuntimeManagerCreated();
/// "<scene folder>/GI/<scene file name without extension>" of a loaded scene; empty when unknown.
core::string GetSceneGIFolder(int32_t sceneHandle);
/// The terrain's rectangle queued through the manager; false when it is absent.
bool UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width, float height);
