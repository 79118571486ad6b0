// The internal calls of QueltWebRequest: the wrapper's first field holds its native request (one
// reference). Configuration changes only while the request is modifiable (state 1 and not yet
// sent); every refusal is raised after the call's engine strings are gone (a raise does not return).
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Web/Bindings/DownloadHandlerManagedMethods.h"
#include "Runtime/Web/Bindings/QueltWebRequestBindings.h"
#include "Runtime/Web/Bindings/WebHandlerBinding.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"
#include "Runtime/Web/Handlers/UploadHandler.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Requests/WebRequestAsyncOperation.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Requests/WebRequestManager.h"
#include "Runtime/Web/Requests/WebResponse.h"

namespace
{
constexpr const char* kRequestDestroyed = "QueltWebRequest has already been destroyed";

WebRequest* RequestOfWrapper(ScriptingObjectPtr self)
{
    return static_cast<WebRequest*>(GetWrapperNativePointer(self));
}

WebRequest& RequestOrRaise(ScriptingObjectPtr self)
{
    WebRequest* request = RequestOfWrapper(self);
    if (request == nullptr)
        RaiseNullReferenceExceptionMessage("%s", kRequestDestroyed);
    return *request;
}

/// The request, refusing with `sentText` once it is no longer modifiable.
WebRequest& ModifiableRequestOrRaise(ScriptingObjectPtr self, const char* sentText)
{
    WebRequest& request = RequestOrRaise(self);
    if (!request.IsModifiable())
        RaiseInvalidOperationException("%s", sentText);
    return request;
}

void RaiseErrorCodeUnlessNone(int32_t error)
{
    if (error == kWebErrorNone)
        return;
    const char* text = WebRequestErrorString(error);
    RaiseInvalidOperationException("%s", text != nullptr ? text : "");
}

core::string RequestArgumentText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

ScriptingStringPtr ManagedString(const core::string& text)
{
    return ScriptingStringFromUTF8Length(text.c_str(), static_cast<uint32_t>(text.size()));
}

const WebRequestHeaders* LastResponseHeaders(const WebRequest& request)
{
    return request.GetResponseCount() != 0 ? &request.GetResponse(request.GetResponseCount() - 1).GetHeaders() : nullptr;
}

bool ReceivingFinalBody(const WebRequest& request)
{
    const DownloadHandler* handler = request.GetDownloadHandler();
    return handler != nullptr && handler->IsReceiving();
}

void QueltWebRequest_InternalCreate(ScriptingObjectPtr self)
{
    WebRequestManager* manager = GetWebRequestManager();
    WebRequest* request = manager != nullptr ? manager->CreateRequest() : nullptr;
    if (request == nullptr)
    {
        ReportError("Unable to initialize QueltWebRequest");
        return;
    }
    ConnectWrapperToNative(self, static_cast<void*>(request));
}

void QueltWebRequest_InternalDestroy(ScriptingObjectPtr self)
{
    WebRequest* request = RequestOfWrapper(self);
    if (request == nullptr)
        return;
    request->Abort();
    ConnectWrapperToNative(self, static_cast<void*>(nullptr));
    request->Release();
}

ScriptingObjectPtr QueltWebRequest_InternalBegin(ScriptingObjectPtr self)
{
    WebRequest& request = RequestOrRaise(self);
    if (!request.IsModifiable())
        RaiseInvalidOperationException("QueltWebRequest has already been sent; cannot begin sending the request again");
    ScriptingClassPtr operationClass = GetDownloadHandlerManagedMethods().webRequestAsyncOperation;
    WebRequestAsyncOperation* operation = WebRequestAsyncOperation::Create(request);
    if (operation == nullptr)
        RaiseInvalidOperationException("Out of memory");
    request.SetAsyncOperation(operation);
    const int32_t result = request.Send();
    if (result > kWebErrorNoTransferNeeded)
    {
        request.SetAsyncOperation(nullptr);
        operation->Release();
        RaiseErrorCodeUnlessNone(result);
    }
    ScriptingObjectPtr wrapper = operationClass != nullptr ? NewScriptingObject(operationClass) : nullptr;
    if (wrapper == nullptr)
    {
        // The request runs on; only no script can wait on it.
        operation->Release();
        return nullptr;
    }
    ConnectWrapperToNative(wrapper, static_cast<void*>(static_cast<AsyncOperation*>(operation)));
    operation->SetManagedObject(wrapper);
    return wrapper;
}

void QueltWebRequest_InternalAbort(ScriptingObjectPtr self)
{
    RequestOrRaise(self).Abort();
}

constexpr const char* kMethodSent = "QueltWebRequest has already been sent and its request method can no longer be altered";

void QueltWebRequest_InternalSetMethod(ScriptingObjectPtr self, int32_t method)
{
    ModifiableRequestOrRaise(self, kMethodSent).SetMethod(method);
}

void QueltWebRequest_InternalSetCustomMethod(ScriptingObjectPtr self, ScriptingStringPtr method)
{
    WebRequest& request = ModifiableRequestOrRaise(self, kMethodSent);
    bool sent = false;
    {
        const core::string text = RequestArgumentText(method);
        sent = !request.IsModifiable();
        if (!sent)
            request.SetCustomMethod(text.c_str());
    }
    if (sent)
        RaiseErrorCodeUnlessNone(kWebErrorCannotModify);
}

int32_t QueltWebRequest_InternalGetMethod(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetMethod();
}

ScriptingStringPtr QueltWebRequest_InternalGetCustomMethod(ScriptingObjectPtr self)
{
    return ManagedString(RequestOrRaise(self).GetCustomMethod());
}

bool HasFailed(const WebRequest& request)
{
    const int32_t state = request.GetState();
    return state == WebRequest::kStateFailed || state == WebRequest::kStateHTTPError;
}

int32_t QueltWebRequest_InternalGetError(ScriptingObjectPtr self)
{
    const WebRequest& request = RequestOrRaise(self);
    return HasFailed(request) ? request.GetError() : kWebErrorNone;
}

ScriptingStringPtr QueltWebRequest_get_error(ScriptingObjectPtr self)
{
    const WebRequest& request = RequestOrRaise(self);
    const char* text = HasFailed(request) ? WebRequestErrorString(request.GetError()) : nullptr;
    return text != nullptr ? ScriptingStringFromUTF8(text) : nullptr;
}

bool QueltWebRequest_get_useHttpContinue(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetUseHttpContinue();
}

void QueltWebRequest_set_useHttpContinue(ScriptingObjectPtr self, bool use)
{
    ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent and its 100-Continue setting cannot be altered")
        .SetUseHttpContinue(use);
}

ScriptingStringPtr QueltWebRequest_InternalGetUrl(ScriptingObjectPtr self)
{
    return ManagedString(RequestOrRaise(self).GetURL());
}

void QueltWebRequest_InternalSetUrl(ScriptingObjectPtr self, ScriptingStringPtr url)
{
    WebRequest& request = ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent and its URL cannot be altered");
    bool sent = false;
    {
        const core::string text = RequestArgumentText(url);
        sent = !request.IsModifiable();
        if (!sent)
            request.SetURL(text.c_str());
    }
    if (sent)
        RaiseErrorCodeUnlessNone(kWebErrorCannotModify);
}

int64_t QueltWebRequest_get_responseCode(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetResponseCode();
}

float QueltWebRequest_get_uploadProgress(ScriptingObjectPtr self)
{
    const WebRequest& request = RequestOrRaise(self);
    return request.GetState() == WebRequest::kStateCreated ? -1.0f : request.GetUploadProgress();
}

bool QueltWebRequest_get_isModifiable(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).IsModifiable();
}

