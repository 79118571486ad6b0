#pragma once
// Script coroutines: a managed enumerator that a MonoBehaviour steps over several frames. Each
// step calls MoveNext; the value it yields says when the next step runs:
//   null or anything unknown   the update phase of the next frame (delayed calls, mode 10);
//   WaitForSeconds             the update phase once that many seconds passed on the game clock;
//   WaitForFixedUpdate         the next fixed-step phase;  WaitForEndOfFrame  the end of the frame;
//   another enumerator         a nested coroutine, which continues this one when it finishes;
//   a Coroutine                that coroutine's end;  an AsyncOperation  its completion.
// Waiting costs nothing per frame: a waiting coroutine is an entry of the delayed-call queue, an
// operation's callback or a waiter link.
//
// The record is shared by counted references: the starter during the start, each pending
// delayed call, the coroutine it waits for, an operation's callback, and a running step. At 0 it is
// torn down; its memory goes then, or, while a managed "Coroutine" object refers to it, when that
// object's finalizer releases it.
//
// Threads: everything runs on the main thread, except that the managed finalizer (on the runtime's
// finalizer thread) hands records over through QueueCoroutineRelease; the main thread releases
// them at its next coroutine operation, so no reference count is ever touched off the main thread.
#include <cstdint>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Objects/Object/ObjectScriptingServices.h"

class AsyncOperation;
class Object;

struct Coroutine
{
    /// Membership in the behaviour's list (first, so the list links convert back to the record).
    CoroutineListNode listNode;
    /// Strong handle on the enumerator.
    ScriptingGCHandleRecord enumerator{kEmptyScriptingGCHandle, kScriptingGCHandleNone, nullptr};
    /// The method that returned the enumerator (its name is the coroutine's); null when started
    /// from an enumerator directly.
    ScriptingMethodPtr method = nullptr;
    ScriptingMethodPtr moveNext = nullptr;
    ScriptingMethodPtr current = nullptr;
    /// The enumerator is a boxed value type, whose Current is called on the unboxed data; read
    /// once at the start, since its class never changes.
    bool currentOnValueType = false;
    /// The owner; null once stopped, after which it never continues.
    MonoBehaviour* behaviour = nullptr;
    int32_t refCount = 1;
    /// A managed "Coroutine" object refers to the record.
    bool wrapped = false;
    bool finished = false;
    /// Set on both sides of a coroutine started by yielding an enumerator.
    bool nested = false;
    /// The coroutine that waits for this one (counted), and the one this waits for (not counted).
    Coroutine* waiter = nullptr;
    Coroutine* waitingFor = nullptr;
    /// The operation this one waits for (counted).
    AsyncOperation* asyncOperation = nullptr;

    bool IsInList() const { return listNode.next != nullptr; }
};

/// Starts a coroutine on the behaviour and runs its first step. True when it is alive after that
/// step (`record` set) or ended without an exception (`record` null); false when it could not
/// start or its first step raised.
bool CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** record);
/// The script API's StartCoroutine with an enumerator: the managed "Coroutine" object, or null.
ScriptingObjectPtr StartCoroutineChecked(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
/// StartCoroutine by method name with an optional argument: the record, or null.
Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument);
/// The managed "Coroutine" object for a record (made without a constructor); null for null.
ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine);

/// The stop operations: pending steps cancelled, then one coroutine stopped.
void StopCoroutineByName(MonoBehaviour& behaviour, const char* name);
void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator);
void StopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine);
void StopAllCoroutines(MonoBehaviour& behaviour);

/// The delayed-call callback that continues a coroutine; answers 1.
int32_t ContinueCoroutine(Object* object, void* record);
/// Drops one reference; the last tears the coroutine down.
void ReleaseCoroutineReference(Coroutine* coroutine);
/// The managed object is being finalised: the record is freed now when nothing else holds it,
/// otherwise at its last release. Main thread.
void ReleaseCoroutine(Coroutine* coroutine);
/// The finalizer's form, from any thread: queues the record for the main thread.
void QueueCoroutineRelease(Coroutine* coroutine);
/// Releases the queued records. Main thread.
void ProcessQueuedCoroutineReleases();
/// The player loop's delayed-call pass of `phaseMask`, after releasing the queued records: the
/// queue is drained every frame even while no coroutine starts or resumes. Main thread.
void RunDelayedCallPassReleasingCoroutines(int32_t phaseMask);
/// How many records wait in the queue, and how many are allocated (for tests).
size_t GetQueuedCoroutineReleaseCount();
size_t GetLiveCoroutineRecordCount();
