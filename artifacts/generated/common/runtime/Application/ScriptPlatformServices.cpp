/*
 * Keeps the installed services as a pointer in a constant-initialised slot that starts at the
 * headless object, so the getter has something to dereference even during static initialisation;
 * an installed object must outlive its time in the slot.
 */
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
// The base class's answers are the headless ones.
constinit ScriptPlatformServices s_HeadlessScriptPlatformServices;
constinit SeamSlot<ScriptPlatformServices*> s_ScriptPlatformServicesSlot{&s_HeadlessScriptPlatformServices};
} // namespace

void ScriptPlatformServices::GetScreenResolutions(dynamic_array<ScriptScreenResolution>& resolutions) const
{
    resolutions.clear();
}

void SetScriptPlatformServices(ScriptPlatformServices* services)
{
    s_ScriptPlatformServicesSlot.Set(services);
}

ScriptPlatformServices& GetScriptPlatformServices()
{
    return *s_ScriptPlatformServicesSlot.Get();
}
