#include "Runtime/Core/Jobs/JobSystem.h"

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Jobs/JobQueue.h"

void InitializeJobSystem()
{
    CreateJobQueue("Quelt Job System", "Worker Thread", -1);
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
