#pragma once
// The runtime's domains and managed threads, as the engine asks for them. Any thread; a thread
// not attached to the runtime has no current domain and no managed thread.
#include "Runtime/Mono/ScriptingTypes.h"

MonoDomain* GetCurrentScriptingDomain();
MonoDomain* GetRootScriptingDomain();
bool IsThreadInScriptingDomain();
/// Null on a thread not attached to the runtime.
MonoThread* GetCurrentScriptingThread();
MonoThread* AttachScriptingThread(MonoDomain* domain);
void DetachScriptingThread(MonoThread* thread);
bool IsScriptingDebuggerAttached();
