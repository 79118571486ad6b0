#pragma once
// How one transfer attempt of a request is carried out: libcurl for the network, the file system
// for "file://" URLs. A transport lives as long as its request and serves every hop of a
// redirect chain.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"

class DownloadHandler;
class UploadHandler;
class WebRequest;
class WebRequestHeaders;
class WebResponse;

/// What a transport needs for one attempt; everything pointed to outlives the attempt.
struct TransferParams
{
    core::string m_URL;
    uint64_t m_TimeoutMilliseconds = 0;
    int32_t m_Method = 0;
    core::string m_CustomMethod;
    bool m_ChunkedTransfer = true;
    bool m_UseHttpContinue = true;
    const WebRequestHeaders* m_Headers = nullptr;
    /// Null when the attempt sends no body.
    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    WebResponse* m_Response = nullptr;
    WebRequest* m_Request = nullptr;
};

class WebRequestTransport
{
public:
    WebRequestTransport() = default;
    WebRequestTransport(const WebRequestTransport&) = delete;
    WebRequestTransport& operator=(const WebRequestTransport&) = delete;
    virtual ~WebRequestTransport() = default;

    /// Raises the flag the transfer obeys; nothing else. Any thread.
    virtual void Abort() { m_Aborted.store(true, std::memory_order_relaxed); }
    /// Releases per-transfer resources. A worker thread (the finish step).
    virtual void Cleanup() {}
    /// Before Cleanup when the request succeeded.
    virtual void OnSuccess() {}
    /// 17 when aborted, else 0.
    virtual int32_t Prepare();
    /// Starts (or, when it completes synchronously, carries out) one attempt.
    virtual int32_t Begin(const TransferParams& params) = 0;
    /// After a complete response that is not a redirect.
    virtual int32_t Finish() = 0;
    virtual int64_t GetResponseCode() const = 0;
    virtual bool CompletesSynchronously() const { return true; }

    bool IsAborted() const { return m_Aborted.load(std::memory_order_relaxed); }

protected:
    std::atomic<bool> m_Aborted{false};
};
