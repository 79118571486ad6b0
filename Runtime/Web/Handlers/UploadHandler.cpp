/*
 * Holds the shared part of upload handlers: the content type, the scripting handle and the
 * reference count that ends their life.
 */
#include "Runtime/Web/Handlers/UploadHandler.h"

#include "Runtime/Memory/Allocation.h"

UploadHandler::UploadHandler() : m_ContentType(kMemWebRequest) {}

UploadHandler::~UploadHandler()
{
    if (m_ScriptingHandle.HasHandle())
        ReleaseScriptingGCHandle(m_ScriptingHandle);
}

void UploadHandler::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    // Acquire-release makes the other threads' earlier writes visible before destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    this->~UploadHandler();
    FreeMemory(this, kMemWebRequest);
}
