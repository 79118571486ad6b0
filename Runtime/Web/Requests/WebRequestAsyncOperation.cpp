/*
 * Ties the operation's life and progress to one request: a reference taken at construction keeps
 * the request alive for state and progress queries until the operation is destroyed.
 */
#include "Runtime/Web/Requests/WebRequestAsyncOperation.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Requests/WebRequest.h"

WebRequestAsyncOperation* WebRequestAsyncOperation::Create(WebRequest& request)
{
    void* block = AllocateMemory(sizeof(WebRequestAsyncOperation), alignof(WebRequestAsyncOperation), kMemWebRequest,
        kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) WebRequestAsyncOperation(request) : nullptr;
}

WebRequestAsyncOperation::WebRequestAsyncOperation(WebRequest& request) : AsyncOperation(kMemWebRequest), m_Request(request)
{
    m_Request.AddRef();
}

WebRequestAsyncOperation::~WebRequestAsyncOperation()
{
    // This may be the last reference, in which case the request is aborted and destroyed here.
    m_Request.Release();
}

bool WebRequestAsyncOperation::IsDone() const
{
    return m_Request.IsDone();
}

float WebRequestAsyncOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    const int handlers = (m_Request.GetUploadHandler() != nullptr ? 1 : 0) + (m_Request.GetDownloadHandler() != nullptr ? 1 : 0);
    if (handlers == 0)
        return 0.0f;
    // With both handlers, an upload at 1.0 and a download at 0.5 give 0.75.
    const float progress = (m_Request.GetUploadProgress() + m_Request.GetDownloadProgress()) / static_cast<float>(handlers);
    return progress < 0.0f ? 0.0f : progress > 1.0f ? 1.0f : progress;
}
