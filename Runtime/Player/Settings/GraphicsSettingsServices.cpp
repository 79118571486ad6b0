/*
 * Holds two process-wide slots, the services object and the managed clean-up hook, that other
 * layers fill and the graphics settings read through these accessors.
 */
#include "Runtime/Player/Settings/GraphicsSettingsServices.h"

#include "Runtime/Core/Services/SeamSlot.h"

namespace
{
// The base class's answers are the neutral ones.
constinit GraphicsSettingsServices s_NeutralGraphicsSettingsServices;
constinit SeamSlot<GraphicsSettingsServices*> s_GraphicsSettingsServicesSlot{&s_NeutralGraphicsSettingsServices};
constinit SeamSlot<RenderPipelineCleanupHook> s_RenderPipelineCleanupHookSlot{nullptr};
} // namespace

void SetGraphicsSettingsServices(GraphicsSettingsServices* services)
{
    s_GraphicsSettingsServicesSlot.Set(services);
}

GraphicsSettingsServices& GetGraphicsSettingsServices()
{
    // The slot starts at the neutral object, so no null test is made; the hook's slot starts null
    // instead.
    return *s_GraphicsSettingsServicesSlot.Get();
}

void SetRenderPipelineCleanupHook(RenderPipelineCleanupHook hook)
{
    s_RenderPipelineCleanupHookSlot.Set(hook);
}

RenderPipelineCleanupHook GetRenderPipelineCleanupHook()
{
    return s_RenderPipelineCleanupHookSlot.Get();
}
