// Keeps the one current LightmapSettings (the active scene's) complete while scenes come and go:
// a replacing load tags its lightmaps and GI systems with its scene, an additive load appends its
// lightmaps and mapping and moves its renderers' and terrains' indices past the entries already
// listed, a change of the active scene hands the whole lightmap state to the new scene's
// settings, and an unload cuts a scene's share out and renumbers what follows. The managers of
// additively loaded scenes keep their own data; the merged state lives only in the current one.
//
// Indices are checked before they move: a refused append (past kMaxLightmapCount) or a sum past
// the last movable index leaves the loaded renderers pointing at no lightmap (0xFFFF) rather
// than at entries they do not own or at the reserved values. Main thread.
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/GameObject/ApplyLoadedStateQueue.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Scenes/SceneRecord.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
constexpr const char kLightmapsModeMismatchWarning[] =
    "The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.";
constexpr const char kLightmapLimitError[] =
    "Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ";

// Load modes whose managers replaced the current ones, and the additive ones.
constexpr int32_t kLoadModeSingle = 0;
constexpr int32_t kLoadModeFirstScene = 2;
constexpr int32_t kLoadModeAdditive = 1;
constexpr int32_t kLoadModeAdditiveWithoutLoading = 5;

const char* LightmapsModeName(int32_t mode)
{
    switch (mode)
    {
    case kLightmapsModeNonDirectional:
        return "Non-Directional";
    case kLightmapsModeDirectional:
        return "Directional";
    default:
        return "Unknown";
    }
}

LightmapSettings* LightmapSettingsOf(Object* object)
{
    if (object == nullptr || !object->IsDerivedFrom(*LightmapSettings::GetClassTypeRecord()))
        return nullptr;
    return static_cast<LightmapSettings*>(object);
}

/// Renderer lightmap index `which` (0 static, 1 real-time) as its raw 16 bits.
uint16_t& RawLightmapIndex(Renderer& renderer, int32_t which)
{
    return renderer.GetRendererData().m_LightmapIndex[which];
}

void OffsetLoadedRenderers(ApplyLoadedStateQueue& loadedObjects, int32_t staticOffset, int32_t realtimeOffset,
    bool staticRefused)
{
    const TypeRecord& rendererType = *Renderer::GetClassTypeRecord();
    const int32_t bucket = ApplyLoadedStateQueue::GetBucketForClass(rendererType);
    for (const ApplyLoadedStateQueue::Item& item : loadedObjects.GetBucket(bucket))
    {
        if (item.type == nullptr || !item.type->IsDerivedFrom(rendererType))
            continue;
        // Only what is already live: nothing may be loaded from here.
        Object* object = FindRegisteredObject(item.instanceID);
        if (object == nullptr || !object->IsDerivedFrom(rendererType))
            continue;
        Renderer& renderer = static_cast<Renderer&>(*object);
        uint16_t& staticIndex = RawLightmapIndex(renderer, 0);
        staticIndex = OffsetLoadedLightmapIndex(staticIndex, staticOffset, staticRefused);
        uint16_t& realtimeIndex = RawLightmapIndex(renderer, 1);
        realtimeIndex = OffsetLoadedLightmapIndex(realtimeIndex, realtimeOffset, false);
    }
}

void ShiftSceneRenderers(const LightmapIndexShift& staticShift, const LightmapIndexShift& realtimeShift)
{
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(Renderer::GetClassTypeRecord(), renderers);
    for (Object* object : renderers)
    {
        // Assets are no scene's renderers.
        if (object->IsPersistent())
            continue;
        Renderer& renderer = static_cast<Renderer&>(*object);
        uint16_t& staticIndex = RawLightmapIndex(renderer, 0);
        staticIndex = ShiftLightmapIndex(staticIndex, staticShift);
        uint16_t& realtimeIndex = RawLightmapIndex(renderer, 1);
        realtimeIndex = ShiftLightmapIndex(realtimeIndex, realtimeShift);
    }
}

GIRuntimeManager* PresentGIRuntime()
{
    GIRuntimeManager& runtime = GetGIRuntimeManager();
    return runtime.IsModulePresent() ? &runtime : nullptr;
}

TerrainModuleInterface* PresentTerrainModule()
{
    TerrainModuleInterface& terrain = GetTerrainModuleInterface();
    return terrain.IsModulePresent() ? &terrain : nullptr;
}

void LightmapSettingsActiveSceneChanged(SceneRecord* previous, SceneRecord* next)
{
    LightmapSettings::OnActiveSceneChanged(previous, next);
}

