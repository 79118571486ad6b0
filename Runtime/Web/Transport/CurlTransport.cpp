#include "Runtime/Web/Transport/CurlTransport.h"

#include <cstdio>

#include <curl/curl.h>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"
#include "Runtime/Web/Handlers/UploadHandler.h"
#include "Runtime/Web/Headers/WebRequestHeaders.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Requests/WebResponse.h"
#include "Runtime/Web/Transport/CurlSetup.h"
#include "Runtime/Web/Transport/CurlTransferScheduler.h"

namespace
{
bool CurlAppendHeaderLine(curl_slist*& list, const char* line)
{
    curl_slist* appended = curl_slist_append(list, line);
    if (appended == nullptr)
        return false;
    list = appended;
    return true;
}
} // namespace

const char* CurlTransport::GetUserAgent()
{
    static const char* s_UserAgent = [] {
        static char text[256];
        std::snprintf(text, sizeof(text), "QueltPlayer/%s (QueltWebRequest/1.0, libcurl/7.51.0-DEV)", GetEngineVersionText());
        return text;
    }();
    return s_UserAgent;
}

CurlTransport::CurlTransport()
{
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->AddCurlUser();
    else
        AcquireCurlGlobal();
    m_Easy = curl_easy_init();
}

CurlTransport::~CurlTransport()
{
    FreeHeaderList();
    if (m_Easy != nullptr)
        curl_easy_cleanup(m_Easy);
    m_Easy = nullptr;
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->RemoveCurlUser();
    else
        ReleaseCurlGlobal();
}

void CurlTransport::FreeHeaderList()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
}

void CurlTransport::Cleanup()
{
    if (m_Easy != nullptr)
        curl_easy_cleanup(m_Easy);
    m_Easy = nullptr;
}

int32_t CurlTransport::Begin(const TransferParams& params)
{
    if (IsAborted())
        return kWebErrorAborted;
    if (m_Easy == nullptr)
        return kWebErrorBackendInitialization;
    m_ContentLengthReported = false;
    m_ContentTypeCopied = false;
    m_UploadHandler = params.m_UploadHandler;
    m_DownloadHandler = params.m_DownloadHandler;

    CURL* easy = m_Easy;
    curl_easy_setopt(easy, CURLOPT_URL, params.m_URL.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, GetUserAgent());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    // A URL or a redirect may name any scheme libcurl knows; the engine speaks http and https only.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (params.m_TimeoutMilliseconds != 0)
    {
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(params.m_TimeoutMilliseconds));
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(params.m_TimeoutMilliseconds));
    }
    SetupCurlProxy(easy, params.m_URL.c_str());
    FreeHeaderList();

    bool listed = true;
    uint64_t bodySize = 0;
    const bool custom = params.m_Method == WebRequest::kMethodCustom;
    if (!custom)
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
    switch (params.m_Method)
    {
        case WebRequest::kMethodGet:
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            break;
        case WebRequest::kMethodPost:
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
            listed = CurlAppendHeaderLine(m_HeaderList, params.m_ChunkedTransfer ? "Transfer-Encoding: chunked" : "Transfer-Encoding: identity");
            // Without a handler libcurl still must not read its default source (standard input).
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            bodySize = m_UploadHandler != nullptr ? m_UploadHandler->GetRemainingLength() : 0;
            // A chunked body has no size in advance: with a size of 0 libcurl would send the
            // chunked header and then wait for a body it never asks for.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, params.m_ChunkedTransfer ? curl_off_t(-1) : static_cast<curl_off_t>(bodySize));
            break;
        case WebRequest::kMethodHead:
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            break;
        case WebRequest::kMethodCustom:
            if (params.m_CustomMethod.empty())
                return kWebErrorInvalidMethod;
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, params.m_CustomMethod.c_str());
            [[fallthrough]];
        case WebRequest::kMethodPut:
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadCallback);
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            bodySize = m_UploadHandler != nullptr ? m_UploadHandler->GetRemainingLength() : 0;
            curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(bodySize));
            break;
        default:
            return kWebErrorInvalidMethod;
    }
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    if (!params.m_UseHttpContinue || bodySize == 0)
        listed = listed && CurlAppendHeaderLine(m_HeaderList, "Expect:");
    if (params.m_Headers != nullptr)
    {
        core::string line(kMemTempAlloc);
        for (size_t i = 0; i < params.m_Headers->GetCount() && listed; ++i)
        {
            const WebRequestHeader& header = params.m_Headers->GetEntry(i);
            line.assign(header.m_Name.c_str(), header.m_Name.size());
            line.append(": ");
            line.append(header.m_Value);
            listed = CurlAppendHeaderLine(m_HeaderList, line.c_str());
        }
    }
    if (!listed)
        return kWebErrorOutOfMemory;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_HeaderList);
    if (IsAborted())
        return kWebErrorAborted;
    m_Response = params.m_Response;
    m_Request = params.m_Request;
    if (!GetCurlTransferScheduler()->Add(this))
    {
        m_Response = nullptr;
        return kWebErrorOutOfMemory;
    }
    return kWebErrorNone;
}

