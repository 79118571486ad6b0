#pragma once
// Brings streamed texture data to the device without blocking the frame. The loading code queues
// one request per texture (AcquireRequest, fill, QueueRequest); each pass on the thread that owns
// the real device collects finished reads, runs the decrunch or conversion job where one is needed,
// uploads ready requests within the time slice, resizes or frees the ring when nothing is in
// flight, and starts the next reads into the ring through the asynchronous reader.
//
//     AsyncUploadRequest* request = GetAsyncUploadManager()->AcquireRequest();
//     ... fill it ...
//     AsyncUploadHandle handle = GetAsyncUploadManager()->QueueRequest(request);
//     ... every frame: ProcessAsyncUploadsForFrame();  until IsUploadDone(handle)
//
// One manager per process, made at runtime initialisation and destroyed at clean-up.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Files/AsyncReadManager.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID
#include "Runtime/Rendering/Textures/AsyncUploadRequest.h"

class AtomicQueue;
class GfxDevice;
class Object;
class UploadRingBuffer;

/// Read-slot status of a slot that holds no read (the reader's own values are 0 to 2).
constexpr uint32_t kAsyncUploadSlotFree = 3;

class AsyncUploadManager
{
public:
    static constexpr int32_t kReadSlotCount = 32;
    /// Records and queue nodes each pool starts with.
    static constexpr int32_t kPoolPrefill = 32;

    AsyncUploadManager();
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    /// A blank record (sequence number never 0) from the pool, or a new one. Any thread.
    AsyncUploadRequest* AcquireRequest();
    /// Appends the request to the pending queue. A request whose read size exceeds
    /// kAsyncUploadMaxRequestSize is refused with an error and finished at once (its handle is done).
    /// Any thread.
    AsyncUploadHandle QueueRequest(AsyncUploadRequest* request);
    /// Gives back a record that was never queued. Any thread.
    void ReleaseRequest(AsyncUploadRequest* request);
    static bool IsUploadDone(const AsyncUploadHandle& handle) { return handle.IsDone(); }
    /// A texture's pending upload; the empty handle for anything else or null.
    static AsyncUploadHandle GetTextureUploadHandle(Object* object);

    /// Withdraws a request whose read has not started: it finishes without reading or uploading,
    /// never touching its texture again. False when the read has started (or the handle is done);
    /// the caller then waits for the upload. Any thread.
    bool CancelRequest(const AsyncUploadHandle& handle);

    /// One pass of work with `device` (the thread that owns it); stops after uploading the request
    /// of `stopTextureID` (0 stops nothing).
    void ProcessUploads(GfxDevice& device, int32_t timeSliceMilliseconds, int32_t ringSizeMegabytes,
        TextureID stopTextureID);
    /// Passes until the handle is done, each followed by WaitForOldestRead.
    void WaitForAsyncTextureUpload(GfxDevice& device, TextureID textureID, const AsyncUploadHandle& handle,
        int32_t ringSizeMegabytes);
    /// Blocks until the oldest read in flight completes; at once when nothing is queued.
    void WaitForOldestRead();

    /// Closes the reader's cached handle of `path`, unless a read in flight uses it: then reports
    /// and returns false, leaving the file open. Main thread.
    bool CloseFile(const core::string& path);
    /// Closes every cached file when nothing is queued; otherwise reports and returns false.
    bool CloseAllFiles();

    // The counters and the ring, for statistics and tests.
    uint32_t GetReadsIssued() const { return m_ReadsIssued.load(); }
    uint32_t GetRequestsFinished() const { return m_RequestsFinished.load(); }
    uint32_t GetRequestsQueued() const { return m_RequestsQueued.load(); }
    /// The size the ring was last made for (0 without a ring); the ring itself is the next power of
    /// two (GetRingBufferSize).
    uint64_t GetRingSize() const { return m_RingSize; }
    uint64_t GetRingBufferSize() const;
    uint64_t GetRequestedRingSize() const { return m_RequestedRingSize; }
    uint64_t GetPeakRingSize() const { return m_PeakRingSize; }
    /// Status of the read slot `index` (0 to 31).
    uint32_t GetReadSlotStatus(int32_t index) const;

private:
    struct QueueNode;

    void ProcessCompletedReads();
    void IssueQueuedReads();
    /// False when the node could not be started now (kept as the held request).
    bool IssueRead(AtomicNode* node);
    void UpdateRingBuffer(int32_t ringSizeMegabytes);
    /// Finishes the held or oldest pending request without an upload when no ring of `ringBytes`
    /// can be allocated.
    void DropRequestWithoutRing(uint64_t ringBytes);
    bool UploadRequest(GfxDevice& device, AsyncUploadRequest& request);
    /// Sequence number up, reservation given back, record to the pool.
    void FinishRequest(AsyncUploadRequest* request);
    AtomicNode* AcquireNode(AtomicStack& pool, AsyncUploadRequest* request);
    void FreeRing();

    std::atomic<uint32_t> m_ReadsIssued {0};
    std::atomic<uint32_t> m_RequestsFinished {0};
    std::atomic<uint32_t> m_RequestsQueued {0};
    uint64_t m_RingSize = 0;
    uint64_t m_RequestedRingSize = 0;
    int32_t m_CompletionCursor = 0;
    int32_t m_IssueCursor = 0;
    uint64_t m_PeakRingSize = 0;
    AtomicQueue* m_PendingQueue = nullptr;
    AtomicQueue* m_ReadyQueue = nullptr;
    AtomicNode* m_HeldRequest = nullptr;
    Mutex m_Lock;
    AsyncReadCommand m_ReadSlots[kReadSlotCount];
    UploadRingBuffer* m_RingBuffer = nullptr;
    AtomicStack m_PendingNodePool;
    AtomicStack m_ReadyNodePool;
    AtomicStack m_RequestPool;
};

/// Ring bytes a request reserves: the read, each image's pad, rounded up to 4 (see the manager).
uint64_t ComputeAsyncUploadReservation(const AsyncUploadRequest& request);

/// The runtime initialisation and clean-up pair (order 0).
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();
/// The process's manager, or null outside its lifetime.
AsyncUploadManager* GetAsyncUploadManager();

/// One time slice of the current quality level's uploads on the calling thread's device.
void ProcessAsyncUploadsForFrame();

/// The two job functions; `request` is an AsyncUploadRequest.
void DoDeCruncherJob(void* request);
void ConvertUploadImagesJob(void* request);
