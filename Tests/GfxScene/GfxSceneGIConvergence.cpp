/*
 * Runs the GI manager's updates inside one device frame until it reports convergence with the
 * expected number of systems, or until a limit is reached. One function loads the scene's data
 * first, the other continues after a change; both leave synchronous mode on.
 */
#include "Tests/GfxScene/GfxSceneGIConvergence.h"

#include "Runtime/GI/Enlighten/Manager/EnlightenRuntimeManager.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"

GfxSceneGIConvergence ConvergeGfxSceneGI(GfxDevice& device, EnlightenRuntimeManager& gi, int32_t sceneHandle,
    const core::string& folder, size_t systems, int32_t maxUpdates)
{
    GfxSceneGIConvergence result;
    gi.LoadSceneGIDataFromFolder(sceneHandle, false, folder, false);
    gi.FlushUpdateManager();
    device.BeginFrame();
    // Data that is already settled needs no update. The system count keeps convergence from being
    // accepted while a different number of systems is present.
    result.converged = gi.IsConverged() && gi.GetSystems().size() == systems;
    gi.SetSynchronousMode(true);
    while (!result.converged && result.updates < maxUpdates)
    {
        gi.Update();
        ++result.updates;
        result.converged = gi.GetSystems().size() == systems && gi.IsConverged();
    }
    device.EndFrame();
    return result;
}

GfxSceneGIConvergence ReconvergeGfxSceneGI(GfxDevice& device, EnlightenRuntimeManager& gi, size_t systems, int32_t maxUpdates)
{
    // The change may not show in IsConverged before the first update takes it in.
    constexpr int32_t kLeastUpdates = 2;
    GfxSceneGIConvergence result;
    device.BeginFrame();
    gi.SetSynchronousMode(true);
    // The limit outranks the minimum: maxUpdates 1 stops after one update.
    while ((result.updates < kLeastUpdates || !result.converged) && result.updates < maxUpdates)
    {
        gi.Update();
        ++result.updates;
        result.converged = gi.GetSystems().size() == systems && gi.IsConverged();
    }
    device.EndFrame();
    return result;
}
