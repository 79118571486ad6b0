// The seam's debug operations: the debug visualisation's state lives beside the manager (its own
// start-up and clean-up), so each operation forwards to it and answers the neutral value without it.
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Lighting/Lightmaps/EnlightenSceneMapping.h"

namespace
{
// Looked up afresh on each call, so the skip and cycle-mode operations work on the mapping of the
// settings current at that moment. The result is a reference into those settings: use it within
// the call rather than keep it.
const EnlightenSceneMapping& CurrentMapping()
{
    // Static because a reference to it is returned: a local would be gone by the time the caller
    // reads it.
    static const EnlightenSceneMapping s_Empty;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetEnlightenSceneMapping() : s_Empty;
}
} // namespace

bool EnlightenRuntimeManager::HasDebugVisualisation() const
{
    return IsGIDebugVisualisationCreated();
}

int32_t EnlightenRuntimeManager::GetDebugTextureType() const
{
    const GIDebugVisualisation* debug = GetGIDebugVisualisation();
    // 0 can also be a stored type, so only HasDebugVisualisation tells an absent visualisation
    // apart.
    return debug != nullptr ? debug->texType : 0;
}

void EnlightenRuntimeManager::SetDebugTextureType(int32_t type)
{
    // Without a visualisation the value is dropped, not kept for later: set 3, and
    // GetDebugTextureType still answers 0. The type is stored without a range check.
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->texType = type;
}

void EnlightenRuntimeManager::CycleSkipSystems(int32_t skip)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->SkipSystems(skip, CurrentMapping());
}

void EnlightenRuntimeManager::CycleSkipInstances(int32_t skip)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->SkipInstances(skip, CurrentMapping());
}

void EnlightenRuntimeManager::ResetDebugCycle()
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->DropCachedTexture();
}

bool EnlightenRuntimeManager::GetDebugCycleMode() const
{
    const GIDebugVisualisation* debug = GetGIDebugVisualisation();
    return debug != nullptr && debug->cycleMode;
}

void EnlightenRuntimeManager::SetDebugCycleMode(bool on)
{
    // Switching needs the current time and mapping, so it goes through SetCycleMode, whereas the
    // pause flag below is a plain store.
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->SetCycleMode(on, GetTimeSinceStartup(), CurrentMapping());
}

bool EnlightenRuntimeManager::GetDebugCyclePaused() const
{
    const GIDebugVisualisation* debug = GetGIDebugVisualisation();
    return debug != nullptr && debug->cyclePaused;
}

void EnlightenRuntimeManager::SetDebugCyclePaused(bool paused)
{
    if (GIDebugVisualisation* debug = GetGIDebugVisualisation())
        debug->cyclePaused = paused;
}
