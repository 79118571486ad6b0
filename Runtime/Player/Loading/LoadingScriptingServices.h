#pragma once
// Seam: what the loading operations need of the scripting runtime, which sits above the player and
// installs these functions once its runtime is up: raising an operation's managed completion event
// and keeping the preload thread attached to the managed runtime. A null member is skipped: without
// the event no managed handler runs (the wrapper's handle is still released); without the thread
// functions the preload thread runs unattached.
//
// Services shape: the installer keeps the struct alive while it is installed.
#include "Runtime/Core/Application/ScriptingDelegateServices.h"

/// A managed application domain; only the scripting layer knows it.
struct ScriptingDomain;
/// A native thread's attachment to the managed runtime; only the scripting layer knows it.
struct ScriptingThread;

struct LoadingScriptingServices
{
    /// Calls the instance method "InvokeCompletionEvent" of the managed class "AsyncOperation" on
    /// the wrapper; a managed exception is logged by the call and does not reach the caller. Main thread.
    void (*m_InvokeCompletionEvent)(ScriptingObjectPtr wrapper) = nullptr;
    /// The current managed domain, captured on the main thread for a thread about to start.
    ScriptingDomain* (*m_GetCurrentDomain)() = nullptr;
    /// Attaches the calling thread to the domain.
    ScriptingThread* (*m_AttachThread)(ScriptingDomain* domain) = nullptr;
    /// Undoes an attach of the calling thread.
    void (*m_DetachThread)(ScriptingThread* thread) = nullptr;
};

/// Installs the services (null puts the default back). Main thread, while no preload thread runs.
void SetLoadingScriptingServices(const LoadingScriptingServices* services);
/// The installed services, or null while the scripting runtime is not up. Any thread.
const LoadingScriptingServices* GetLoadingScriptingServices();
