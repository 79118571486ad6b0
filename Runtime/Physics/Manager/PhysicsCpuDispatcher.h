#pragma once
// The kit's dispatcher over the engine's job system: each kit task becomes one job that runs the
// task and then releases it.
#include "Runtime/Physics/Kit/KitTask.h"

class PhysicsCpuDispatcher final : public KitCpuDispatcher
{
public:
    /// Any thread.
    void SubmitTask(KitBaseTask& task) override;
    /// The job system's workers plus the thread that waits for the step.
    uint32_t GetWorkerCount() const override;
};

/// The module's one dispatcher.
PhysicsCpuDispatcher& GetPhysicsCpuDispatcher();
