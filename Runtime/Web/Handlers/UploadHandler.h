#pragma once
// The body of a request. The request rewinds it before every attempt and takes its content type
// as the "Content-Type" default; the transport asks for the body size and pulls the body on the
// transfer thread. Handlers are shared by reference count between the script wrapper and the
// requests using them; the last release may come from a worker thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class UploadHandler
{
public:
    /// What Read answers when there is no body to give: the transport aborts the transfer.
    static constexpr uint64_t kReadFailure = 0xFFFFFFFFu;

    UploadHandler();
    UploadHandler(const UploadHandler&) = delete;
    UploadHandler& operator=(const UploadHandler&) = delete;

    /// Any thread.
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Destroys and frees the handler (label "WebRequest") when the last reference goes. Any thread.
    void Release();

    virtual void OnUnbindScriptingObject() {}
    virtual void OnBindScriptingObject(ScriptingObjectPtr /*object*/) {}
    /// Starts the body again from its first byte. A worker thread (the request's steps).
    virtual void Rewind() = 0;
    /// Copies up to itemSize × itemCount bytes of the body: the bytes copied, 0 at the end, or
    /// kReadFailure without data. The transfer thread.
    virtual uint64_t Read(void* buffer, uint64_t itemSize, uint64_t itemCount) = 0;
    virtual uint64_t GetRemainingLength() const = 0;
    virtual const uint8_t* GetData() const = 0;
    virtual uint64_t GetBytesSent() const = 0;
    /// Readers on other threads accept a momentarily stale value.
    virtual float GetProgress() const = 0;

    ScriptingGCHandleRecord& GetScriptingHandle() { return m_ScriptingHandle; }
    const core::string& GetContentType() const { return m_ContentType; }
    /// Main thread, before the request is sent.
    void SetContentType(const char* contentType) { m_ContentType = contentType; }

protected:
    virtual ~UploadHandler();

private:
    std::atomic<int32_t> m_RefCount{1};
    ScriptingGCHandleRecord m_ScriptingHandle;
    core::string m_ContentType;
};
