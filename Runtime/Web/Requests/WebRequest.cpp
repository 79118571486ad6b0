#include "Runtime/Web/Requests/WebRequest.h"

#include <chrono>
#include <new>
#include <thread>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"
#include "Runtime/Web/Handlers/UploadHandler.h"
#include "Runtime/Web/Requests/RedirectResolution.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Requests/WebResponse.h"
#include "Runtime/Web/Transport/CurlTransport.h"
#include "Runtime/Web/Transport/FileTransport.h"

namespace
{
// Headers of the script that carry credentials: they do not follow a redirect to another host.
constexpr const char* kWebRequestCredentialHeaders[] = {"Authorization", "Cookie"};

template<typename T>
T* NewWebObject()
{
    void* block = AllocateMemory(sizeof(T), alignof(T), kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) T() : nullptr;
}
} // namespace

WebRequest::WebRequest()
    : m_Responses(kMemWebRequest)
    , m_URL(kMemWebRequest)
    , m_CustomMethod(kMemWebRequest)
    , m_Steps(kMemWebRequest)
    , m_HostOfHeaders(kMemWebRequest)
{
    SetRedirectLimit(kDefaultRedirectLimit);
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->RegisterRequest(this);
}

WebRequest::~WebRequest()
{
    if (WebRequestManager* manager = GetWebRequestManager())
        manager->UnregisterRequest(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (WebRequestTransport* transport = Transport())
    {
        transport->~WebRequestTransport();
        FreeMemory(transport, kMemWebRequest);
    }
    for (WebResponse* response : m_Responses)
    {
        response->~WebResponse();
        FreeMemory(response, kMemWebRequest);
    }
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
}

void WebRequest::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    Abort();
    this->~WebRequest();
    FreeMemory(this, kMemWebRequest);
}

WebRequestTransport* WebRequest::CreateTransport()
{
    if (StrNICmp(m_URL.c_str(), "file://", 7) == 0)
        return NewWebObject<FileTransport>();
    return NewWebObject<CurlTransport>();
}

void WebRequest::SetURL(const char* url)
{
    m_URL.assign(url);
}

void WebRequest::SetMethod(int32_t method)
{
    m_Method = method;
    if (method >= kMethodGet && method <= kMethodHead)
        m_CustomMethod.assign("", 0);
}

void WebRequest::SetCustomMethod(const char* method)
{
    m_CustomMethod.assign(method);
    m_Method = kMethodCustom;
}

void WebRequest::SetUploadHandler(UploadHandler* handler)
{
    if (handler != nullptr)
        handler->AddRef();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    m_UploadHandler = handler;
}

void WebRequest::SetDownloadHandler(DownloadHandler* handler)
{
    if (handler != nullptr)
        handler->AddRef();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    m_DownloadHandler = handler;
}

int32_t WebRequest::SetRequestHeader(const char* name, const char* value, bool replace)
{
    return ::SetRequestHeader(m_RequestHeaders, name, value, replace);
}

int32_t WebRequest::SetRedirectLimit(int32_t limit)
{
    if (limit > kMaxRedirectLimit || static_cast<uint32_t>(limit) < static_cast<uint32_t>(m_RedirectsFollowed))
        return kWebErrorRedirectLimitInvalid;
    m_RedirectLimit = limit < 0 ? -1 : limit;
    return kWebErrorNone;
}

void WebRequest::SetAsyncOperation(AsyncOperation* operation)
{
    if (operation != nullptr)
        operation->AddReference();
    if (m_AsyncOperation != nullptr)
        m_AsyncOperation->Release();
    m_AsyncOperation = operation;
}

int64_t WebRequest::GetResponseCode() const
{
    MutexAutoLock lock(m_ResponsesMutex);
    return m_Responses.empty() ? 0 : m_Responses.back()->GetResponseCode();
}

float WebRequest::GetDownloadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t WebRequest::GetDownloadedBytes() const
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetBytesReceived() : 0;
}

float WebRequest::GetUploadProgress() const
{
    if (IsDone())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t WebRequest::GetUploadedBytes() const
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0;
}

int32_t WebRequest::Send()
{
    if (GetState() != kStateCreated)
        return kWebErrorAlreadySent;
    MutexAutoLock lock(m_StepMutex);
    if (!m_Steps.empty() || m_Sent.load(std::memory_order_acquire))
        return kWebErrorAlreadySent;
    m_Sent.store(true, std::memory_order_release);
    PushStep(&FinishStep);
    PushStep(&TransferStep);
    PushStep(&PrepareStep);
    AddRef();
    ScheduleRunner();
    return kWebErrorNone;
}

