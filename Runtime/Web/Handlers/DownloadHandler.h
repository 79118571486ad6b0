#pragma once
// What becomes of the body of a request's final response. The transports push data in on the
// transfer thread; the request's finish step completes or aborts the handler on a worker (or has
// it completed on the main thread); scripts read the result. Handlers are shared by reference
// count; the last release may come from a worker thread.
//
// Per request: OnStart → OnReceiveContentLength (when known) → OnReceiveData (any number of
// times) → OnCompleteContent → Complete on success, or OnAbort on failure or abort.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class DownloadHandler
{
public:
    DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    /// Any thread.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Destroys and frees the handler (label "WebRequest") when the last reference goes. Any thread.
    void Release();

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr /*object*/) {}
    /// Takes body bytes; accepting fewer than offered fails the transfer. The transfer thread.
    virtual uint64_t OnReceiveData(const void* data, uint64_t length) = 0;
    /// The expected body size, announced at most once per attempt. The transfer thread.
    virtual void OnReceiveContentLength(uint64_t length) = 0;
    /// The body ended successfully. A worker thread.
    virtual void OnCompleteContent() {}
    /// Finalises the result: on a worker, or on the main thread when RequiresMainThreadCompletion.
    virtual void Complete() = 0;
    virtual bool RequiresMainThreadCompletion() const { return false; }
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetCapacity() const = 0;
    virtual uint64_t GetDataLength() const = 0;
    /// In [0, 1]. Main thread, while data arrives on another.
    virtual float GetProgress() const = 0;
    /// Records the start time; 1 when nothing needs to be transferred, another nonzero code to
    /// refuse. A worker thread (the prepare step).
    virtual int32_t OnStart();
    /// The request was aborted or failed. Any thread.
    virtual void OnAbort() {}
    virtual bool IsDone() const { return m_Done; }
    virtual int32_t GetError() const { return 0; }
    /// The finish step waits while this is true.
    virtual bool IsBusy() const { return false; }
    /// Seconds to completion at the average rate since the start.
    virtual double GetRemainingTime() const;
    /// Held by a reader of GetData while the body may still grow (a clip or movie playing a
    /// download); a handler that moves its bytes takes the same lock for the move. Any thread.
    virtual void LockData() {}
    virtual void UnlockData() {}

    ScriptingGCHandleRecord& GetScriptingHandle() { return m_ScriptingHandle; }
    uint64_t GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_relaxed); }
    const core::string& GetContentType() const { return m_ContentType; }
    /// The transfer thread, before data is delivered.
    void SetContentType(const core::string& contentType) { m_ContentType.assign(contentType.c_str(), contentType.size()); }
    /// Set by the transfer thread once the final response's headers are complete: a reader that
    /// sees it may read those headers.
    void SetReceiving(bool receiving) { m_Receiving.store(receiving, std::memory_order_release); }
    bool IsReceiving() const { return m_Receiving.load(std::memory_order_acquire); }

protected:
    virtual ~DownloadHandler();
    /// 1 when done; 0 when nothing is expected; else received ÷ expected, at most 1.
    float ProgressOf(uint64_t expected) const;
    void AddBytesReceived(uint64_t count) { m_BytesReceived.fetch_add(count, std::memory_order_relaxed); }
    void SetDone() { m_Done.store(true, std::memory_order_release); }

private:
    ScriptingGCHandleRecord m_ScriptingHandle;
    std::atomic<bool> m_Receiving{false};
    std::atomic<bool> m_Done{false};
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<uint64_t> m_BytesReceived{0};
    double m_StartTime = 0.0;
    core::string m_ContentType;
};
