#pragma once
// The legacy download ("WWW"): an abstract, reference-counted download that owns what every
// backend shares (error text, cache parameters, response header text, thread priority, the web
// stream) and the rules that do not depend on the transfer: when it counts as done, how its error
// text is composed, and how received bytes reach a web stream. The web module installs the backend
// that WWW::Create makes (a download thread over libcurl); the bundle cache derives the cached
// download (WWWCached).
//
//     WWW* download = WWW::Create("http://host/bundle", nullptr, -1, WWWHeaders(), false, WWWCacheKey(), 0);
//     ... download->IsDone() ... download->GetError() ...
//     download->Release();
//
// Threads: a backend's download thread writes the error text, the header text and the data; the
// main thread reads them. The error text is guarded by the error mutex, the data and header text
// by the backend's data lock (LockPartialData), the reference count is atomic.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <new>
#include <utility>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Memory/STLAllocator.h"

class WebStream;

/// Request headers: one value per name, names ordered by plain byte comparison.
using WWWHeaders = std::map<core::string, core::string, std::less<core::string>,
    stl_allocator<std::pair<const core::string, core::string>, kMemWebRequest>>;

/// Where the bundle cache keeps a downloaded bundle: its name and version hash.
struct WWWCacheKey
{
    core::string name;
    Hash128 hash;
};

/// Makes the backend download for WWW::Create (headers already completed) and starts it; never
/// null. Installed by the web module.
using WWWFactoryHook = class WWW* (*)(const char* url, const uint8_t* postData, int32_t postLength,
    const WWWHeaders& headers, bool cached, const WWWCacheKey& cacheKey, uint32_t crc);
/// Installs the backend factory (null: none; downloads are then created failed with "No web
/// backend" and no thread).
void SetWWWFactoryHook(WWWFactoryHook hook);

class WWW
{
public:
    /// A download allocated under `label`, reference count 1, thread priority 2, no stream.
    WWW(MemLabelIdentifier label, bool cached, const WWWCacheKey& cacheKey, uint32_t crc);
    WWW(const WWW&) = delete;
    WWW& operator=(const WWW&) = delete;

    /// Creates and starts a download of the URL: post data may be null, a negative length means
    /// none. "http" URLs (case-sensitive, so "https" too) get the header "X-Quelt-Version" set to
    /// the engine version. Reference count 1, never null. Main thread.
    static WWW* Create(const char* url, const uint8_t* postData, int32_t postLength, const WWWHeaders& headers,
        bool cached, const WWWCacheKey& cacheKey, uint32_t crc);

    /// Adds a reference. Any thread.
    void Retain() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops a reference; the last one destroys the download and frees it. Any thread.
    void Release();
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }

    // The virtual operations, in their fixed order.

    /// Waits until done, then the data.
    virtual const uint8_t* GetData() = 0;
    /// The data received so far, without waiting; bracket with LockPartialData while running.
    virtual const uint8_t* GetPartialData() const = 0;
    /// Waits until done, then the received byte count.
    virtual size_t GetSize() = 0;
    /// The byte count received so far.
    virtual size_t GetPartialSize() const = 0;
    /// 0 when done, else the estimated seconds left.
    virtual double GetETA() const = 0;
    virtual void LockPartialData() = 0;
    virtual void UnlockPartialData() = 0;
    /// Sets "WWW request was cancelled" and stops a running transfer; a finished download keeps
    /// its data.
    virtual void Cancel() = 0;
    /// With a web stream: failed, or complete and taken off the stream list, or never to complete
    /// (its download thread ended without the final bytes); otherwise whether the download thread
    /// has ended.
    virtual bool IsDone() const;
    virtual float GetProgress() const = 0;
    virtual float GetUploadProgress() const = 0;
    /// The error text, or the failed web stream's error followed by " URL: " and the URL (stored
    /// for later calls), or null.
    virtual const char* GetError();
    virtual void SetError(const char* text);
    virtual const char* GetUrl() const = 0;
    /// A copy of the response header text received so far.
    virtual core::string GetResponseHeaders();
    /// Whether the data may be read now; logs why not.
    virtual bool HasDownloadedOrMayBlock() = 0;
    /// Returns when the transfer has ended and a web stream is complete.
    virtual void BlockUntilDone() = 0;
    /// 0 for the network download, 2 for the cached one.
    virtual int32_t GetType() const = 0;
    /// The web stream without adding a reference, or null.
    virtual WebStream* GetWebStream() const { return m_WebStream.load(std::memory_order_acquire); }
    /// With a web stream, whether it stored the bundle in the cache; otherwise the cached flag.
    virtual bool IsCached() const;
    virtual int32_t GetThreadPriority() const { return m_ThreadPriority; }
    /// Stores the priority and passes it to the web stream.
    virtual void SetThreadPriority(int32_t priority);
    virtual void* GetUserData() const { return m_UserData; }
    virtual void SetUserData(void* userData) { m_UserData = userData; }
    virtual bool IsDownloadThreadDone() const = 0;

    /// The label the download was allocated under.
    MemLabelIdentifier GetMemoryLabel() const { return m_MemLabel; }
    const WWWCacheKey& GetCacheKey() const { return m_CacheKey; }
    uint32_t GetCrc() const { return m_Crc; }

protected:
    /// Releases the web stream. Only Release destroys a download.
    virtual ~WWW();

    /// Hands the bytes received since the last call to the web stream; the first call decides,
    /// from the bytes received by then, whether there is a stream at all. `finalCall` once the
    /// transfer ended without error. The backend's download thread.
    void FeedWebStream(bool finalCall);

private:
    // Published by the download thread when its first bytes turn out to be an archive.
    std::atomic<WebStream*> m_WebStream{nullptr};
    bool m_StreamInspected = false;
    int32_t m_BytesFed = 0;
    void* m_UserData = nullptr;
    core::string m_Error;
    Mutex m_ErrorMutex;
    bool m_Cached = false;
    WWWCacheKey m_CacheKey;
    uint32_t m_Crc = 0;
    int32_t m_ThreadPriority = 2;

protected:
    core::string m_ResponseHeaders;

private:
    std::atomic<int32_t> m_ReferenceCount{1};
    MemLabelIdentifier m_MemLabel;
};

/// Allocates a download under `label` and constructs it with (label, arguments...). Main thread.
template<typename Download, typename... Arguments>
Download* CreateWWW(MemLabelIdentifier label, Arguments&&... arguments)
{
    void* memory = AllocateMemory(sizeof(Download), alignof(Download), label, kAllocateOptionNone, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) Download(label, std::forward<Arguments>(arguments)...) : nullptr;
}