void LightmapSettingsSceneUnloaded(int32_t sceneHandle)
{
    LightmapSettings::OnSceneUnloading(sceneHandle);
}

RegisterRuntimeInitializeAndCleanup s_LightmapSceneCallbacks([](void*) { LightmapSettings::RegisterSceneCallbacks(); },
    [](void*) { LightmapSettings::UnregisterSceneCallbacks(); }, 0);
} // namespace

void LightmapSettings::OnSceneLoaded(int32_t sceneHandle, ApplyLoadedStateQueue& loadedObjects, int32_t loadMode)
{
    if (LightmapSettings* current = GetLightmapSettings())
    {
        if (loadMode == kLoadModeSingle || loadMode == kLoadModeFirstScene)
        {
            current->m_EnlightenSceneMapping.SetSingleSceneRange(sceneHandle);
            SetSingleSceneLightmapRange(sceneHandle, int32_t(current->m_Lightmaps.size()), current->m_LightmapSceneRanges);
        }
        else if (loadMode == kLoadModeAdditive || loadMode == kLoadModeAdditiveWithoutLoading)
        {
            current->MergeLoadedScene(sceneHandle, loadedObjects);
        }
    }
    if (GIRuntimeManager* runtime = PresentGIRuntime())
        runtime->OnSceneLoaded(sceneHandle, loadMode);
}

void LightmapSettings::MergeLoadedScene(int32_t sceneHandle, ApplyLoadedStateQueue& loadedObjects)
{
    LightmapSettings* loaded = nullptr;
    for (const ApplyLoadedStateQueue::Item& item : loadedObjects.GetBucket(0))
    {
        if (item.instanceID == 0)
            continue;
        loaded = LightmapSettingsOf(ResolveInstanceID(item.instanceID));
        if (loaded != nullptr)
            break;
    }
    if (loaded == nullptr || loaded == this)
        return;

    EnlightenSceneMapping& loadedMapping = loaded->m_EnlightenSceneMapping;
    if (!loaded->m_Lightmaps.empty() || !loadedMapping.m_Systems.empty())
    {
        const int32_t currentMode = GetLightmapsMode();
        const int32_t loadedMode = loaded->GetLightmapsMode();
        if (currentMode != loadedMode)
        {
            ReportWarning(FormatString(kLightmapsModeMismatchWarning, LightmapsModeName(currentMode),
                LightmapsModeName(loadedMode), LightmapsModeName(currentMode)).c_str());
        }
        const int32_t staticOffset = int32_t(m_Lightmaps.size());
        const int32_t realtimeOffset = int32_t(m_EnlightenSceneMapping.m_SystemAtlases.size());
        // Decided before any index moves, so a refusal leaves none pointing past the list.
        const int64_t appendedCount = int64_t(loaded->m_Lightmaps.size());
        const bool refused = appendedCount > 0 && staticOffset + appendedCount > kMaxLightmapCount;
        if (staticOffset != 0 || realtimeOffset != 0 || refused)
        {
            OffsetLoadedRenderers(loadedObjects, staticOffset, realtimeOffset, refused);
            if (TerrainModuleInterface* terrain = PresentTerrainModule())
                terrain->OffsetLoadedTerrainLightmapIndices(loadedObjects, staticOffset, realtimeOffset, refused);
        }
        AppendLightmaps(sceneHandle, loaded->m_Lightmaps);
        if (!loadedMapping.m_Systems.empty())
        {
            if (loadedMapping.m_SceneRanges.empty())
                loadedMapping.SetSingleSceneRange(sceneHandle);
            m_EnlightenSceneMapping.AppendScene(sceneHandle, loadedMapping);
        }
    }

    // The loaded scene's probes replace the current ones; probe sets are never combined.
    const LightProbes* probes = loaded->GetLightProbes();
    if (probes != nullptr && probes->GetProbeCount() > 0)
        m_LightProbesInstanceID = loaded->m_LightProbesInstanceID;
}

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    const int64_t count = int64_t(lightmaps.size());
    if (count <= 0)
        return true;
    if (int64_t(m_Lightmaps.size()) + count > kMaxLightmapCount)
    {
        ReportError(FormatString(kLightmapLimitError, int32_t(count), kMaxLightmapCount).c_str());
        return false;
    }
    const int32_t first = int32_t(m_Lightmaps.size());
    m_Lightmaps.reserve(m_Lightmaps.size() + lightmaps.size());
    for (const LightmapData& entry : lightmaps)
        m_Lightmaps.push_back(entry);
    m_LightmapSceneRanges.push_back(SceneIndexRange {sceneHandle, first, int32_t(count)});
    RebuildLightmapTextureTable();
    return true;
}

