#pragma once
// The native side of one HTTP or local file request: its configuration, its progress and its
// outcome, with one response per hop of a redirect chain. Sending never blocks: the work is cut
// into steps that run on background-worker threads, one runner at a time; the transfer itself
// runs in the transport; redirect resolution and main-thread completions are queued to the
// background worker's main-thread queue, which the player loop drains once per frame.
//
//     WebRequest* request = GetWebRequestManager()->CreateRequest();
//     request->SetURL(url);
//     request->SetDownloadHandler(buffer);
//     request->Send();
//     request->Release();   // the pipeline keeps its own reference until it is done
//
// Configuration is written only in state 1 (kStateCreated), on the thread that owns the request,
// before Send hands it to other threads. State and error code may be read from any thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Jobs/JobFence.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Web/Headers/WebRequestHeaders.h"

class AsyncOperation;
class DownloadHandler;
class UploadHandler;
class WebRequestTransport;
class WebResponse;

class WebRequest
{
public:
    enum State : int32_t
    {
        kStateCreated = 1,
        kStateTransferring = 2,
        kStateDone = 3,
        kStateFailed = 4,
        kStateHTTPError = 5,
    };
    enum Method : int32_t
    {
        kMethodGet = 0,
        kMethodPost = 1,
        kMethodPut = 2,
        kMethodHead = 3,
        kMethodCustom = 4,
    };
    static constexpr int32_t kDefaultRedirectLimit = 32;
    static constexpr int32_t kMaxRedirectLimit = 128;

    using Step = void (*)(WebRequest& request);

    /// Use WebRequestManager::CreateRequest; the constructor registers the request there.
    WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    /// Any thread.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last release aborts, destroys and frees the request (label "WebRequest"). Any thread.
    void Release();

    /// 35 unless in state 1; otherwise schedules the pipeline (prepare, transfer, finish).
    int32_t Send();
    /// Raises the transport's abort flag and aborts the download handler; changes no state and
    /// waits for nothing. Any thread.
    void Abort();

    float GetDownloadProgress() const;
    uint64_t GetDownloadedBytes() const;
    float GetUploadProgress() const;
    uint64_t GetUploadedBytes() const;

    // Configuration (state 1 only; the script API refuses changes in other states with 31).
    void SetURL(const char* url);
    const core::string& GetURL() const { return m_URL; }
    /// Methods 0 to 3; empties the custom method.
    void SetMethod(int32_t method);
    /// Stores the text and sets the method to 4.
    void SetCustomMethod(const char* method);
    int32_t GetMethod() const { return m_Method; }
    const core::string& GetCustomMethod() const { return m_CustomMethod; }
    void SetTimeout(uint64_t milliseconds) { m_TimeoutMilliseconds = milliseconds; }
    uint64_t GetTimeout() const { return m_TimeoutMilliseconds; }
    void SetChunkedTransfer(bool chunked) { m_ChunkedTransfer = chunked; }
    bool GetChunkedTransfer() const { return m_ChunkedTransfer; }
    void SetUseHttpContinue(bool use) { m_UseHttpContinue = use; }
    bool GetUseHttpContinue() const { return m_UseHttpContinue; }
    /// Takes a reference to the new handler and drops the old one's.
    void SetUploadHandler(UploadHandler* handler);
    void SetDownloadHandler(DownloadHandler* handler);
    UploadHandler* GetUploadHandler() const { return m_UploadHandler; }
    DownloadHandler* GetDownloadHandler() const { return m_DownloadHandler; }
    /// The checked header set of the script API and engine callers: 0, 32, 33 or 34.
    int32_t SetRequestHeader(const char* name, const char* value, bool replace);
    const WebRequestHeaders& GetRequestHeaders() const { return m_RequestHeaders; }
    /// 29 for a limit above 128 or below the redirects already followed; negative means unlimited.
    int32_t SetRedirectLimit(int32_t limit);
    int32_t GetRedirectLimit() const { return m_RedirectLimit; }
    int32_t GetRedirectsFollowed() const { return m_RedirectsFollowed; }
    /// Holds a reference to the operation scripts wait on; its completion runs on the main thread
    /// when the request reaches its final state.
    void SetAsyncOperation(AsyncOperation* operation);

