#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/System/ProcessorCount.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GI/Enlighten/Environment/GIEnvironmentCapture.h"
#include "Runtime/GI/Enlighten/HandOver/GIAlbedoHandOver.h"
#include "Runtime/GI/Enlighten/Lights/GILightInput.h"
#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/GI/Enlighten/Materials/GIApplyAlbedo.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasTextureSet.h"
#include "Runtime/GI/Enlighten/UpdateManager/AtlasedSystem.h"
#include "Runtime/GI/Enlighten/UpdateManager/HLRTManager.h"
#include "Runtime/GI/Enlighten/Workers/GIWorkerThreadGroup.h"
#include "Runtime/GI/Kit/CpuSystem.h"
#include "Runtime/GI/Kit/InputLighting.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Player/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Lighting/LightAttenuation.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// Lights the kit takes only from the light list's realtime half.
constexpr uint32_t kGIRealtimeLightMask = 0x10000u;
// Below this many removed lights the removal list lives on the stack.
constexpr size_t kStackRemovedLights = 125;

int32_t s_GIOutputTextureFormat = kGIOutputFormatRGB9e5;

// Microsecond resolution, as the budgets are meant.
int64_t SteadyClockMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

GIQueueStepClock s_QueueStepClock = &SteadyClockMicroseconds;

bool QueueStepBudgetSpent(int64_t startUs)
{
    return (s_QueueStepClock() - startUs) * 1000 > kGIQueueStepBudgetNs;
}

const GISettings* CurrentGISettings()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetGISettings() : nullptr;
}

bool RealtimeLightmapsEnabled()
{
    const GISettings* settings = CurrentGISettings();
    return settings != nullptr && settings->enableRealtimeLightmaps;
}

int32_t CurrentLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}

} // namespace

void SetGIQueueStepClock(GIQueueStepClock clock)
{
    s_QueueStepClock = clock != nullptr ? clock : &SteadyClockMicroseconds;
}

int32_t GetGIOutputTextureFormat()
{
    return s_GIOutputTextureFormat;
}

void SetGIOutputTextureFormat(int32_t format)
{
    s_GIOutputTextureFormat = format == kGIOutputFormatRGB9e5 ? kGIOutputFormatRGB9e5 : kGIOutputFormatRGBM;
}

void UpdateGIOutputTextureFormatForDevice()
{
    SetGIOutputTextureFormat(GetGpuCapabilities().supportsTextureFormat[kTexFormatRGB9E5] ? kGIOutputFormatRGB9e5
                                                                                          : kGIOutputFormatRGBM);
}

EnlightenRuntimeManager::EnlightenRuntimeManager() : EnlightenRuntimeManager(GetUsableProcessorCount())
{
}

EnlightenRuntimeManager::EnlightenRuntimeManager(int32_t processorCount) : m_ProcessorCount(std::max(1, processorCount))
{
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    DetachProbeOutputs();
    m_RadiosityData.UnloadUnusedSystems(
        [](const Hash128& hash, void* manager) {
            return static_cast<EnlightenRuntimeManager*>(manager)->GetKitSystem(hash) != nullptr;
        },
        this);
    RemoveAll(true);
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Update();
    m_MaterialUpdates.Clear();
    m_Lights.Clear();
    m_EnvironmentHash = Hash128();
    // The update manager goes first: releasing it releases its systems, whose destructors give
    // their references on the atlas records back. Only then are the records freed, so none is
    // freed while a system still points at it.
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        ReleaseHLRTManager(m_UpdateManager);
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
    {
        m_ThreadGroup->Release();
        m_ThreadGroup = nullptr;
    }
    m_AtlasTextures.ReleaseAll();
    if (m_EnvironmentBuffer != nullptr)
        FreeMemory(m_EnvironmentBuffer, kMemGI);
    m_EnvironmentBuffer = nullptr;
    if (m_DefaultFalloffTable != nullptr)
        m_DefaultFalloffTable->Release();
    m_DefaultFalloffTable = nullptr;
    m_RadiosityData.Clear();
}

// The seam.

void EnlightenRuntimeManager::UpdateGIMaterialsForRenderer(int32_t rendererInstanceID)
{
    QueueMaterialsForRenderer(rendererInstanceID);
}

void EnlightenRuntimeManager::UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width,
    float height)
{
    QueueMaterialsForTerrain(terrainInstanceID, x, y, width, height);
}

void EnlightenRuntimeManager::SetEmissive(Object* renderer, const ColorRGBAf& color)
{
    SetRendererEmissive(renderer, color);
}

