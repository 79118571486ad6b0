// The runtime manager's debug-view operations of the core seam, on the debug state: scripts reach
// the state through the seam, which the manager serves while the state exists.
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/GI/Enlighten/Debug/GIDebugVisualisation.h"
#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"

namespace
{
// The mapping the cycle list comes from; an empty one before the lightmap settings exist.
const EnlightenSceneMapping& DebugCycleMapping()
{
    // The function returns a reference, so the fallback has to outlive the call; one static empty
    // mapping serves the calls made without settings.
    static const EnlightenSceneMapping s_NoMapping;
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetEnlightenSceneMapping() : s_NoMapping;
}
} // namespace

bool EnlightenRuntimeManager::HasDebugVisualisation() const
{
    return IsGIDebugVisualisationCreated();
}

int32_t EnlightenRuntimeManager::GetDebugTextureType() const
{
    // Without a state the answer is 0, the same as for a stored type of 0; HasDebugVisualisation
    // tells the two apart.
    const GIDebugVisualisation* state = GetGIDebugVisualisation();
    return state != nullptr ? state->texType : 0;
}

void EnlightenRuntimeManager::SetDebugTextureType(int32_t type)
{
    // Without a state the value is dropped, not kept for a state created later.
    if (GIDebugVisualisation* state = GetGIDebugVisualisation())
        state->texType = type;
}

void EnlightenRuntimeManager::CycleSkipSystems(int32_t skip)
{
    // The mapping is fetched at each call, so the skip works on the current lightmap settings and
    // not on a remembered list.
    if (GIDebugVisualisation* state = GetGIDebugVisualisation())
        state->SkipSystems(skip, DebugCycleMapping());
}

void EnlightenRuntimeManager::CycleSkipInstances(int32_t skip)
{
    if (GIDebugVisualisation* state = GetGIDebugVisualisation())
        state->SkipInstances(skip, DebugCycleMapping());
}

void EnlightenRuntimeManager::ResetDebugCycle()
{
    // This method assigns neither the texture type nor the mode and pause flags; it only asks the
    // state to drop its cached texture.
    if (GIDebugVisualisation* state = GetGIDebugVisualisation())
        state->DropCachedTexture();
}

bool EnlightenRuntimeManager::GetDebugCycleMode() const
{
    const GIDebugVisualisation* state = GetGIDebugVisualisation();
    return state != nullptr && state->cycleMode;
}

void EnlightenRuntimeManager::SetDebugCycleMode(bool on)
{
    // The mode change goes through the state's method, with the current time and mapping, whereas
    // the pause flag below is a plain assignment.
    if (GIDebugVisualisation* state = GetGIDebugVisualisation())
        state->SetCycleMode(on, GetTimeSinceStartup(), DebugCycleMapping());
}

bool EnlightenRuntimeManager::GetDebugCyclePaused() const
{
    const GIDebugVisualisation* state = GetGIDebugVisualisation();
    return state != nullptr && state->cyclePaused;
}

void EnlightenRuntimeManager::SetDebugCyclePaused(bool paused)
{
    if (GIDebugVisualisation* state = GetGIDebugVisualisation())
        state->cyclePaused = paused;
}
