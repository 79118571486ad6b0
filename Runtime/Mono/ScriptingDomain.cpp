#include "Runtime/Mono/ScriptingDomain.h"

#include "Runtime/Mono/ManagedRuntimeApi.h"

MonoDomain* GetCurrentScriptingDomain() { return GetManagedRuntimeApi().mono_domain_get(); }
MonoDomain* GetRootScriptingDomain() { return GetManagedRuntimeApi().mono_get_root_domain(); }
// Before the runtime is bound (an engine started without scripts, or a tool) no thread is in a
// domain: asking the empty table would call through a null slot.
bool IsThreadInScriptingDomain() { return IsManagedRuntimeBound() && GetManagedRuntimeApi().mono_domain_get() != nullptr; }

MonoThread* GetCurrentScriptingThread()
{
    // The runtime aborts when a thread it does not know asks for its managed thread.
    return IsThreadInScriptingDomain() ? GetManagedRuntimeApi().mono_thread_current() : nullptr;
}

MonoThread* AttachScriptingThread(MonoDomain* domain) { return GetManagedRuntimeApi().mono_thread_attach(domain); }
void DetachScriptingThread(MonoThread* thread) { GetManagedRuntimeApi().mono_thread_detach(thread); }
bool IsScriptingDebuggerAttached() { return GetManagedRuntimeApi().mono_is_debugger_attached() != 0; }
