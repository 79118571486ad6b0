#pragma once
// Start-up and shutdown of the job system: the global job queue and the background worker.
// Order: InitializeJobSystem at engine start; StopJobSystemThreads, then CleanupJobSystem at
// shutdown. All three on the main thread.
#include <cstdint>

/// InitializeJobSystem's request for one "Worker Thread" per usable processor beyond the first.
constexpr int32_t kJobQueueWorkersPerProcessor = -1;
/// InitializeJobSystem's request for no global queue: every job runs on the thread that schedules it.
constexpr int32_t kJobQueueWorkersNone = 0;

/// Creates whichever of the two is missing: the global queue ("Worker Thread" workers as
/// `queueWorkers` asks: kJobQueueWorkersPerProcessor, kJobQueueWorkersNone or a count, kept within
/// 1..128) and the background worker, both sized to the calling thread's affinity mask.
void InitializeJobSystem(int32_t queueWorkers = kJobQueueWorkersPerProcessor);
/// Stops the global workers at once and lets the background workers finish their queued work.
void StopJobSystemThreads();
/// Destroys the background worker, then the global queue.
void CleanupJobSystem();
