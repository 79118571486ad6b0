#pragma once
// A request's transfers over libcurl: one easy handle for the whole redirect chain (its cookies
// carry from hop to hop), options set anew for every attempt, the response headers and body fed
// from libcurl's callbacks on the transfer thread. libcurl never follows redirects itself, and
// speaks only http and https.
#include <cstdint>

#include "Runtime/Web/Transport/WebRequestTransport.h"

typedef void CURL;
struct curl_slist;

class CurlTransport final : public WebRequestTransport
{
public:
    /// The user agent every request sends.
    static const char* GetUserAgent();

    CurlTransport();
    ~CurlTransport() override;

    /// Both release the easy handle; the transport cannot begin again afterwards.
    void Cleanup() override;
    void OnSuccess() override { Cleanup(); }
    /// Sets the options of the attempt and hands the transport to the scheduler. A worker thread.
    int32_t Begin(const TransferParams& params) override;
    /// 10 for a response code of 400 or more, else 0.
    int32_t Finish() override;
    int64_t GetResponseCode() const override;
    bool CompletesSynchronously() const override { return false; }

    CURL* GetEasyHandle() const { return m_Easy; }
    /// The scheduler's completion of the attempt with a request error code. The transfer thread.
    void OnTransferDone(int32_t error);

private:
    // libcurl's transfer-information callback (its sizes are curl_off_t, a 64-bit signed integer).
    // Tells the download handler the final response's length once, before its first data.
    void ReportContentLength(int64_t downloadTotal);
    static int ProgressCallback(void* userData, int64_t downloadTotal, int64_t downloadNow, int64_t uploadTotal, int64_t uploadNow);
    static size_t WriteCallback(char* data, size_t size, size_t count, void* userData);
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* userData);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* userData);
    void FreeHeaderList();

    CURL* m_Easy = nullptr;
    bool m_ContentLengthReported = false;
    bool m_ContentTypeCopied = false;
    curl_slist* m_HeaderList = nullptr;
    WebResponse* m_Response = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    WebRequest* m_Request = nullptr;
};
