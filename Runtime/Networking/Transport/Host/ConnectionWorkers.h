#pragma once
// What a host needs of the workers its connections are spread over: every connection belongs to
// one worker, whose lock covers the connection's state and the worker's timer wheel. A thread
// holds one worker's lock, or all of them taken in index order: never two others, so two threads
// cannot wait on each other. The locks are recursive, so a guard inside a guard costs nothing.
#include <cstdint>

class Mutex;
class TimerWheel;

class ConnectionWorkers
{
public:
    virtual ~ConnectionWorkers() = default;
    virtual uint32_t GetWorkerCount() const = 0;
    virtual Mutex& GetWorkerLock(uint32_t worker) = 0;
    virtual TimerWheel& GetWorkerWheel(uint32_t worker) = 0;
    /// The worker a new connection goes to (the least loaded); any thread.
    virtual uint8_t AssignConnectionWorker() = 0;
};