int32_t CurlTransport::Finish()
{
    FreeHeaderList();
    return GetResponseCode() >= 400 ? kWebErrorHTTP : kWebErrorNone;
}

int64_t CurlTransport::GetResponseCode() const
{
    long code = 0;
    if (m_Easy != nullptr)
        curl_easy_getinfo(m_Easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

void CurlTransport::OnTransferDone(int32_t error)
{
    m_Response = nullptr;
    m_Request->OnTransferDone(error);
}

int CurlTransport::ProgressCallback(void* userData, int64_t downloadTotal, int64_t, int64_t, int64_t)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(userData);
    if (transport.IsAborted())
        return 1;
    transport.ReportContentLength(downloadTotal);
    return 0;
}

void CurlTransport::ReportContentLength(int64_t downloadTotal)
{
    if (m_ContentLengthReported || downloadTotal <= 0 || m_DownloadHandler == nullptr)
        return;
    // Only the final response's length matters: a redirect's body is discarded.
    if (WebResponse::IsRedirectCode(GetResponseCode()))
        return;
    m_DownloadHandler->OnReceiveContentLength(static_cast<uint64_t>(downloadTotal));
    m_ContentLengthReported = true;
}

size_t CurlTransport::WriteCallback(char* data, size_t size, size_t count, void* userData)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(userData);
    if (transport.IsAborted())
        return 0;
    const int64_t code = transport.GetResponseCode();
    if (transport.m_Response != nullptr)
        transport.m_Response->SetResponseCode(code);
    const size_t length = size * count;
    if (WebResponse::IsRedirectCode(code) || transport.m_DownloadHandler == nullptr)
        return length; // a redirect's body is not the result
    // The body can come before the next progress call: a handler hears the length first.
    if (!transport.m_ContentLengthReported)
    {
        curl_off_t total = -1;
        if (curl_easy_getinfo(transport.m_Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) == CURLE_OK)
            transport.ReportContentLength(static_cast<int64_t>(total));
    }
    DownloadHandler& handler = *transport.m_DownloadHandler;
    handler.SetReceiving(true);
    if (!transport.m_ContentTypeCopied && transport.m_Response != nullptr)
    {
        if (const core::string* contentType = transport.m_Response->GetHeaders().Find("Content-Type"))
            handler.SetContentType(*contentType);
        transport.m_ContentTypeCopied = true;
    }
    return static_cast<size_t>(handler.OnReceiveData(data, length));
}

size_t CurlTransport::ReadCallback(char* buffer, size_t size, size_t count, void* userData)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(userData);
    if (transport.IsAborted() || transport.m_UploadHandler == nullptr)
        return CURL_READFUNC_ABORT;
    const uint64_t read = transport.m_UploadHandler->Read(buffer, size, count);
    if (read == UploadHandler::kReadFailure)
        return CURL_READFUNC_ABORT;
    return static_cast<size_t>(read);
}

size_t CurlTransport::HeaderCallback(char* data, size_t size, size_t count, void* userData)
{
    CurlTransport& transport = *static_cast<CurlTransport*>(userData);
    const size_t length = size * count;
    if (length != 0 && transport.m_Response != nullptr)
        ParseHeaderBlock(transport.m_Response->GetHeaders(), data, length);
    return length;
}