bool QueltWebRequest_get_isDone(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).IsDone();
}

bool QueltWebRequest_get_isNetworkError(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetState() == WebRequest::kStateFailed;
}

bool QueltWebRequest_get_isHttpError(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetState() == WebRequest::kStateHTTPError;
}

float QueltWebRequest_get_downloadProgress(ScriptingObjectPtr self)
{
    const WebRequest& request = RequestOrRaise(self);
    return request.GetState() == WebRequest::kStateCreated ? -1.0f : request.GetDownloadProgress();
}

uint64_t QueltWebRequest_get_uploadedBytes(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetUploadedBytes();
}

uint64_t QueltWebRequest_get_downloadedBytes(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetDownloadedBytes();
}

int32_t QueltWebRequest_get_redirectLimit(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetRedirectLimit();
}

void QueltWebRequest_set_redirectLimit(ScriptingObjectPtr self, int32_t limit)
{
    WebRequest& request =
        ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent and its redirect limit cannot be altered");
    if (limit > WebRequest::kMaxRedirectLimit)
        RaiseArgumentException("Cannot set a redirect limit higher than %d redirects", WebRequest::kMaxRedirectLimit);
    RaiseErrorCodeUnlessNone(request.SetRedirectLimit(limit));
}

bool QueltWebRequest_get_chunkedTransfer(ScriptingObjectPtr self)
{
    return RequestOrRaise(self).GetChunkedTransfer();
}

void QueltWebRequest_set_chunkedTransfer(ScriptingObjectPtr self, bool chunked)
{
    ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent and its chunked transfer encoding setting cannot be altered")
        .SetChunkedTransfer(chunked);
}

