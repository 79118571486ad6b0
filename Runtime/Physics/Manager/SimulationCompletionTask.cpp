#include "Runtime/Physics/Manager/SimulationCompletionTask.h"

#include <thread>

#include "Runtime/Core/Jobs/JobScheduling.h"
#include "Runtime/Physics/Kit/KitScene.h"

void SimulationCompletionTask::Prepare(KitScene& scene)
{
    SetContinuation(*scene.GetTaskManager(), nullptr);
    m_Done.store(false, std::memory_order_relaxed);
    m_Scene = &scene;
}

bool SimulationCompletionTask::WaitUntilDone()
{
    while (!IsDone())
    {
        // The step is itself a queued job: running it here is the usual way it ends without workers.
        if (!ExecuteOneQueuedJob())
            std::this_thread::yield();
    }
    return true;
}
