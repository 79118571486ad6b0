// The internal calls of the managed GIDebugVisualisation class: the GI runtime's debug view (the
// displayed texture type and the cycling through systems and instances). The view exists only
// while the GI module runs; without it every call changes nothing and answers 0 or false.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"

namespace
{
// The GI module while its debug view exists, or null.
GIRuntimeManager* GIDebugView()
{
    GIRuntimeManager& runtime = GetGIRuntimeManager();
    return runtime.IsModulePresent() && runtime.HasDebugVisualisation() ? &runtime : nullptr;
}

int32_t GIDebugVisualisation_get_texType()
{
    const GIRuntimeManager* view = GIDebugView();
    return view != nullptr ? view->GetDebugTextureType() : 0;
}

void GIDebugVisualisation_set_texType(int32_t type)
{
    if (GIRuntimeManager* view = GIDebugView())
        view->SetDebugTextureType(type);
}

void GIDebugVisualisation_CycleSkipSystems(int32_t skip)
{
    if (GIRuntimeManager* view = GIDebugView())
        view->CycleSkipSystems(skip);
}

void GIDebugVisualisation_CycleSkipInstances(int32_t skip)
{
    if (GIRuntimeManager* view = GIDebugView())
        view->CycleSkipInstances(skip);
}

void GIDebugVisualisation_ResetRuntimeInputTextures()
{
    GIRuntimeManager* view = GIDebugView();
    if (view == nullptr)
        return;
    view->ResetRuntimeInputTextures();
    view->RefreshSystemInputs();
    view->ResetDebugCycle();
}

bool GIDebugVisualisation_get_cycleMode()
{
    const GIRuntimeManager* view = GIDebugView();
    return view != nullptr && view->GetDebugCycleMode();
}

void GIDebugVisualisation_PlayCycleMode()
{
    if (GIRuntimeManager* view = GIDebugView())
    {
        view->SetDebugCycleMode(true);
        view->SetDebugCyclePaused(false);
    }
}

void GIDebugVisualisation_StopCycleMode()
{
    if (GIRuntimeManager* view = GIDebugView())
    {
        view->SetDebugCycleMode(false);
        view->SetDebugCyclePaused(false);
    }
}

void GIDebugVisualisation_PauseCycleMode()
{
    if (GIRuntimeManager* view = GIDebugView())
        view->SetDebugCyclePaused(true);
}

bool GIDebugVisualisation_get_pauseCycleMode()
{
    const GIRuntimeManager* view = GIDebugView();
    return view != nullptr && view->GetDebugCyclePaused();
}
} // namespace

#include "GIDebugVisualisationBindings.gen.h"
