#pragma once
// Start-up and shutdown of the job system: the global job queue and the background worker.
// Order: InitializeJobSystem at engine start; StopJobSystemThreads, then CleanupJobSystem at
// shutdown. All three on the main thread.

/// Creates the global queue ("Worker Thread" workers, one per usable processor beyond the first) and the background worker,
/// both sized to the calling thread's affinity mask.
void InitializeJobSystem();
/// Stops the global workers at once and lets the background workers finish their queued work.
void StopJobSystemThreads();
/// Destroys the background worker, then the global queue.
void CleanupJobSystem();
