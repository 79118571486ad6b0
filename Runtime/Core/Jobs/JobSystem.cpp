#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobQueue.h"

void InitializeJobSystem(int32_t queueWorkers)
{
    // The graphics start-up runs again after its clean-up, which leaves the job system running:
    // only what is missing is made, and a run without a queue stays without one.
    if (queueWorkers != kJobQueueWorkersNone && GetJobQueue() == nullptr)
        CreateJobQueue("Quelt Job System", "Worker Thread", queueWorkers);
    if (GetBackgroundWorker() == nullptr)
        CreateBackgroundWorker();
}

void StopJobSystemThreads()
{
    if (JobQueue* queue = GetJobQueue())
        queue->Shutdown(JobQueue::kQuitNow);
    if (BackgroundWorker* worker = GetBackgroundWorker())
        worker->Stop();
}

void CleanupJobSystem()
{
    DestroyBackgroundWorker();
    DestroyJobQueue();
}