bool EnlightenRuntimeManager::IsRealtimeGIOutputHalfFloat() const
{
    return GetGIOutputTextureFormat() == kGIOutputFormatRGB9e5;
}

void EnlightenRuntimeManager::OnSceneLoaded(int32_t sceneHandle, int32_t loadMode)
{
    LoadSceneGIData(sceneHandle, loadMode);
}

void EnlightenRuntimeManager::SyncWithSceneMapping(int32_t sceneHandle, bool perScene, const char* path,
    bool skipProbeSets)
{
    LoadSceneGIDataFromFolder(sceneHandle, perScene, core::string(path != nullptr ? path : ""), skipProbeSets);
}

void EnlightenRuntimeManager::ResetRuntimeInputTextures()
{
    // The kit's systems solve from these buffers: each lets go of them, and the solve that may
    // still run finishes, before they are freed. A system without buffers is not solved until the
    // next hand-over.
    if (m_UpdateManager != nullptr)
    {
        for (const auto& [guid, system] : m_Systems)
            m_UpdateManager->EnqueueSystemCall(guid, &Enlighten::CpuSystem::UpdateAlbedo, Enlighten::SystemAlbedoUpdate{});
        m_UpdateManager->FlushCommands();
    }
    // The buffers come back, rendered again, with the next material step.
    m_RadiosityData.FreeAllSystemBuffers();
    RequestAllMaterialUpdates();
}

// The manager's own operations.

bool EnlightenRuntimeManager::SetRendererEmissive(Object* renderer, const ColorRGBAf& color)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    // The colour is written into the emissive buffer the kit solves from: a solve still running
    // on the kit's threads finishes first.
    if (m_UpdateManager != nullptr && m_UpdateManager->IsPreviousSolveRunning())
        m_UpdateManager->FlushCommands();
    return m_MaterialUpdates.SetEmissive(settings->GetEnlightenSceneMapping(), m_RadiosityData,
        renderer != nullptr ? renderer->GetInstanceID() : 0, color);
}

bool EnlightenRuntimeManager::QueueMaterialsForRenderer(int32_t rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    return m_MaterialUpdates.UpdateGIMaterialsForRenderer(settings->GetEnlightenSceneMapping(), rendererInstanceID);
}

bool EnlightenRuntimeManager::QueueMaterialsForTerrain(int32_t terrainInstanceID, float x, float y, float width,
    float height)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    return m_MaterialUpdates.UpdateGIMaterialsForTerrain(settings->GetEnlightenSceneMapping(), terrainInstanceID, x, y,
        width, height);
}

void EnlightenRuntimeManager::RequestAllMaterialUpdates()
{
    m_MaterialUpdates.RequestAllMaterialUpdates(m_Systems);
}

void EnlightenRuntimeManager::InvalidateEnvironment()
{
    m_EnvironmentHash.hashData.u64[0] = ~uint64_t(0);
    m_EnvironmentHash.hashData.u64[1] = ~uint64_t(0);
}

void EnlightenRuntimeManager::BeginSceneGIDataLoad()
{
    m_SceneDataPending.store(true, std::memory_order_release);
}

// Lookups.

Hash128 EnlightenRuntimeManager::GetRadiosityHash(const Geo::GeoGuid& guid) const
{
    const auto found = m_RadiosityHashByGuid.find(guid);
    return found != m_RadiosityHashByGuid.end() ? found->second : Hash128();
}

AtlasedSystem* EnlightenRuntimeManager::FindSystem(const Geo::GeoGuid& guid) const
{
    const auto found = m_Systems.find(guid);
    return found != m_Systems.end() ? found->second : nullptr;
}

AtlasedSystem* EnlightenRuntimeManager::GetKitSystem(const Hash128& radiosityHash)
{
    const GILoadedEntry* entry = m_LoadedSystems.Find(GuidFromHash(radiosityHash));
    if (entry == nullptr || m_UpdateManager == nullptr)
        return nullptr;
    return static_cast<AtlasedSystem*>(m_UpdateManager->FindSystem(entry->m_KitGuid));
}

// The update manager.

int32_t EnlightenRuntimeManager::ComputeWorkerThreadCount() const
{
    int32_t usage = 0;
    if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        usage = settings->GetTierSettings(GetGpuCapabilities().activeTier).realtimeGICPUUsage;
    return GetEnlightenWorkerThreadCount(m_ProcessorCount, usage);
}

HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    return m_UpdateManager;
}

