#pragma once
// The asynchronous unload of one scene through the preload queue. The preload thread has nothing
// to do for it; the main thread's integration looks the scene up by its handle (so a scene that
// left the scene list meanwhile is simply not found), unloads it and drops it from the list.
#include <cstdint>

#include "Runtime/Player/Loading/PreloadManagerOperation.h"

class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    /// An operation allocated under `label` for the scene with that handle.
    UnloadSceneOperation(MemLabelIdentifier label, int32_t sceneHandle);

    /// Nothing: the unload is main-thread work. Preload thread.
    void Perform() override;
    /// Unloads the scene when it still exists, forgets the handle; progress 1. Main thread.
    void IntegrateMainThread() override;

    /// The handle still to unload; 0 once integrated.
    int32_t GetSceneHandle() const { return m_SceneHandle; }

private:
    int32_t m_SceneHandle;
};
