#pragma once
// One background thread that reads byte ranges of files into caller-supplied buffers, so the
// serialized-file reader and the texture upload can load data without blocking the main thread.
//
// Usage: fill an AsyncReadCommand you own (path, buffer, size, offset, cancelled = 0), call
// Request, then poll `status` until it leaves 1 or call WaitDone. Keep the command alive and leave
// it alone until then. SyncRead performs a command on the calling thread through the same cache
// of open files. Commands are served strictly in request order; at most ten files stay open.
//
// There is one manager per process, made by CreateAsyncReadManager during the player's start-up
// and destroyed at shut-down; commands queued before DestroyAsyncReadManager are still served.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Files/FileAccess.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

/// Values of AsyncReadCommand::status that the manager sets; owners may use others before a request.
enum AsyncReadStatus : uint32_t
{
    kAsyncReadDone = 0,
    kAsyncReadQueued = 1,
    kAsyncReadFailed = 2,
};

/// One read, owned by its requester.
struct AsyncReadCommand
{
    /// Path of the file, as the file system resolves it.
    core::string fileName;
    /// Destination of at least `size` bytes.
    void* buffer = nullptr;
    uint64_t size = 0;
    /// Position in the file.
    uint64_t offset = 0;
    /// 0 done (all bytes read), 1 queued, 2 failed (not opened, short read or cancelled). Polled
    /// without a lock by the owner, hence atomic; set the owner's own value before first use.
    std::atomic<uint32_t> status{kAsyncReadDone};
    /// Not 0 when the read thread takes the command: it fails without reading. Any thread may set it.
    std::atomic<int32_t> cancelled{0};
    /// The owner's own reference; never read by the manager.
    void* userData = nullptr;
    /// Set while a thread waits in WaitDone (guarded by the manager's queue mutex).
    bool waiting = false;
    /// Posted when the command finishes while `waiting` is set.
    Semaphore done;
};

/// The read thread, its queue and the cache of open files.
class AsyncReadManager
{
public:
    /// Number of files the cache keeps open.
    static constexpr int kCachedFileCount = 10;

    /// Starts the read thread "AsyncReadManager". Use CreateAsyncReadManager.
    AsyncReadManager();
    /// Serves what is queued, stops the thread and closes the cached files. Use DestroyAsyncReadManager.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    /// Queues the command (status 1) and wakes the read thread; never waits for a read. Any thread.
    void Request(AsyncReadCommand& command);
    /// Returns once the command's status is no longer 1 (at once when it already is not). Any thread.
    void WaitDone(AsyncReadCommand& command);
    /// Performs the command on the calling thread through the file cache; ignores `cancelled` and
    /// never posts `done`. Any thread.
    void SyncRead(AsyncReadCommand& command);
    /// Publishes a status and wakes a waiter. Any thread.
    void SetStatus(AsyncReadCommand& command, uint32_t status);
    /// Closes the first cached file opened with this path, if any. Any thread.
    void CloseCachedFile(const core::string& path);
    /// Closes every cached file. Any thread.
    void CloseAllCachedFiles();

    /// The read thread, for its name and state.
    const Thread& GetReadThread() const { return m_Thread; }

private:
    struct CachedFile
    {
        FileReadHandle m_File;
        core::string m_Path{kMemFile};
        uint32_t m_Stamp = 0;
    };

    static void* ReadThreadEntry(void* manager);
    void ReadLoop();
    /// Under the cache mutex: the open file for the path, or null after a report.
    FileReadHandle* ObtainCachedFile(const core::string& path);
    /// Under the cache mutex: opens (or reuses) the file and reads; kAsyncReadDone or kAsyncReadFailed.
    uint32_t ReadThroughCache(AsyncReadCommand& command);
    /// Under the queue mutex: publishes the status, posting `done` when a waiter is there.
    void PublishStatusLocked(AsyncReadCommand& command, uint32_t status);

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_QueueMutex;
    Thread m_Thread;
    Semaphore m_Wakeup;
    CachedFile m_Cache[kCachedFileCount];
    uint32_t m_UseCounter = 0;
    Mutex m_CacheMutex;
    // Set under the queue mutex once the read thread has left its loop: later requests fail at once.
    bool m_ReadThreadEnded = false;
};

/// Makes the process-wide manager (label File); returns the existing one when called again. Main thread.
AsyncReadManager* CreateAsyncReadManager();
/// Serves the queued commands, stops the thread and frees the manager. Main thread, at shut-down.
void DestroyAsyncReadManager();
/// The process-wide manager, or null outside its lifetime. Any thread.
AsyncReadManager* GetAsyncReadManager();
