#pragma once
// The engine's thread: owns one OS thread and gives it a temporary allocator of its own before
// its entry function runs (and takes it back afterwards), so every engine thread can use the
// temporary memory labels.
//
// Usage: set the priority and temporary-allocator size, Run(entry, data), poll IsQuitSignaled()
// in the entry, and WaitForExit() from the owner before the Thread is destroyed. Only the owner
// calls Run, WaitForExit, SetPriority and SignalQuit.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <time.h>

enum ThreadPriority : int32_t
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread;

/// The POSIX side of a Thread.
struct PlatformThread
{
    pthread_t m_Thread = 0;
    int32_t m_DefaultPriority = 0;
    int32_t m_AffinityMask = -1;

    /// False (nothing started) when the OS refuses the thread.
    bool Create(Thread* thread, size_t stackSize, int32_t affinityMask);
    void ApplyPriority(const Thread* thread);
    void Join(const Thread* thread);
};

class Thread
{
public:
    using EntryFunction = void* (*)(void* userData);

    Thread() = default;
    /// An owner joins before destroying the thread.
    ~Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// Starts the thread. False, reported, and the thread left not running when the OS refuses.
    bool Run(EntryFunction entry, void* userData, size_t stackSize = 0, int32_t affinityMask = -1);
    /// Joins; with signalQuit the quit flag is raised first. Harmless on a thread never started.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit();
    bool IsQuitSignaled() const;
    bool IsRunning() const;

    void SetPriority(ThreadPriority priority);
    ThreadPriority GetPriority() const { return m_Priority; }

    /// Block size of the thread's temporary allocator (not the stack size); set before Run.
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }

    /// A borrowed name used in messages.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    /// Sleeps the calling thread; Sleep(0) yields the processor.
    static void Sleep(double seconds);
    /// The duration Sleep asks the OS for: whole seconds, and the rest in whole microseconds.
    static timespec SleepDuration(double seconds);

private:
    friend struct PlatformThread;
    static void* ThreadMain(void* thread);

    PlatformThread m_Thread;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    // Published with full fences: the owner's quit request reaches the polling entry function,
    // and the thread's final "not running" reaches the owner.
    std::atomic<bool> m_Running{false};
    std::atomic<bool> m_QuitRequested{false};
    ThreadPriority m_Priority = kNormalPriority;
    size_t m_TempAllocatorSize = 65536;
    const char* m_Name = "";
};
