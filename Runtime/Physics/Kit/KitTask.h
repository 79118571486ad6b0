#pragma once
// The kit's tasks and the dispatcher that runs them. A scene steps as one task handed to the
// scene's dispatcher; a light task with a reference count runs when its last reference goes, which
// is how a caller learns that a step is over.
#include <atomic>
#include <cstdint>

class KitCpuDispatcher;

/// A unit of work the dispatcher runs once: Run, then Release. Any thread.
class KitBaseTask
{
public:
    virtual void Run() = 0;
    virtual const char* GetName() const = 0;
    virtual void Release() = 0;

protected:
    ~KitBaseTask() = default;
};

/// Runs the kit's tasks; the engine puts them on its job system.
class KitCpuDispatcher
{
public:
    /// Runs task.Run() and then task.Release() on some thread, now or later.
    virtual void SubmitTask(KitBaseTask& task) = 0;
    virtual uint32_t GetWorkerCount() const = 0;

protected:
    ~KitCpuDispatcher() = default;
};

/// The scene's link to its dispatcher.
class KitTaskManager
{
public:
    explicit KitTaskManager(KitCpuDispatcher* dispatcher) : m_Dispatcher(dispatcher) {}
    KitCpuDispatcher* GetCpuDispatcher() const { return m_Dispatcher; }
    /// Through the dispatcher, or on the calling thread when there is none.
    void Submit(KitBaseTask& task);

private:
    KitCpuDispatcher* m_Dispatcher;
};

/// A task that runs when its reference count drops to zero, then passes a reference to its
/// continuation. Any thread.
class KitLightCpuTask : public KitBaseTask
{
public:
    void SetContinuation(KitTaskManager& manager, KitBaseTask* continuation)
    {
        m_TaskManager = &manager;
        m_Continuation = continuation;
        m_ReferenceCount.store(1, std::memory_order_relaxed);
    }
    void AddReference() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last reference runs the task on the calling thread and then releases it.
    void RemoveReference()
    {
        if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            Run();
            Release();
        }
    }
    int32_t GetReference() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    KitTaskManager* GetTaskManager() const { return m_TaskManager; }
    void Release() override {}

protected:
    ~KitLightCpuTask() = default;

    KitTaskManager* m_TaskManager = nullptr;
    KitBaseTask* m_Continuation = nullptr;
    std::atomic<int32_t> m_ReferenceCount{0};
};