void EnlightenRuntimeManager::FlushUpdateManager()
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
}

void EnlightenRuntimeManager::RecreateUpdateManager()
{
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        ReleaseHLRTManager(m_UpdateManager);
        m_UpdateManager = nullptr;
    }
    // The old group was stopped with its manager; a new count needs a new group.
    if (m_ThreadGroup != nullptr)
    {
        m_ThreadGroup->Release();
        m_ThreadGroup = nullptr;
    }
    m_Lights.Clear();
    m_OutputTextureFormat = GetGIOutputTextureFormat();
    m_EnvironmentHash = Hash128();

    const int32_t workerCount = ComputeWorkerThreadCount();
    const int32_t lightmapsMode = CurrentLightmapsMode();
    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat = m_OutputTextureFormat == kGIOutputFormatRGB9e5
        ? Enlighten::kIrradianceOutputRGB9E5
        : Enlighten::kIrradianceOutputRGBM;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = lightmapsMode == kLightmapsModeNonDirectional ? 0 : 1;
    m_ThreadGroup = GIWorkerThreadGroup::Create(workerCount);
    properties.m_ThreadGroup = m_ThreadGroup;
    m_LightmapsMode = lightmapsMode;
    m_WorkerThreadCount = workerCount;
    m_UpdateManager = CreateHLRTManager(properties);
    if (m_UpdateManager == nullptr)
    {
        // Without an update manager the rest of the manager behaves as with GI switched off.
        if (m_ThreadGroup != nullptr)
            m_ThreadGroup->Release();
        m_ThreadGroup = nullptr;
        return;
    }
    PushGISettings(true);
    const LightmapSettings* settings = GetLightmapSettings();
    ReadProbeSetRanges(settings != nullptr ? settings->GetLightProbes() : nullptr);
    SyncSystems(m_RadiosityData.GetCommittedSystems(), true,
        settings != nullptr ? &settings->GetEnlightenSceneMapping() : nullptr, false);
    SyncProbeSets(m_RadiosityData.GetCommittedProbeSets(), true);
}

void EnlightenRuntimeManager::PushGISettings(bool force)
{
    if (m_UpdateManager == nullptr)
        return;
    const GISettings* settings = CurrentGISettings();
    const float indirect = settings != nullptr ? settings->indirectOutputScale : 1.0f;
    const float bounce = settings != nullptr ? settings->bounceScale : 1.0f;
    const float coherence = settings != nullptr ? settings->temporalCoherenceThreshold : 1.0f;
    Enlighten::UpdateManagerWorkerProperties& block = m_WorkerProperties;
    if (!force && block.m_IndirectOutputScale == indirect && block.m_BounceScale == bounce &&
        block.m_TemporalCoherenceThreshold == coherence && (block.m_Flags & 0x40) == 0 && block.m_Revision == 2)
        return;
    block.m_Parameter4 = 0.2f;
    block.m_Flags = uint8_t(block.m_Flags & ~0x40);
    block.m_IndirectOutputScale = indirect;
    block.m_BounceScale = bounce;
    block.m_TemporalCoherenceThreshold = coherence;
    block.m_Revision = 2;
    m_UpdateManager->EnqueueWorkerProperties(block);
    m_UpdateManager->EnqueueSetUpdateCount(-1);
}

// The default falloff table.

LightFalloffTable* EnlightenRuntimeManager::GetDefaultLightFalloffTable() const
{
    if (m_DefaultFalloffTable == nullptr)
    {
        const Enlighten::InputLightFalloffTable kitTable;
        float samples[kLightFalloffTableSize];
        for (int32_t i = 0; i < kLightFalloffTableSize; ++i)
        {
            const float s = Enlighten::InputLightFalloffTable::g_TableSampleIndices[Enlighten::InputLightFalloffTable::kFirstSample + i];
            samples[i] = LightAttenuation(s * s);
        }
        m_DefaultFalloffTable = LightFalloffTable::Create(kMemGI, samples);
        if (m_DefaultFalloffTable != nullptr)
            m_DefaultFalloffTable->m_ValueBlock[kLightFalloffValueBlockSize - 1] =
                kitTable.m_Values[Enlighten::InputLightFalloffTable::kTableSize - 1];
    }
    return m_DefaultFalloffTable;
}

// The frame.