    int32_t GetState() const { return m_State.load(std::memory_order_acquire); }
    /// State 1 and not yet sent: the state stays 1 until the transfer step starts, while the
    /// prepare step already reads the configuration on a worker, so a sent request is no longer
    /// modifiable even in state 1.
    bool IsModifiable() const { return GetState() == kStateCreated && !m_Sent.load(std::memory_order_acquire); }
    int32_t GetError() const { return m_Error.load(std::memory_order_acquire); }
    bool IsDone() const { return GetState() >= kStateDone; }
    /// Response records, one per attempt (read them once the request is done).
    size_t GetResponseCount() const { return m_Responses.size(); }
    const WebResponse& GetResponse(size_t index) const { return *m_Responses[index]; }
    /// The last response's code, 0 without one. Any thread, also while a redirect hop adds its
    /// response.
    int64_t GetResponseCode() const;

    /// The libcurl transport's completion: stores the error, applies the completion rule and
    /// schedules the runner again. The transfer thread.
    void OnTransferDone(int32_t error);

protected:
    virtual ~WebRequest();
    /// A FileTransport for "file://" URLs, else a CurlTransport (label "WebRequest"); null when the
    /// memory could not be had.
    virtual WebRequestTransport* CreateTransport();

private:
    static void RunSteps(void* userData);
    static void PrepareStep(WebRequest& request);
    static void TransferStep(WebRequest& request);
    static void RedirectMethodStep(WebRequest& request);
    static void FinishStep(WebRequest& request);
    static void FinishAfterMainThread(WebRequest& request);
    static void ResolveRedirectOnMainThread(void* userData);
    static void CompleteOnMainThread(void* userData);
    static void CompleteOperationOnMainThread(void* userData);

    void PushStep(Step step);
    /// Schedules the runner and keeps its fence. Under the step mutex.
    void ScheduleRunner();
    /// The rule shared by synchronous transports and OnTransferDone. Under the step mutex.
    void ApplyCompletionRule();
    void SetFinalState();
    void SetError(int32_t error) { m_Error.store(error, std::memory_order_release); }
    void SetState(int32_t state) { m_State.store(state, std::memory_order_release); }

    std::atomic<int32_t> m_RefCount{1};
    /// The pipeline's transport, made by its prepare step; Abort reads it from any thread.
    WebRequestTransport* Transport() const { return m_Transport.load(std::memory_order_seq_cst); }
    std::atomic<WebRequestTransport*> m_Transport{nullptr};
    /// Set by Abort before it looks for the transport, so that a transport made after that look
    /// still hears it.
    std::atomic<bool> m_AbortRequested{false};
    int32_t m_RedirectLimit = kDefaultRedirectLimit;
    int32_t m_RedirectsFollowed = 0;
    WebRequestHeaders m_RequestHeaders;
    dynamic_array<WebResponse*> m_Responses;
    // Guards the list's growth (a hop's worker) against readers of the last code (scripts).
    mutable Mutex m_ResponsesMutex;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    core::string m_URL;
    int32_t m_Method = kMethodGet;
    core::string m_CustomMethod;
    std::atomic<int32_t> m_Error{0};
    std::atomic<int32_t> m_State{kStateCreated};
    std::atomic<bool> m_Sent{false};
    dynamic_array<Step> m_Steps;
    Mutex m_StepMutex;
    AsyncOperation* m_AsyncOperation = nullptr;
    JobFence m_Fence;
    uint64_t m_TimeoutMilliseconds = 0;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    // Script headers that must not follow the request to another host; cleared once dropped.
    core::string m_HostOfHeaders;
};
