#pragma once
// The one HTTP request object the cloud code talks through, so that the dispatcher and the
// downloads do not depend on the web request layer: the player's is CloudWebRequest; tests use a
// scripted one. Everything that outlives a transfer (URL, borrowed body, sink, request headers)
// lives here; each send makes a fresh transfer.
//
//     request.SetDownloadSink(&sink);
//     request.SetUrl(url);
//     request.SetRequestHeader("Accept", "*/*");
//     request.SetUploadData(body.c_str(), body.size());   // borrowed until the transfer ends
//     if (request.SendPost()) ...                          // true: the transfer did not start
//
// No lock: the owner serialises the calls that change the object.
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Web/Headers/WebRequestHeaders.h"

class CloudDownloadSink;

class CloudRequest
{
public:
    virtual ~CloudRequest() = default;

    virtual void SetUrl(const core::string& url) = 0;
    /// The bytes stay the caller's and must outlive the transfer.
    virtual void SetUploadData(const void* data, uint64_t size) = 0;
    /// Lets go of the transfer and its handlers; a transfer still running goes on unheard.
    virtual void Release() = 0;
    /// True when the transfer could not be started.
    virtual bool SendGet() = 0;
    virtual bool SendPost() = 0;
    virtual bool IsDone() const = 0;
    /// Aborts a running transfer (its sink hears of the failure), then Release.
    virtual void Abort() = 0;
    /// Transports that report completion by polling answer true once a result is ready.
    virtual bool PollResult() { return false; }
    virtual void TakeResult(void* /*value*/) {}
    /// The HTTP status of the last response of the last transfer; 0 until one is known.
    virtual uint32_t GetResponseCode() = 0;
    virtual void SetDownloadSink(CloudDownloadSink* sink) = 0;
    /// With replacement: a name set again (any letter case) takes the new value.
    virtual void SetRequestHeader(const char* name, const char* value) = 0;
    /// Null when the header is not set; names compare without regard to ASCII case.
    const core::string* GetRequestHeader(const char* name) { return GetRequestHeaders().Find(name); }
    const core::string* GetResponseHeader(const char* name) { return GetResponseHeaders().Find(name); }
    virtual const WebRequestHeaders& GetRequestHeaders() = 0;
    /// Empty until the transfer finished; then its response headers, kept until destruction.
    virtual const WebRequestHeaders& GetResponseHeaders() = 0;
};

/// What every transport keeps between sends.
class CloudRequestBase : public CloudRequest
{
public:
    void SetUrl(const core::string& url) override { m_Url.assign(url.c_str(), url.size()); }
    void SetUploadData(const void* data, uint64_t size) override
    {
        m_UploadData = data;
        m_UploadSize = size;
    }
    void SetDownloadSink(CloudDownloadSink* sink) override { m_DownloadSink = sink; }
    void SetRequestHeader(const char* name, const char* value) override { m_RequestHeaders.Set(name, value, true); }
    const WebRequestHeaders& GetRequestHeaders() override { return m_RequestHeaders; }

    const core::string& GetUrl() const { return m_Url; }
    const void* GetUploadData() const { return m_UploadData; }
    uint64_t GetUploadSize() const { return m_UploadSize; }
    CloudDownloadSink* GetDownloadSink() const { return m_DownloadSink; }

protected:
    core::string m_Url;
    const void* m_UploadData = nullptr;
    uint64_t m_UploadSize = 0;
    CloudDownloadSink* m_DownloadSink = nullptr;
    WebRequestHeaders m_RequestHeaders;
};
