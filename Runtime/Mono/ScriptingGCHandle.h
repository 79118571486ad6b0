#pragma once
// How an engine object keeps its managed wrapper alive: a runtime GC handle with its weakness.
// A strong handle pins its target and caches it, so reading it needs no runtime call; a weak one
// asks the runtime each time (null once the target was collected). Any attached thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"

enum ScriptingGCHandleWeakness : int32_t
{
    kGCHandleNone = 0,
    kGCHandleWeak = 1,
    kGCHandleStrong = 2,
};

struct ScriptingGCHandle
{
    int64_t m_Handle = -1;
    int32_t m_Weakness = kGCHandleNone;
    ScriptingObjectPtr m_Target = nullptr;
};

/// Fills the record with a new handle on `object` (none for null); a handle held before is not
/// freed.
void AcquireScriptingGCHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object, int32_t weakness);
void AcquireStrongScriptingGCHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object);
void AcquireWeakScriptingGCHandle(ScriptingGCHandle& handle, ScriptingObjectPtr object);
/// Frees the runtime handle (if any) and resets the record.
void ReleaseScriptingGCHandle(ScriptingGCHandle& handle);
ScriptingObjectPtr GetScriptingGCHandleTarget(const ScriptingGCHandle& handle);
bool IsScriptingGCHandleInCurrentDomain(const ScriptingGCHandle& handle);

/// Attaches the calling thread (not the main thread) to the runtime before managed work, and
/// detaches it after; with the latest runtime the calls are counted per thread, with the legacy
/// runtime a thread stays attached once attached. Any thread; the two calls come in pairs.
void AttachCurrentThreadToScripting(MonoDomain* domain);
void DetachCurrentThreadFromScripting();
/// True when the calling thread is attached.
bool IsCurrentThreadAttachedToScripting();
