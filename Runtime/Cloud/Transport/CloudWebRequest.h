#pragma once
// The player's cloud request: a fresh web request of the web request layer for every send, with a
// borrowed-body upload handler and a sink-forwarding download handler. The response code is
// cached once known; the response headers are copied once the transfer is done. Only endpoints the
// endpoint policy allows are reached: a send to any other does not start.
#include <cstdint>

#include "Runtime/Cloud/Transport/CloudRequest.h"

class WebRequest;
class UploadHandlerBorrowed;
class DownloadHandlerSink;

class CloudWebRequest final : public CloudRequestBase
{
public:
    CloudWebRequest() = default;
    ~CloudWebRequest() override;
    CloudWebRequest(const CloudWebRequest&) = delete;
    CloudWebRequest& operator=(const CloudWebRequest&) = delete;

    void Release() override;
    bool SendGet() override;
    bool SendPost() override;
    bool IsDone() const override;
    void Abort() override;
    /// Aborts a sent transfer and waits until it has ended, so that nothing it reads (a borrowed
    /// body) is still in use; at most `limitSeconds`. Main thread.
    void AbortAndWait(double limitSeconds);
    uint32_t GetResponseCode() override;
    /// "Content-Type" (exactly so spelled) is also the body's content type.
    void SetRequestHeader(const char* name, const char* value) override;
    const WebRequestHeaders& GetResponseHeaders() override;

    /// Applies the headers and starts the prepared transfer; true when it did not start.
    bool Send();
    const core::string& GetContentType() const { return m_ContentType; }

private:
    /// The web request layer's method number.
    bool SendWithMethod(int32_t method);
    /// Releases the last transfer and prepares a new one; false without the web request system.
    bool CreateTransport();

    WebRequest* m_WebRequest = nullptr;
    UploadHandlerBorrowed* m_UploadHandler = nullptr;
    DownloadHandlerSink* m_DownloadHandler = nullptr;
    uint32_t m_ResponseCode = 0;
    WebRequestHeaders m_ResponseHeaders;
    core::string m_ContentType;
};