void WebRequest::Abort()
{
    // The flag and the transport are published in opposite orders here and in the prepare step,
    // both sequentially consistent: whichever comes second sees the other, so no abort is lost.
    m_AbortRequested.store(true, std::memory_order_seq_cst);
    if (WebRequestTransport* transport = Transport())
        transport->Abort();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
}

void WebRequest::PushStep(Step step)
{
    m_Steps.push_back(step);
}

void WebRequest::ScheduleRunner()
{
    m_Fence = GetBackgroundWorker()->ScheduleJobDepends(&RunSteps, this, JobFence());
}

void WebRequest::RunSteps(void* userData)
{
    WebRequest& request = *static_cast<WebRequest*>(userData);
    request.m_StepMutex.Lock();
    while (!request.m_Steps.empty())
    {
        const Step step = request.m_Steps.back();
        request.m_Steps.pop_back();
        if (step == nullptr)
        {
            // Suspended: a transfer completion or a main-thread job schedules the next runner.
            request.m_StepMutex.Unlock();
            return;
        }
        step(request);
    }
    request.m_StepMutex.Unlock();
    request.Release();
}

void WebRequest::PrepareStep(WebRequest& request)
{
    if (UploadHandler* upload = request.m_UploadHandler)
    {
        upload->Rewind();
        if (request.m_RequestHeaders.Find("Content-Type") == nullptr && request.GetState() == kStateCreated)
        {
            const char* contentType = upload->GetContentType().empty() ? "application/octet-stream" : upload->GetContentType().c_str();
            request.SetRequestHeader("Content-Type", contentType, true);
        }
    }
    // The engine's own header is stored past the validation, which refuses the name to scripts.
    request.m_RequestHeaders.Set("X-Quelt-Version", GetEngineVersionText(), true);
    request.m_HostOfHeaders = URLAuthority(request.m_URL);
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        const int32_t started = download->OnStart();
        if (started != kWebErrorNone)
        {
            request.SetError(started);
            return;
        }
    }
    WebRequestTransport* transport = request.Transport();
    if (transport == nullptr)
    {
        transport = request.CreateTransport();
        if (transport == nullptr)
        {
            request.SetError(kWebErrorOutOfMemory);
            return;
        }
        request.m_Transport.store(transport, std::memory_order_seq_cst);
        if (request.m_AbortRequested.load(std::memory_order_seq_cst))
            transport->Abort();
    }
    request.SetError(transport->Prepare());
}

void WebRequest::TransferStep(WebRequest& request)
{
    if (request.GetError() != kWebErrorNone)
        return;
    if (!request.m_Responses.empty() && request.m_Responses.back()->IsFinal())
        return;
    if (request.m_UploadHandler != nullptr)
        request.m_UploadHandler->Rewind();
    // A redirect other than 307 re-sends the request without its body.
    const bool sendBody = request.m_Responses.empty() || !request.m_Responses.back()->IsRedirect() ||
        request.m_Responses.back()->GetResponseCode() == 307;
    WebResponse* response = NewWebObject<WebResponse>();
    bool stored = false;
    if (response != nullptr)
    {
        MutexAutoLock lock(request.m_ResponsesMutex);
        stored = request.m_Responses.push_back(response);
    }
    if (!stored)
    {
        if (response != nullptr)
        {
            response->~WebResponse();
            FreeMemory(response, kMemWebRequest);
        }
        request.SetError(kWebErrorOutOfMemory);
        return;
    }
    request.SetState(kStateTransferring);

    TransferParams params;
    params.m_URL = core::string(request.m_URL, kMemWebRequest);
    params.m_TimeoutMilliseconds = request.m_TimeoutMilliseconds;
    params.m_Method = request.m_Method;
    params.m_CustomMethod = core::string(request.m_CustomMethod, kMemWebRequest);
    params.m_ChunkedTransfer = request.m_ChunkedTransfer;
    params.m_UseHttpContinue = request.m_UseHttpContinue;
    params.m_Headers = &request.m_RequestHeaders;
    params.m_UploadHandler = sendBody ? request.m_UploadHandler : nullptr;
    params.m_DownloadHandler = request.m_DownloadHandler;
    params.m_Response = response;
    params.m_Request = &request;
    const int32_t begun = request.Transport()->Begin(params);
    request.SetError(begun);
    if (begun >= kWebErrorUnknown)
    {
        response->SetResponseCode(request.Transport()->GetResponseCode());
        return;
    }
    if (!request.Transport()->CompletesSynchronously())
    {
        request.PushStep(nullptr);
        return;
    }
    request.ApplyCompletionRule();
}

void WebRequest::OnTransferDone(int32_t error)
{
    MutexAutoLock lock(m_StepMutex);
    SetError(error);
    ApplyCompletionRule();
    ScheduleRunner();
}

