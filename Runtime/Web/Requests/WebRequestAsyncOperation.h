#pragma once
// The operation a script waits on for a sent request: done once the request reached its final
// state, with the mean of its upload and download progress. It holds a reference to the request;
// the request queues its completion to the main thread.
#include "Runtime/Player/Loading/AsyncOperation.h"

class WebRequest;

class WebRequestAsyncOperation final : public AsyncOperation
{
public:
    /// A new operation (label "WebRequest") holding a reference to the request, or null.
    static WebRequestAsyncOperation* Create(WebRequest& request);
    ~WebRequestAsyncOperation() override;

    /// States 3, 4 and 5.
    bool IsDone() const override;
    /// 1 when done; else the mean progress of the handlers present (0 without any), in [0, 1].
    float GetProgress() const override;
    WebRequest& GetRequest() const { return m_Request; }

private:
    explicit WebRequestAsyncOperation(WebRequest& request);

    WebRequest& m_Request;
};
