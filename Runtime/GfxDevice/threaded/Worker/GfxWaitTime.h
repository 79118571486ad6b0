#pragma once
// The time the two sides of a threaded client's main queue spend blocked on each other, as
// process-wide totals in nanoseconds. The hooks are the queue's blocking hooks (true before a
// side sleeps, false after it wakes). Each side reads and clears its own total.
#include <cstdint>

/// The writer-blocking hook of a threaded client's main queue. Client thread.
void TrackClientWaitTime(bool blocking);
/// The reader-blocking hook of a threaded client's main queue. Worker thread.
void TrackWorkerWaitTime(bool blocking);
/// Total nanoseconds the client waited for space. Client thread.
uint64_t GetClientWaitTimeNanoseconds();
void ResetClientWaitTime();
/// Total nanoseconds the worker waited for data. Worker thread.
uint64_t GetWorkerWaitTimeNanoseconds();
void ResetWorkerWaitTime();
/// How many times the client blocked for space since the start. Any thread.
uint64_t GetClientWaitCount();