void WebRequest::ApplyCompletionRule()
{
    if (IsWebRequestSuccess(GetError()))
    {
        WebResponse& response = *m_Responses.back();
        response.SetResponseCode(Transport()->GetResponseCode());
        if (response.IsRedirect())
        {
            ++m_RedirectsFollowed;
            if (m_RedirectLimit != -1 && m_RedirectLimit < m_RedirectsFollowed)
            {
                SetError(kWebErrorRedirectLimitExceeded);
                return;
            }
            if (response.GetHeaders().Find("Location") == nullptr)
            {
                SetError(kWebErrorInvalidRedirect);
                return;
            }
            PushStep(&TransferStep);
            PushStep(&RedirectMethodStep);
            PushStep(nullptr);
            GetBackgroundWorker()->QueueRequest(&ResolveRedirectOnMainThread, this);
            SetError(kWebErrorNone);
            return;
        }
        SetError(Transport()->Finish());
    }
    if (GetError() >= kWebErrorUnknown && !m_Responses.empty())
        m_Responses.back()->SetResponseCode(Transport()->GetResponseCode());
}

void WebRequest::ResolveRedirectOnMainThread(void* userData)
{
    WebRequest& request = *static_cast<WebRequest*>(userData);
    MutexAutoLock lock(request.m_StepMutex);
    const core::string location(*request.m_Responses.back()->GetHeaders().Find("Location"), kMemWebRequest);
    core::string url = ResolveRedirectUrl(request.m_URL, location);
    // The engine follows http and https only: a server may not send a request to a local file
    // or to another protocol.
    if (!url.empty() && !IsHttpOrHttpsURL(url))
        request.SetError(kWebErrorInvalidRedirect);
    else
    {
        const core::string host = URLAuthority(url);
        if (!(host == request.m_HostOfHeaders))
        {
            for (const char* name : kWebRequestCredentialHeaders)
                request.m_RequestHeaders.Remove(name);
        }
        request.m_URL = url;
    }
    request.ScheduleRunner();
}

void WebRequest::RedirectMethodStep(WebRequest& request)
{
    // A refused redirect target already ended the chain.
    if (request.GetError() != kWebErrorNone)
        return;
    const int64_t code = request.m_Responses.back()->GetResponseCode();
    if (code == 302 || code == 303)
    {
        request.m_Method = kMethodGet;
        if (request.m_DownloadHandler == nullptr)
        {
            const core::string text = FormatString("Redirect to %s expects a GET, but DownloadHandler is not set", request.m_URL.c_str());
            ReportWarning(text.c_str());
        }
    }
    request.SetError(request.Transport()->Finish());
}

void WebRequest::FinishStep(WebRequest& request)
{
    if (WebRequestTransport* transport = request.Transport())
    {
        if (IsWebRequestSuccess(request.GetError()))
            transport->OnSuccess();
        transport->Cleanup();
    }
    if (DownloadHandler* download = request.m_DownloadHandler)
    {
        while (download->IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (IsWebRequestSuccess(request.GetError()))
        {
            download->OnCompleteContent();
            if (download->RequiresMainThreadCompletion())
            {
                request.PushStep(&FinishAfterMainThread);
                request.PushStep(nullptr);
                GetBackgroundWorker()->QueueRequest(&CompleteOnMainThread, &request);
                return;
            }
            download->Complete();
        }
        else
            download->OnAbort();
    }
    request.SetFinalState();
}

void WebRequest::CompleteOnMainThread(void* userData)
{
    WebRequest& request = *static_cast<WebRequest*>(userData);
    request.m_DownloadHandler->Complete();
    MutexAutoLock lock(request.m_StepMutex);
    request.ScheduleRunner();
}

void WebRequest::FinishAfterMainThread(WebRequest& request)
{
    request.SetFinalState();
}

void WebRequest::SetFinalState()
{
    // A handler's own failure replaces a success; its 0 keeps a success without a transfer (1).
    if (m_DownloadHandler != nullptr && IsWebRequestSuccess(GetError()) && m_DownloadHandler->GetError() != kWebErrorNone)
        SetError(m_DownloadHandler->GetError());
    const int32_t error = GetError();
    SetState(IsWebRequestSuccess(error) ? kStateDone : error == kWebErrorHTTP ? kStateHTTPError : kStateFailed);
    if (m_AsyncOperation != nullptr)
    {
        // The operation's reference passes to the main-thread job.
        GetBackgroundWorker()->QueueRequest(&CompleteOperationOnMainThread, m_AsyncOperation);
        m_AsyncOperation = nullptr;
    }
}

void WebRequest::CompleteOperationOnMainThread(void* userData)
{
    AsyncOperation* operation = static_cast<AsyncOperation*>(userData);
    operation->InvokeCompletionCallbacks();
    operation->Release();
}
