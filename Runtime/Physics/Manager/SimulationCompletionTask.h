#pragma once
// The task a scene step completes: the step drops its reference when the simulation is over, which
// runs the task and sets its done flag; the waiting thread keeps the engine's job queue moving
// until then.
#include <atomic>

#include "Runtime/Physics/Kit/KitTask.h"

class KitScene;

class SimulationCompletionTask final : public KitLightCpuTask
{
public:
    /// Arms the task for one step of `scene`: one reference, no continuation, not done.
    void Prepare(KitScene& scene);
    /// Runs queued engine jobs on the calling thread until the task has run; true then.
    bool WaitUntilDone();
    bool IsDone() const { return m_Done.load(std::memory_order_acquire); }

    void Run() override { m_Done.store(true, std::memory_order_release); }
    const char* GetName() const override { return "Completion Task"; }

private:
    std::atomic<bool> m_Done{false};
    KitScene* m_Scene = nullptr;
};
