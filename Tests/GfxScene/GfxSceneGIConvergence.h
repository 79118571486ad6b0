#pragma once
// The GI scenes' solve: a scene's GI data folder loaded into a runtime manager and updated in
// synchronous mode until the manager reports convergence.
//
//     const GfxSceneGIConvergence solve = ConvergeGfxSceneGI(device, gi, handle, folder, 1, 200);
//
// Main thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class EnlightenRuntimeManager;
class GfxDevice;

struct GfxSceneGIConvergence
{
    int32_t updates = 0;
    bool converged = false;
};

/// Loads `folder` for the scene `sceneHandle` into `gi` and updates it inside one device frame (the
/// Meta pass draws through the device) until it holds `systems` systems and is converged, at most
/// `maxUpdates` times.
GfxSceneGIConvergence ConvergeGfxSceneGI(GfxDevice& device, EnlightenRuntimeManager& gi, int32_t sceneHandle,
    const core::string& folder, size_t systems, int32_t maxUpdates);

/// After a change of the GI's input (an emission, a light): updates `gi` inside one device frame
/// at least twice, then until it is converged again, at most `maxUpdates` times.
GfxSceneGIConvergence ReconvergeGfxSceneGI(GfxDevice& device, EnlightenRuntimeManager& gi, size_t systems, int32_t maxUpdates);
