/*
 * Sends a report body as a web request without waiting for the answer, and lets another poster
 * take its place. The result tells only whether the request started, not whether the server
 * accepted it.
 */
#include "Runtime/Cloud/CrashReports/CrashReportPoster.h"

#include "Runtime/Web/Handlers/UploadHandlerRaw.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestManager.h"

namespace
{
class WebCrashReportPoster final : public CrashReportPoster
{
public:
    bool Post(const core::string& url, const core::string& body) override
    {
        WebRequestManager* manager = GetWebRequestManager();
        WebRequest* request = manager != nullptr ? manager->CreateRequest() : nullptr;
        if (request == nullptr)
            return false;
        UploadHandlerRaw* upload = UploadHandlerRaw::Create(body.c_str(), body.size());
        if (upload == nullptr)
        {
            // From CreateRequest on, this function holds a reference, so each way out has to
            // release it.
            request->Release();
            return false;
        }
        upload->SetContentType("application/json");
        request->SetURL(url.c_str());
        request->SetMethod(WebRequest::kMethodPost);
        request->SetRequestHeader("Content-Type", "application/json", true);
        // The request holds its own reference to the body from here on.
        request->SetUploadHandler(upload);
        upload->Release();
        // Send returns 0 when the request has started; other values count as not started, and the
        // reporter then keeps its count.
        const bool started = request->Send() == 0;
        request->Release();
        return started;
    }
};

WebCrashReportPoster s_WebPoster;
CrashReportPoster* s_Poster = nullptr;
} // namespace

CrashReportPoster& GetCrashReportPoster()
{
    return s_Poster != nullptr ? *s_Poster : s_WebPoster;
}

void SetCrashReportPoster(CrashReportPoster* poster)
{
    // Only the pointer is kept: the caller still owns the poster and must keep it alive while it
    // is installed.
    s_Poster = poster;
}