ScriptingStringPtr FindHeader(const WebRequestHeaders* headers, ScriptingStringPtr name)
{
    if (headers == nullptr)
        return nullptr;
    const core::string* value = nullptr;
    {
        const core::string text = RequestArgumentText(name);
        value = headers->Find(text.c_str(), text.size());
    }
    return value != nullptr ? ManagedString(*value) : nullptr;
}

ScriptingStringPtr QueltWebRequest_GetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    return FindHeader(&RequestOrRaise(self).GetRequestHeaders(), name);
}

void QueltWebRequest_InternalSetRequestHeader(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingStringPtr value)
{
    WebRequest& request =
        ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent and its request headers cannot be altered");
    int32_t error = kWebErrorNone;
    {
        const core::string nameText = RequestArgumentText(name);
        const core::string valueText = RequestArgumentText(value);
        error = request.IsModifiable() ? request.SetRequestHeader(nameText.c_str(), valueText.c_str(), true)
                                                                : kWebErrorCannotModify;
    }
    RaiseErrorCodeUnlessNone(error);
}

ScriptingStringPtr QueltWebRequest_GetResponseHeader(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    const WebRequest& request = RequestOrRaise(self);
    // The transfer thread fills a response's headers while it runs: they are read once the
    // request is done, or once the handler receives the final body (its headers are complete).
    if (!request.IsDone() && !ReceivingFinalBody(request))
        return nullptr;
    if (request.IsDone() && request.GetDownloadHandler() != nullptr && !ReceivingFinalBody(request))
        return nullptr;
    return FindHeader(LastResponseHeaders(request), name);
}

ScriptingArrayPtr QueltWebRequest_InternalGetResponseHeaderKeys(ScriptingObjectPtr self)
{
    const WebRequest& request = RequestOrRaise(self);
    const bool hasHandler = request.GetDownloadHandler() != nullptr;
    const bool given = request.IsDone() ? !hasHandler || ReceivingFinalBody(request) : hasHandler && ReceivingFinalBody(request);
    const WebRequestHeaders* headers = given ? LastResponseHeaders(request) : nullptr;
    if (headers == nullptr || headers->GetCount() == 0)
        return nullptr;
    const uint32_t count = static_cast<uint32_t>(headers->GetCount());
    ScriptingArrayPtr keys = NewScriptingArray(GetCommonScriptingClasses().string, sizeof(void*), count);
    for (uint32_t i = 0; i < count; ++i)
        SetScriptingArrayElementString(keys, static_cast<int>(i), ManagedString(headers->GetEntry(i).m_Name));
    return keys;
}

template<class Handler>
ScriptingObjectPtr HandlerWrapperOrRaise(Handler* handler, const char* destroyedText)
{
    if (handler == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = WrapperOfHandler(*handler);
    if (wrapper == nullptr)
        RaiseNullReferenceExceptionMessage("%s", destroyedText);
    return wrapper;
}

ScriptingObjectPtr QueltWebRequest_GetUploadHandler(ScriptingObjectPtr self)
{
    return HandlerWrapperOrRaise(RequestOrRaise(self).GetUploadHandler(), "UploadHandler has already been destroyed");
}

ScriptingObjectPtr QueltWebRequest_get_uploadHandler(ScriptingObjectPtr self)
{
    return QueltWebRequest_GetUploadHandler(self);
}

void QueltWebRequest_set_uploadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    WebRequest& request = ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent; cannot modify the upload handler");
    UploadHandler* native = HandlerOfWrapper<UploadHandler>(handler);
    if (native != request.GetUploadHandler())
        request.SetUploadHandler(native);
}

ScriptingObjectPtr QueltWebRequest_GetDownloadHandler(ScriptingObjectPtr self)
{
    return HandlerWrapperOrRaise(RequestOrRaise(self).GetDownloadHandler(), "DownloadHandler has already been destroyed");
}

ScriptingObjectPtr QueltWebRequest_get_downloadHandler(ScriptingObjectPtr self)
{
    return QueltWebRequest_GetDownloadHandler(self);
}

void QueltWebRequest_set_downloadHandler(ScriptingObjectPtr self, ScriptingObjectPtr handler)
{
    WebRequest& request = ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent; cannot modify the download handler");
    DownloadHandler* native = HandlerOfWrapper<DownloadHandler>(handler);
    if (native != request.GetDownloadHandler())
        request.SetDownloadHandler(native);
}

int32_t QueltWebRequest_get_timeout(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(RequestOrRaise(self).GetTimeout() / 1000);
}

void QueltWebRequest_set_timeout(ScriptingObjectPtr self, int32_t seconds)
{
    ModifiableRequestOrRaise(self, "QueltWebRequest has already been sent; cannot modify the timeout")
        .SetTimeout(static_cast<uint64_t>(seconds < 0 ? 0 : seconds) * 1000);
}
} // namespace

#include "QueltWebRequestBindings.gen.h"
