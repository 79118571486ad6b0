#pragma once
// How an engine object keeps its managed wrapper alive: a runtime GC handle with its weakness.
// A strong handle pins its target and caches it, so reading it needs no runtime call; a weak one
// asks the runtime each time (null once the target was collected). And the attachment of worker
// threads to the runtime. Any attached thread.
#include <cstdint>

#include "Runtime/Mono/ScriptingTypes.h"
// The record, its weakness values and its strong acquire, release and target read, which reach the
// runtime through the services the scripting layer installs.
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

/// Fills the record with a new handle on `object` (none for null): weak (resurrection tracked,
/// never cached) for kScriptingGCHandleWeak, else pinned and strong; a handle held before is not
/// freed.
void AcquireScriptingGCHandle(ScriptingGCHandleRecord& record, ScriptingObjectPtr object, int32_t weakness);
void AcquireWeakScriptingGCHandle(ScriptingGCHandleRecord& record, ScriptingObjectPtr object);
bool IsScriptingGCHandleInCurrentDomain(const ScriptingGCHandleRecord& record);
/// The runtime's target of a bare handle value (null for none or a collected weak target).
ScriptingObjectPtr GetScriptingGCHandleTarget(ScriptingGCHandle handle);
/// Frees a bare handle value unless it is none.
void FreeScriptingGCHandleValue(ScriptingGCHandle handle);
/// The managed companion of a native record that is no engine object: the record's live target,
/// else (after releasing a handle whose target was collected) a new object of the class, made
/// without a constructor, held strongly by the record and pointing back at it. Null for a null
/// record or class.
ScriptingObjectPtr ResolveScriptingGCHandle(ScriptingGCHandleRecord* record, ScriptingClassPtr klass);

/// Attaches the calling thread (not the main thread) to the runtime before managed work, and
/// detaches it after; with the latest runtime the calls are counted per thread, with the legacy
/// runtime a thread stays attached once attached. Any thread; the two calls come in pairs.
void AttachCurrentThreadToScripting(MonoDomain* domain);
void DetachCurrentThreadFromScripting();
/// True when the calling thread is attached.
bool IsCurrentThreadAttachedToScripting();
/// One pointer per thread (null until set), for per-thread state of the loading queue.
void SetThreadSpecificPointer(void* value);
void* GetThreadSpecificPointer();