void EnlightenRuntimeManager::Update()
{
    if (!RealtimeLightmapsEnabled() || m_UpdateManager == nullptr)
        return;
    if (ComputeWorkerThreadCount() != m_WorkerThreadCount || GetGIOutputTextureFormat() != m_OutputTextureFormat ||
        CurrentLightmapsMode() != m_LightmapsMode)
    {
        RecreateUpdateManager();
        if (m_UpdateManager == nullptr)
            return;
    }
    m_LastConverged = IsConverged();
    if (IsSceneDataPending())
        return;
    ApplyDeferredRequests();
    if (m_UpdateManager->IsPreviousSolveRunning() && !m_SynchronousMode)
        return;
    if (!MaterialStep())
        return;
    UpdateEnvironmentStep();
    LightStep();
    PushGISettings(false);
    AlbedoStep();
    if (m_SynchronousMode)
    {
        // The solve has finished when it returns: its outputs go up in the same frame.
        SolveStep();
        OutputStep();
        return;
    }
    // The previous solve has finished (else the frame was skipped above): its outputs go up before
    // the next solve is queued, so no upload reads pixels a solve is still writing.
    OutputStep();
    SolveStep();
}

void EnlightenRuntimeManager::ApplyDeferredRequests()
{
    // Read before taken: most frames have no request, and then take no locked exchange.
    if (m_DeferredMaterialUpdates.load(std::memory_order_acquire) &&
        m_DeferredMaterialUpdates.exchange(false, std::memory_order_acq_rel))
        RequestAllMaterialUpdates();
    if (m_DeferredEnvironmentInvalidation.load(std::memory_order_acquire) &&
        m_DeferredEnvironmentInvalidation.exchange(false, std::memory_order_acq_rel))
        InvalidateEnvironment();
}

bool EnlightenRuntimeManager::MaterialStep()
{
    SortedGuidVector& queue = m_MaterialUpdates.PendingMaterialUpdates();
    if (queue.Guids().empty())
        return true;
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return true;
    const int64_t startUs = s_QueueStepClock();
    while (!queue.Guids().empty())
    {
        const Geo::GeoGuid guid = queue.Guids()[0];
        if (RenderSystemAlbedoAndEmission(*this, guid, settings->GetEnlightenSceneMapping(),
                settings->GetGISettings().enableRealtimeLightmaps))
            m_MaterialUpdates.QueueAlbedoUpdate(guid);
        queue.Erase(guid);
        if (QueueStepBudgetSpent(startUs))
            return false;
    }
    return true;
}

void EnlightenRuntimeManager::LightStep()
{
    m_AddedLights.clear();
    m_RemovedLights.clear();
    m_LightObjects.clear();
    m_GatheredLights.Reset();
    CollectGILights(RealtimeLightmapsEnabled() ? kGIRealtimeLightMask : 0u, m_LightObjects);
    for (Light* light : m_LightObjects)
    {
        // The bake type joins the parameters, so a light that changes either gets a new identity.
        Hash128 hash = ComputeGILightHash(*light);
        const uint32_t bakeType = light->GetLightData().GetLightmapBakeType();
        SpookyHash128(&bakeType, sizeof(bakeType), hash);
        m_GatheredLights.Add({GuidFromHash(hash), light->GetInstanceID()});
    }
    if (m_Lights.Difference(m_GatheredLights, m_AddedLights, m_RemovedLights) == 0)
        return;

    HLRTManager& kit = *m_UpdateManager;
    if (!m_RemovedLights.empty())
    {
        // The hashes to erase: on the stack for the usual handful, else in one temporary block.
        Geo::GeoGuid stackGuids[kStackRemovedLights];
        dynamic_array<Geo::GeoGuid> heapGuids(kMemTempAlloc);
        Geo::GeoGuid* removed = stackGuids;
        if (m_RemovedLights.size() >= kStackRemovedLights)
        {
            heapGuids.resize_uninitialized(m_RemovedLights.size());
            removed = heapGuids.data();
        }
        for (size_t i = 0; i < m_RemovedLights.size(); ++i)
        {
            removed[i] = m_RemovedLights[i].m_Guid;
            kit.EnqueueRemoveLight(removed[i]);
        }
        m_Lights.Erase(removed, m_RemovedLights.size());
    }
    LightManager* lightManager = GetLightManager();
    for (const GILightEntry& entry : m_AddedLights)
    {
        m_Lights.Add(entry);
        Light* light = FindLightByInstanceID(entry.m_InstanceID);
        if (light == nullptr)
            continue;
        if (lightManager != nullptr)
            lightManager->UpdateLight(*light);
        // Lights the kit does not take (area lights, no intensity) stay listed, so they are not
        // offered again every frame.
        UpdateGILight(entry.m_Guid, light->GetLightData(), &kit);
    }
}

