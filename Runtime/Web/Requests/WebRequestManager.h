#pragma once
// The web request module's registry and lifecycle anchor: whether the module is initialised, the
// factory of requests, the list of every live request (so that shutdown can abort the ones in
// flight), libcurl's users, and the per-frame delivery of script handlers' buffered data on the
// main thread. One instance per process, created at runtime initialisation.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class WebRequest;

/// A download handler whose data reaches managed code on the main thread, once per frame.
class MainThreadPumpedHandler
{
public:
    /// Delivers what arrived; true once the handler has nothing more to deliver. Main thread.
    virtual bool PumpMainThread() = 0;

protected:
    ~MainThreadPumpedHandler() = default;
};

class WebRequestManager
{
public:
    /// The player-loop entry the manager's pump takes: the free entry walked just before the
    /// background worker's main-thread step, so data buffered during a frame reaches scripts
    /// before their Update.
    static constexpr int32_t kPlayerLoopEntry = 11;

    WebRequestManager();
    virtual ~WebRequestManager();
    WebRequestManager(const WebRequestManager&) = delete;
    WebRequestManager& operator=(const WebRequestManager&) = delete;

    /// A new request with one reference, or null (with "Cannot create web request without
    /// initializing the system") before Initialize or after Shutdown. Main thread.
    WebRequest* CreateRequest();
    /// Takes the manager's libcurl user once. Main thread (the module's initialisation).
    void Initialize();
    /// Aborts every request in flight (state 2), drops the manager's libcurl user. Main thread.
    void Shutdown();
    bool IsInitialized() const { return m_Initialized; }

    virtual void AddCurlUser();
    virtual void RemoveCurlUser();
    int32_t GetCurlUserCount() const { return m_CurlUsers.load(std::memory_order_acquire); }

    /// Called by the request's constructor and destructor. Any thread.
    void RegisterRequest(WebRequest* request);
    void UnregisterRequest(WebRequest* request);
    size_t GetLiveRequestCount();

    /// Bound script handlers, pumped once per frame. Any thread; a handler's own managed callback
    /// may remove it during the pump.
    void AddScriptHandler(MainThreadPumpedHandler* handler);
    void RemoveScriptHandler(MainThreadPumpedHandler* handler);
    /// Pumps every script handler and drops those that finished. Main thread.
    void Update();

private:
    Mutex m_ScriptHandlerMutex;
    dynamic_array<MainThreadPumpedHandler*> m_ScriptHandlers;
    // Set during the pump pass: removals then only empty their slot.
    bool m_Pumping = false;
    bool m_Initialized = false;
    Mutex m_RequestMutex;
    dynamic_array<WebRequest*> m_Requests;
    std::atomic<int32_t> m_CurlUsers{0};
};

/// The process's manager; null before runtime initialisation and after clean-up. Any thread.
WebRequestManager* GetWebRequestManager();
