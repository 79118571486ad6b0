// The managed half of replacing the scriptable render pipeline asset: the pipeline manager's
// clean-up, called while the managed runtime's manager exists. Installed into the graphics
// settings' hook at runtime start-up, withdrawn at clean-up.
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Player/Settings/GraphicsSettingsServices.h"

namespace
{
void CleanupManagedRenderPipeline()
{
    if (GetMonoManager() == nullptr)
        return;
    InvokeStaticMethodOfNamespaceClass("RenderPipelineManager", "QueltEngine.Experimental.Rendering",
        "CleanupRenderPipeline", nullptr);
}

RegisterRuntimeInitializeAndCleanup g_RenderPipelineCleanupInstallation(
    [](void*) { SetRenderPipelineCleanupHook(&CleanupManagedRenderPipeline); },
    [](void*) { SetRenderPipelineCleanupHook(nullptr); }, 0, nullptr);
} // namespace