void EnlightenRuntimeManager::AlbedoStep()
{
    SortedGuidVector& queue = m_MaterialUpdates.PendingAlbedoUpdates();
    if (queue.Guids().empty())
        return;
    const int64_t startUs = s_QueueStepClock();
    // A refused hand-over stays queued for the next frame but is not tried again in this one:
    // nothing it needs changes within the step, so it would only be refused again, for the whole
    // budget, while the systems queued behind it waited.
    size_t next = 0;
    for (;;)
    {
        if (queue.Guids().empty())
        {
            m_UpdateManager->EnqueueFullUpdate();
            ++m_AlbedoUpdateCount;
            return;
        }
        if (next == queue.Guids().size())
        {
            ++m_AlbedoUpdateCount;
            return;
        }
        const Geo::GeoGuid guid = queue.Guids()[next];
        if (ApplyAlbedo(*this, guid))
        {
            queue.Erase(guid);
        }
        else
        {
            ReportError("Failed to issue albedo update.");
            ++next;
        }
        if (QueueStepBudgetSpent(startUs))
        {
            if (queue.Guids().empty())
                m_UpdateManager->EnqueueFullUpdate();
            ++m_AlbedoUpdateCount;
            return;
        }
    }
}

void EnlightenRuntimeManager::SolveStep()
{
    HLRTManager& kit = *m_UpdateManager;
    if (!m_SynchronousMode)
    {
        // A converged, unchanged scene sends the kit nothing: the step would solve nothing.
        if (kit.HasNothingToSolve())
            return;
        kit.Update();
        ++m_SolveStepCount;
        return;
    }
    // Every system gets exactly one more solve, and the frame waits for all of them.
    for (const auto& [guid, system] : m_Systems)
        kit.EnqueueSystemCall(guid, &Enlighten::CpuSystem::SetUpdateCount, int32_t(1));
    kit.FlushCommands();
    int64_t remaining = RemainingSynchronousSolves();
    while (remaining > 0)
    {
        kit.Update();
        ++m_SolveStepCount;
        kit.FlushCommands();
        // A system the kit cannot solve yet (no albedo, no solution space) keeps its count; a step
        // that solved nothing would repeat forever, so the frame stops there.
        const int64_t left = RemainingSynchronousSolves();
        if (left >= remaining)
            break;
        remaining = left;
    }
}

int64_t EnlightenRuntimeManager::RemainingSynchronousSolves() const
{
    int64_t remaining = 0;
    for (const auto& [guid, system] : m_Systems)
        remaining += std::max(0, system->GetUpdateCount());
    return remaining;
}

void EnlightenRuntimeManager::OutputStep()
{
    bool probesChanged = false;
    if (m_AtlasTextures.UploadDirtyTextures())
        ++m_OutputTextureCount;
    for (auto& [guid, entry] : m_ProbeSets)
    {
        const uint32_t count = entry.m_ProbeSet->GetOutputCounter();
        probesChanged = probesChanged || count != entry.m_LastSeenCount;
        entry.m_LastSeenCount = count;
    }
    m_AtlasTextures.ReleaseUnused();
    if (probesChanged)
        GetCallbackRegistry().lightProbesChanged.Invoke();
}

bool EnlightenRuntimeManager::IsConverged() const
{
    for (const auto& [guid, system] : m_Systems)
    {
        if (!system->IsConverged())
            return false;
        const AtlasTextureSet* atlas = system->GetAtlas();
        if (atlas == nullptr)
            continue;
        for (int32_t t = 0; t < AtlasTextureSet::kTextureCount; ++t)
        {
            // Directionality counts only when the update manager was built to write it.
            if (t == 1 && m_LightmapsMode == 0)
                continue;
            // The flags first: a converged scene's are clean, and then no texture is looked up.
            if (!atlas->IsDirty(t) && atlas->IsUpdated(t))
                continue;
            if (atlas->textures[t] != 0 && FindGIObjectByInstanceID(int32_t(atlas->textures[t])) != nullptr)
                return false;
        }
    }
    return true;
}

bool EnlightenRuntimeManager::UpdateUntilConverged(int32_t maxSteps)
{
    const bool synchronous = m_SynchronousMode;
    m_SynchronousMode = true;
    bool converged = IsConverged();
    for (int32_t step = 0; step < maxSteps && !converged; ++step)
    {
        Update();
        converged = IsConverged();
    }
    m_SynchronousMode = synchronous;
    return converged;
}
