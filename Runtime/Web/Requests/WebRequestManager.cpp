/*
 * Builds requests, tracks the live ones and pumps script handlers. CreateRequest works only
 * between Initialize and Shutdown; a request enters the list from its constructor, leaves it from
 * its destructor and holds a libcurl user in between. The request list and the handler list have
 * separate mutexes, so a pump pass does not hold up registration.
 */
#include "Runtime/Web/Requests/WebRequestManager.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Web/Requests/WebRequest.h"
#include "Runtime/Web/Transport/CurlSetup.h"

namespace
{
LazyGlobalObjectSlot g_WebRequestManagerSlot = {nullptr, kMemWebRequest, 16, "WebRequestManager"};
RegisterLazyGlobalObject<WebRequestManager> g_WebRequestManagerRegistration(g_WebRequestManagerSlot);
} // namespace

WebRequestManager* GetWebRequestManager()
{
    return GetLazyGlobalObject<WebRequestManager>(g_WebRequestManagerSlot);
}

WebRequestManager::WebRequestManager() : m_ScriptHandlers(kMemWebRequest), m_Requests(kMemWebRequest) {}

WebRequestManager::~WebRequestManager() = default;

WebRequest* WebRequestManager::CreateRequest()
{
    if (!m_Initialized)
    {
        ReportError("Cannot create web request without initializing the system");
        return nullptr;
    }
    void* block = AllocateMemory(sizeof(WebRequest), 16, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) WebRequest() : nullptr;
}

void WebRequestManager::Initialize()
{
    // A repeated call must not take a second libcurl user, because Shutdown gives back just one.
    if (m_Initialized)
        return;
    AddCurlUser();
    m_Initialized = true;
}

void WebRequestManager::Shutdown()
{
    if (!m_Initialized)
        return;
    {
        // A request's destructor needs this mutex to leave the list, so the requests visited here
        // cannot be freed during the loop.
        MutexAutoLock lock(m_RequestMutex);
        for (WebRequest* request : m_Requests)
        {
            if (request->GetState() == WebRequest::kStateTransferring)
                request->Abort();
        }
    }
    // Requests still alive keep their own users: with two of them left, the count goes from 3 to 2
    // here.
    RemoveCurlUser();
    m_Initialized = false;
}

void WebRequestManager::AddCurlUser()
{
    m_CurlUsers.fetch_add(1, std::memory_order_acq_rel);
    AcquireCurlGlobal();
}

void WebRequestManager::RemoveCurlUser()
{
    m_CurlUsers.fetch_sub(1, std::memory_order_acq_rel);
    ReleaseCurlGlobal();
}

void WebRequestManager::RegisterRequest(WebRequest* request)
{
    AddCurlUser();
    MutexAutoLock lock(m_RequestMutex);
    m_Requests.push_back(request);
}

void WebRequestManager::UnregisterRequest(WebRequest* request)
{
    // The user is dropped before the list entry, so a live count of zero also means that the
    // requests' libcurl users are gone.
    RemoveCurlUser();
    MutexAutoLock lock(m_RequestMutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i] != request)
            continue;
        // The last entry fills the gap: removing A from [A, B, C] leaves [C, B]. Neither Shutdown
        // nor the count depends on the order.
        m_Requests[i] = m_Requests.back();
        m_Requests.pop_back();
        // The list's block goes with its last request, so an idle module holds no request memory.
        if (m_Requests.empty())
            m_Requests.shrink_to_fit();
        return;
    }
}

size_t WebRequestManager::GetLiveRequestCount()
{
    MutexAutoLock lock(m_RequestMutex);
    return m_Requests.size();
}

void WebRequestManager::AddScriptHandler(MainThreadPumpedHandler* handler)
{
    MutexAutoLock lock(m_ScriptHandlerMutex);
    m_ScriptHandlers.push_back(handler);
}

void WebRequestManager::RemoveScriptHandler(MainThreadPumpedHandler* handler)
{
    MutexAutoLock lock(m_ScriptHandlerMutex);
    for (size_t i = 0; i < m_ScriptHandlers.size(); ++i)
    {
        if (m_ScriptHandlers[i] != handler)
            continue;
        // During the pump (a handler's managed callback unbinding a handler) the slot is only
        // emptied, so the pass neither skips nor repeats a handler; the pass compacts afterwards.
        if (m_Pumping)
            m_ScriptHandlers[i] = nullptr;
        else
        {
            m_ScriptHandlers[i] = m_ScriptHandlers.back();
            m_ScriptHandlers.pop_back();
            if (m_ScriptHandlers.empty())
                m_ScriptHandlers.shrink_to_fit();
        }
        return;
    }
}

void WebRequestManager::Update()
{
    // Held through the callbacks, so a callback that removes a handler locks this mutex again on
    // the same thread.
    MutexAutoLock lock(m_ScriptHandlerMutex);
    // Reached with the flag set only when a callback calls Update from inside the pass; the outer
    // pass carries on.
    if (m_Pumping)
        return;
    m_Pumping = true;
    // The size and the slot are read anew each round, so a handler added by a callback is pumped
    // in this same pass even if the array moved.
    for (size_t i = 0; i < m_ScriptHandlers.size(); ++i)
    {
        MainThreadPumpedHandler* handler = m_ScriptHandlers[i];
        // The callback may have removed its own handler, so afterwards the pointer is only
        // compared, not followed.
        if (handler != nullptr && handler->PumpMainThread() && m_ScriptHandlers[i] == handler)
            m_ScriptHandlers[i] = nullptr;
    }
    m_Pumping = false;
    // Closes the gaps in place and keeps the order: [A, null, C] becomes [A, C] with kept at 2.
    size_t kept = 0;
    for (size_t i = 0; i < m_ScriptHandlers.size(); ++i)
    {
        if (m_ScriptHandlers[i] != nullptr)
            m_ScriptHandlers[kept++] = m_ScriptHandlers[i];
    }
    m_ScriptHandlers.resize_uninitialized(kept);
    if (m_ScriptHandlers.empty())
        m_ScriptHandlers.shrink_to_fit();
}
