#include "Runtime/Cloud/Transport/CloudWebRequest.h"

#include <chrono>
#include <thread>

#include <cstring>

#include "Runtime/Cloud/Transport/CloudEndpointPolicy.h"
#include "Runtime/Cloud/Transport/DownloadHandlerSink.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Cloud/Transport/UploadHandlerBorrowed.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Requests/WebResponse.h"

CloudWebRequest::~CloudWebRequest()
{
    Release();
}

void CloudWebRequest::Release()
{
    if (m_WebRequest != nullptr)
    {
        m_WebRequest->Release();
        m_WebRequest = nullptr;
    }
    if (m_UploadHandler != nullptr)
    {
        m_UploadHandler->Release();
        m_UploadHandler = nullptr;
    }
    if (m_DownloadHandler != nullptr)
    {
        // Before the reference goes: the web layer may still be running the transfer.
        m_DownloadHandler->Detach();
        m_DownloadHandler->Release();
        m_DownloadHandler = nullptr;
    }
}

bool CloudWebRequest::IsDone() const
{
    return m_WebRequest != nullptr && m_WebRequest->IsDone();
}

void CloudWebRequest::Abort()
{
    if (m_WebRequest == nullptr)
        return;
    if (m_WebRequest->GetState() == WebRequest::kStateTransferring)
        m_WebRequest->Abort();
    Release();
}

void CloudWebRequest::AbortAndWait(double limitSeconds)
{
    if (m_WebRequest == nullptr)
        return;
    if (!m_WebRequest->IsModifiable() && !m_WebRequest->IsDone())
    {
        // The web layer's abort reads the transport that the request's preparing step sets on a
        // worker, and the transferring state is published after it: a request still preparing is
        // aborted once it transfers. The job reaches the done state once its transport has
        // returned; the web layer offers no wake-up for that, and an aborted transfer ends within
        // a few reads.
        bool aborted = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!m_WebRequest->IsDone() && std::chrono::steady_clock::now() < end)
        {
            if (!aborted && m_WebRequest->GetState() == WebRequest::kStateTransferring)
            {
                m_WebRequest->Abort();
                aborted = true;
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Release();
}

uint32_t CloudWebRequest::GetResponseCode()
{
    if (m_WebRequest == nullptr || m_ResponseCode != 0)
        return m_ResponseCode;
    const int64_t code = m_WebRequest->GetResponseCode();
    m_ResponseCode = code > 0 && code <= int64_t(UINT32_MAX) ? static_cast<uint32_t>(code) : 0;
    return m_ResponseCode;
}

void CloudWebRequest::SetRequestHeader(const char* name, const char* value)
{
    if (std::strcmp(name, "Content-Type") == 0)
        m_ContentType = value;
    CloudRequestBase::SetRequestHeader(name, value);
}

const WebRequestHeaders& CloudWebRequest::GetResponseHeaders()
{
    if (IsDone() && m_ResponseHeaders.GetCount() == 0 && m_WebRequest->GetResponseCount() != 0)
    {
        // The first recorded response: without redirects it is also the one that gave the code.
        const WebRequestHeaders& recorded = m_WebRequest->GetResponse(0).GetHeaders();
        for (size_t i = 0; i < recorded.GetCount(); ++i)
        {
            const WebRequestHeader& entry = recorded.GetEntry(i);
            m_ResponseHeaders.Set(entry.m_Name.c_str(), entry.m_Name.size(), entry.m_Value.c_str(), entry.m_Value.size(), true);
        }
    }
    return m_ResponseHeaders;
}

bool CloudWebRequest::CreateTransport()
{
    Release();
    m_ResponseCode = 0;
    if (!IsCloudEndpointAllowed(m_Url))
    {
        core::string message("Cloud request refused: '");
        message += m_Url;
        message += "' is not an https endpoint.";
        ReportWarning(message.c_str());
        return false;
    }
    WebRequestManager* manager = GetWebRequestManager();
    m_WebRequest = manager != nullptr ? manager->CreateRequest() : nullptr;
    if (m_WebRequest == nullptr)
        return false;
    if (m_WebRequest->IsModifiable())
        m_WebRequest->SetURL(m_Url.c_str());
    if (m_UploadData != nullptr && m_UploadSize != 0)
    {
        m_UploadHandler = UploadHandlerBorrowed::Create(m_UploadData, m_UploadSize);
        if (m_UploadHandler != nullptr)
            m_UploadHandler->SetContentType(m_ContentType.c_str());
    }
    if (m_DownloadSink != nullptr)
        m_DownloadHandler = DownloadHandlerSink::Create(m_DownloadSink);
    if (m_WebRequest->IsModifiable())
    {
        m_WebRequest->SetUploadHandler(m_UploadHandler);
        m_WebRequest->SetDownloadHandler(m_DownloadHandler);
    }
    return true;
}

bool CloudWebRequest::SendWithMethod(int32_t method)
{
    if (!CreateTransport())
        return true;
    if (m_WebRequest->IsModifiable())
        m_WebRequest->SetMethod(method);
    return Send();
}

bool CloudWebRequest::SendGet()
{
    return SendWithMethod(WebRequest::kMethodGet);
}

bool CloudWebRequest::SendPost()
{
    return SendWithMethod(WebRequest::kMethodPost);
}

bool CloudWebRequest::Send()
{
    if (m_WebRequest == nullptr)
        return true;
    for (size_t i = 0; i < m_RequestHeaders.GetCount() && m_WebRequest->IsModifiable(); ++i)
    {
        // A header the layer refuses (reserved, system or malformed) is left out of the send.
        const WebRequestHeader& entry = m_RequestHeaders.GetEntry(i);
        m_WebRequest->SetRequestHeader(entry.m_Name.c_str(), entry.m_Value.c_str(), true);
    }
    return m_WebRequest->Send() != 0;
}