LightmapIndexShift LightmapSettings::RemoveSceneLightmaps(int32_t sceneHandle)
{
    const int32_t rangeIndex = FindSceneIndexRange(m_LightmapSceneRanges, sceneHandle);
    if (rangeIndex < 0)
        return LightmapIndexShift();
    const SceneIndexRange range = m_LightmapSceneRanges[size_t(rangeIndex)];
    const bool wasLast = size_t(rangeIndex) + 1 == m_LightmapSceneRanges.size();
    // Ranges are built here from the lists' own sizes; the clamp keeps a list edited by a script
    // in between (set_lightmaps empties the ranges) from cutting past its end.
    const size_t first = std::min(size_t(std::max(range.first, 0)), m_Lightmaps.size());
    const size_t count = std::min(size_t(std::max(range.count, 0)), m_Lightmaps.size() - first);
    EraseArrayRange(m_Lightmaps, first, count);
    EraseArrayElement(m_LightmapSceneRanges, size_t(rangeIndex));
    for (size_t i = size_t(rangeIndex); i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= int32_t(count);
    RebuildLightmapTextureTable();
    if (wasLast || count == 0)
        return LightmapIndexShift();
    return LightmapIndexShift {uint32_t(first + count), -int32_t(count)};
}

void LightmapSettings::OnActiveSceneChanged(SceneRecord* previous, SceneRecord* next)
{
    if (previous == nullptr || next == nullptr)
        return;
    LightmapSettings* from = LightmapSettingsOf(previous->GetLevelGameManager(kGlobalManagerLightmapSettings));
    LightmapSettings* to = LightmapSettingsOf(next->GetLevelGameManager(kGlobalManagerLightmapSettings));
    if (from == nullptr || to == nullptr)
        return;
    to->m_LightProbesInstanceID = from->m_LightProbesInstanceID;
    if (from != to)
    {
        to->m_Lightmaps = from->m_Lightmaps;
        to->m_LightmapSceneRanges = from->m_LightmapSceneRanges;
        to->m_EnlightenSceneMapping = from->m_EnlightenSceneMapping;
    }
    to->RebuildLightmapTextureTable();
    if (from != to)
    {
        // Copied first: unsharing the target's record must not free what is being copied.
        const dynamic_array<LightmapTextureIDs> realtime(
            from->m_SharedData != nullptr ? from->m_SharedData->m_RealtimeTable : dynamic_array<LightmapTextureIDs>(),
            kMemTempAlloc);
        to->SetRealtimeLightmapTextures(realtime.data(), int32_t(realtime.size()));
    }
}

void LightmapSettings::OnSceneUnloading(int32_t sceneHandle)
{
    LightmapSettings* current = GetLightmapSettings();
    if (current == nullptr)
        return;
    LightmapIndexShift realtimeShift;
    const int32_t systemRange = current->m_EnlightenSceneMapping.FindSceneRange(sceneHandle);
    if (systemRange >= 0)
    {
        realtimeShift = current->m_EnlightenSceneMapping.RemoveSceneRange(systemRange);
        if (GIRuntimeManager* runtime = PresentGIRuntime())
            runtime->SyncWithSceneMapping(sceneHandle, false, "", true);
    }
    const LightmapIndexShift staticShift = current->RemoveSceneLightmaps(sceneHandle);
    if (staticShift.IsNull() && realtimeShift.IsNull())
        return;
    ShiftSceneRenderers(staticShift, realtimeShift);
    if (TerrainModuleInterface* terrain = PresentTerrainModule())
        terrain->ShiftTerrainLightmapIndices(staticShift.end, staticShift.delta, realtimeShift.end, realtimeShift.delta);
}

void LightmapSettings::RegisterSceneCallbacks()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.activeSceneChanged.Register(&LightmapSettingsActiveSceneChanged);
    callbacks.sceneUnloaded.Register(&LightmapSettingsSceneUnloaded);
}

void LightmapSettings::UnregisterSceneCallbacks()
{
    CallbackRegistry& callbacks = GetCallbackRegistry();
    callbacks.activeSceneChanged.Unregister(&LightmapSettingsActiveSceneChanged);
    callbacks.sceneUnloaded.Unregister(&LightmapSettingsSceneUnloaded);
}
