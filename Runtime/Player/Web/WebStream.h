#pragma once
// A web stream lets an asset bundle load while it downloads: the download hands every received
// chunk to it, and it passes them to a stream load of the bundle subsystem. All streams sit in one
// global list under WebStreamMutex; the list keeps a stream alive until it completed, and the
// per-frame pass UpdateWebStreams takes complete, successful streams off it. Only then does their
// download count as done, so completion shows on the main thread in the frame after it happened.
//
// Threads: creation and Feed on the download thread; UpdateWebStreams, GetAssetBundleInstanceID,
// WaitUntilComplete and the releases on the main thread. The list links and every reference count
// change under WebStreamMutex (recursive: Detach takes it again inside UpdateWebStreams).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"

class WebStreamLoad;
struct WWWCacheKey;

/// Guards the stream list and every stream's reference count.
Mutex& WebStreamMutex();

class WebStream
{
public:
    /// Allocates a stream under "File" for the URL with the load the factory makes (none when no
    /// factory is installed or it made none: then null), linked into the list with one reference
    /// for the list and one for the caller.
    static WebStream* Create(const char* url, const WWWCacheKey& cacheKey, uint32_t crc, bool cached);
    WebStream(const WebStream&) = delete;
    WebStream& operator=(const WebStream&) = delete;

    void Retain();
    /// Drops a reference; the last one unlinks the stream, releases its load and frees it.
    void Release();

    /// Passes the bytes to the load; `finalCall` finishes it. A refusal fails the stream.
    void Feed(const uint8_t* bytes, int32_t count, bool finalCall);
    /// Failed, or complete and detached.
    bool IsDone() const;
    bool IsComplete() const { return m_Complete.load(std::memory_order_acquire); }
    bool IsFailed() const { return m_Failed.load(std::memory_order_acquire); }
    bool IsDetached() const { return m_Detached.load(std::memory_order_acquire); }
    bool IsCached() const { return m_Cached.load(std::memory_order_acquire); }
    /// The load's error text once failed (read it only after IsFailed).
    const core::string& GetError() const { return m_Error; }
    /// The size the load expects; 0 before its archive header is read or without a load.
    uint64_t GetExpectedSize() const;
    void SetPriority(int32_t priority);
    int32_t GetBytesFed() const { return m_BytesFed; }
    /// Polls every millisecond until complete; detaches a successful stream.
    void WaitUntilComplete();
    /// Marks the stream detached and drops the list's reference, when still linked.
    void Detach();
    /// The loaded bundle's instance ID; the first call completes the load. 0 for a failed stream
    /// or when no bundle came out.
    int32_t GetAssetBundleInstanceID();

private:
    friend void UpdateWebStreams();
    friend void InitWebStreamList();
    friend void CleanupWebStreamList();
    WebStream();
    ~WebStream();
    bool IsLinked() const { return m_Next != nullptr; }
    void Unlink();
    /// Drops one reference under the mutex; true when it was the last (the caller frees).
    bool DropReference();
    void Destroy();

    WebStream* m_Next = nullptr;
    WebStream* m_Previous = nullptr;
    int32_t m_ReferenceCount = 0;
    int32_t m_BytesFed = 0;
    std::atomic<bool> m_Detached{false};
    std::atomic<bool> m_Complete{false};
    std::atomic<bool> m_Failed{false};
    std::atomic<bool> m_Cached{false};
    core::string m_Error;
    WebStreamLoad* m_Load = nullptr;
    int32_t m_BundleInstanceID = 0;
};

/// Detaches every complete, successful stream of the list, oldest first. Once per frame (installed
/// as the player loop's web-stream pass). Main thread.
void UpdateWebStreams();
/// Makes the list and installs UpdateWebStreams; runtime initialisation.
void InitWebStreamList();
/// Drops the list's reference of every stream still linked and frees the list; runtime clean-up.
/// UpdateWebStreams does nothing afterwards.
void CleanupWebStreamList();
