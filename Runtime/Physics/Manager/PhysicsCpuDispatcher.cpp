#include "Runtime/Physics/Manager/PhysicsCpuDispatcher.h"

#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/JobScheduling.h"

namespace
{
void RunKitTaskJob(void* userData)
{
    KitBaseTask* task = static_cast<KitBaseTask*>(userData);
    task->Run();
    task->Release();
}
} // namespace

void PhysicsCpuDispatcher::SubmitTask(KitBaseTask& task)
{
    // Nobody waits on the fence: the kit tells its end through its own tasks.
    JobFence fence;
    ScheduleJob(fence, &RunKitTaskJob, &task, kJobScheduleReadyAtOnce);
    ClearFenceWithoutSync(fence);
}

uint32_t PhysicsCpuDispatcher::GetWorkerCount() const
{
    return static_cast<uint32_t>(GetJobQueueWorkerCount()) + 1;
}

PhysicsCpuDispatcher& GetPhysicsCpuDispatcher()
{
    static PhysicsCpuDispatcher dispatcher;
    return dispatcher;
}
