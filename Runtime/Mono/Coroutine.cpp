#include "Runtime/Mono/Coroutine.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/MainThreadDisposals.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptMessageCalls.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingGCHandle.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/DelayedCalls/DelayedCallManager.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Time/DelayedCallTimeSource.h"

namespace
{
constexpr uint32_t kCoroutineNextFrameMode = kDelayedCallFrameUpdate | kDelayedCallNextFrame;

Coroutine* CoroutineFromListNode(CoroutineListNode* node)
{
    return reinterpret_cast<Coroutine*>(node);
}

void UnlinkCoroutine(Coroutine& coroutine)
{
    CircularListLinks::Unlink(coroutine.listNode);
}

void AppendCoroutine(CoroutineListNode& head, Coroutine& coroutine)
{
    CircularListLinks::Append(head, coroutine.listNode);
}

std::atomic<size_t> g_LiveCoroutineRecords{0};

void FreeCoroutineRecord(Coroutine* coroutine)
{
    g_LiveCoroutineRecords.fetch_sub(1, std::memory_order_relaxed);
    coroutine->~Coroutine();
    FreeMemory(coroutine, kMemMono);
}

void ReleaseCoroutineCleanup(void* record)
{
    ReleaseCoroutineReference(static_cast<Coroutine*>(record));
}

int32_t CoroutineContextID(const Coroutine& coroutine)
{
    return coroutine.behaviour != nullptr ? coroutine.behaviour->GetInstanceID() : 0;
}

// Schedules the next step; the delayed call holds the reference the caller took.
void ScheduleCoroutineStep(Coroutine& coroutine, uint32_t mode, float delay)
{
    DelayedCallManager* delayed = GetDelayedCallManager();
    if (delayed == nullptr || coroutine.behaviour == nullptr)
    {
        ReleaseCoroutineReference(&coroutine);
        return;
    }
    delayed->CallDelayed(&ContinueCoroutine, coroutine.behaviour->GetInstanceID(), &coroutine, &ReleaseCoroutineCleanup, mode,
        delay, 0.0f);
}

void ContinueCoroutineAfterOperation(Object* target, void* record)
{
    ContinueCoroutine(target, record);
}

bool RunCoroutineStep(Coroutine& coroutine);

// What the step's yielded object asks for.
void ProcessYieldedCoroutineObject(Coroutine& coroutine, ScriptingObjectPtr yielded)
{
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingClassPtr klass = GetManagedObjectClass(yielded);
    // The yield instructions keep what the engine reads in their first field.
    void* firstField = GetWrapperNativePointer(yielded);

    if (IsScriptingSubclassOf(klass, core.Class(kCoreRowWaitForSeconds)))
    {
        ++coroutine.refCount;
        // The seconds are the field's low bytes.
        float seconds;
        std::memcpy(&seconds, &firstField, sizeof(seconds));
        if (std::isnan(seconds))
        {
            ReportError("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time.");
            // Never due, so never continued; stopping or destroying the behaviour drops it.
            ScheduleCoroutineStep(coroutine, kCoroutineNextFrameMode, FLT_MAX);
            return;
        }
        ScheduleCoroutineStep(coroutine, kCoroutineNextFrameMode, seconds);
        return;
    }
    if (IsScriptingSubclassOf(klass, core.Class(kCoreRowWaitForFixedUpdate)))
    {
        ++coroutine.refCount;
        ScheduleCoroutineStep(coroutine, kDelayedCallFixedStep, 0.0f);
        return;
    }
    if (IsScriptingSubclassOf(klass, core.Class(kCoreRowWaitForEndOfFrame)))
    {
        ++coroutine.refCount;
        ScheduleCoroutineStep(coroutine, kDelayedCallEndOfFrame, -1.0f);
        return;
    }
    if (common.iEnumerator != nullptr && IsScriptingSubclassOf(klass, common.iEnumerator))
    {
        ++coroutine.refCount;
        Coroutine* nested = nullptr;
        if (!CreateCoroutine(*coroutine.behaviour, yielded, nullptr, &nested))
        {
            ReleaseCoroutineReference(&coroutine);
            return;
        }
        if (nested != nullptr)
        {
            nested->nested = true;
            coroutine.nested = true;
            // The reference taken above is now the nested coroutine's waiter link.
            nested->waiter = &coroutine;
            coroutine.waitingFor = nested;
            return;
        }
        ScheduleCoroutineStep(coroutine, kCoroutineNextFrameMode, 0.0f);
        return;
    }
    if (IsScriptingSubclassOf(klass, core.Class(kCoreRowCoroutine)))
    {
        Coroutine* other = static_cast<Coroutine*>(firstField);
        if (other != nullptr)
        {
            if (other->finished)
            {
                RunCoroutineStep(coroutine);
                return;
            }
            if (other->waiter != nullptr)
            {
                ReportFixedPlace("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                                 "can wait for another coroutine!",
                    kLogModeLog, "", 0, CoroutineContextID(coroutine));
                return;
            }
            ++coroutine.refCount;
            other->waiter = &coroutine;
            coroutine.waitingFor = other;
            return;
        }
    }
    if (IsScriptingSubclassOf(klass, core.Class(kCoreRowAsyncOperation)))
    {
        AsyncOperation* operation = static_cast<AsyncOperation*>(firstField);
        if (operation != nullptr)
        {
            ++coroutine.refCount;
            if (!operation->IsDone() && !operation->HasCompletionCallback())
            {
                operation->SetCompletionCallback(&ContinueCoroutineAfterOperation, coroutine.behaviour, &coroutine, &ReleaseCoroutineCleanup);
                if (coroutine.asyncOperation != nullptr)
                    coroutine.asyncOperation->Release();
                operation->AddReference();
                coroutine.asyncOperation = operation;
                return;
            }
            if (!operation->IsDone())
                ReportError("This asynchronous operation is already being yielded from another coroutine. An "
                            "asynchronous operation can only be yielded once.");
            ScheduleCoroutineStep(coroutine, kCoroutineNextFrameMode, 0.0f);
            return;
        }
    }
    ++coroutine.refCount;
    ScheduleCoroutineStep(coroutine, kCoroutineNextFrameMode, 0.0f);
}

// One step: MoveNext, then what its Current asks for. True when MoveNext or Current raised.
bool RunCoroutineStep(Coroutine& coroutine)
{
    ++coroutine.refCount;
    const int32_t context = CoroutineContextID(coroutine);
    ScriptingObjectPtr enumerator = GetScriptingGCHandleRecordTarget(coroutine.enumerator);
    bool more = false;
    ManagedMethodCall call;
    call.InitForMethod(GetCoreScriptingClasses().Method(kCoreRowSetupCoroutineInvokeMoveNext));
    call.AddObject(enumerator);
    call.AddIntPtr(reinterpret_cast<intptr_t>(&more));
    call.SetContextInstanceID(context);
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);

    // Stopped and released during MoveNext: this step held the last reference.
    if (coroutine.refCount == 1)
    {
        ReleaseCoroutineReference(&coroutine);
        return exception != nullptr;
    }
    --coroutine.refCount;
    if (exception != nullptr)
        return true;

    if (more && coroutine.behaviour != nullptr)
    {
        ManagedMethodCall currentCall;
        if (coroutine.currentOnValueType)
            currentCall.InitForValueTypeTarget(UnboxScriptingObject(enumerator), coroutine.current);
        else
            currentCall.InitForTarget(enumerator, coroutine.current);
        currentCall.SetContextInstanceID(context);
        ScriptingObjectPtr yielded = currentCall.Invoke(&exception);
        if (exception != nullptr)
            return true;
        if (yielded == nullptr)
        {
            ++coroutine.refCount;
            ScheduleCoroutineStep(coroutine, kCoroutineNextFrameMode, 0.0f);
        }
        else
            ProcessYieldedCoroutineObject(coroutine, yielded);
        return false;
    }
    if (!more && coroutine.waiter != nullptr)
    {
        Coroutine* waiter = coroutine.waiter;
        coroutine.waiter = nullptr;
        waiter->waitingFor = nullptr;
        if (waiter->behaviour != nullptr)
        {
            coroutine.finished = true;
            RunCoroutineStep(*waiter);
        }
        ReleaseCoroutineReference(waiter);
    }
    return false;
}

void TearDownCoroutine(Coroutine* coroutine)
{
    coroutine->finished = true;
    if (Coroutine* waiter = coroutine->waiter)
    {
        coroutine->waiter = nullptr;
        waiter->waitingFor = nullptr;
        ReleaseCoroutineReference(waiter);
    }
    if (Coroutine* awaited = coroutine->waitingFor)
    {
        awaited->waiter = nullptr;
        coroutine->waitingFor = nullptr;
    }
    UnlinkCoroutine(*coroutine);
    if (AsyncOperation* operation = coroutine->asyncOperation)
    {
        coroutine->asyncOperation = nullptr;
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    ReleaseScriptingGCHandle(coroutine->enumerator);
    if (!coroutine->wrapped)
        FreeCoroutineRecord(coroutine);
}

// Stops one coroutine of the list; its pending steps were cancelled before.
void StopOneCoroutine(Coroutine& coroutine)
{
    UnlinkCoroutine(coroutine);
    coroutine.behaviour = nullptr;
    if (Coroutine* awaited = coroutine.waitingFor)
    {
        awaited->waiter = nullptr;
        coroutine.waitingFor = nullptr;
        ReleaseCoroutineReference(&coroutine);
    }
    else if (AsyncOperation* operation = coroutine.asyncOperation)
    {
        // While the operation still holds this coroutine's callback, that callback's reference
        // goes with it; a finished operation ran its clean-up and dropped it already.
        coroutine.asyncOperation = nullptr;
        const bool heldCallback = operation->HasCompletionCallback();
        if (heldCallback)
            operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
        if (heldCallback)
            ReleaseCoroutineReference(&coroutine);
    }
}

struct CoroutineNameMatch
{
    const char* name;
};

bool CoroutineMatchesName(void* record, void* data)
{
    const Coroutine& coroutine = *static_cast<Coroutine*>(record);
    return coroutine.method != nullptr
        && std::strcmp(GetScriptingMethodName(coroutine.method), static_cast<CoroutineNameMatch*>(data)->name) == 0;
}

ScriptingObjectPtr CoroutineEnumerator(const Coroutine& coroutine)
{
    return GetScriptingGCHandleRecordTarget(coroutine.enumerator);
}

bool CoroutineMatchesEnumerator(void* record, void* data)
{
    const Coroutine& coroutine = *static_cast<Coroutine*>(record);
    ScriptingObjectPtr enumerator = static_cast<ScriptingObjectPtr>(data);
    return CoroutineEnumerator(coroutine) == enumerator
        || (coroutine.nested && coroutine.waiter != nullptr && CoroutineEnumerator(*coroutine.waiter) == enumerator);
}

bool CoroutineMatchesRecord(void* record, void* data)
{
    const Coroutine& coroutine = *static_cast<Coroutine*>(record);
    return &coroutine == data || (coroutine.nested && coroutine.waiter == data);
}

void CancelPendingCoroutineSteps(MonoBehaviour& behaviour, DelayedCallPredicate predicate, void* data)
{
    if (DelayedCallManager* delayed = GetDelayedCallManager())
        delayed->CancelCallDelayed(behaviour.GetInstanceID(), &ContinueCoroutine, predicate, data);
}

template<class Matches>
Coroutine* FindCoroutineInList(MonoBehaviour& behaviour, const Matches& matches)
{
    CoroutineListNode& head = behaviour.GetCoroutineList();
    for (CoroutineListNode* node = head.next; node != &head; node = node->next)
    {
        if (matches(*CoroutineFromListNode(node)))
            return CoroutineFromListNode(node);
    }
    return nullptr;
}

bool IsCoroutineGameObjectActive(const MonoBehaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

bool CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator, ScriptingMethodPtr method, Coroutine** record)
{
    ProcessQueuedCoroutineReleases();
    *record = nullptr;
    const CommonScriptingClasses& common = GetCommonScriptingClasses();
    ScriptingMethodPtr moveNext = GetScriptingVirtualMethod(enumerator, common.iEnumeratorMoveNext);
    ScriptingMethodPtr current = GetScriptingVirtualMethod(enumerator, common.iEnumeratorGetCurrent);
    if (moveNext == nullptr || current == nullptr)
    {
        const core::string message = method != nullptr
            ? FormatString("Coroutine '%s' couldn't be started!", GetScriptingMethodName(method))
            : core::string("Coroutine couldn't be started!");
        ReportFixedPlace(message.c_str(), kLogModeLog, "", 0, behaviour.GetInstanceID());
        return false;
    }
    void* memory = AllocateMemory(sizeof(Coroutine), alignof(Coroutine), kMemMono, kAllocateOptionNone, __FILE__, __LINE__);
    Coroutine* coroutine = new (memory) Coroutine();
    g_LiveCoroutineRecords.fetch_add(1, std::memory_order_relaxed);
    AcquireStrongScriptingGCHandle(coroutine->enumerator, enumerator);
    coroutine->method = method;
    coroutine->moveNext = moveNext;
    coroutine->current = current;
    coroutine->currentOnValueType = IsScriptingClassValueType(GetScriptingMethodClass(current));
    coroutine->behaviour = &behaviour;
    AppendCoroutine(behaviour.GetCoroutineList(), *coroutine);

    const bool raised = RunCoroutineStep(*coroutine);
    if (coroutine->refCount > 1)
    {
        --coroutine->refCount;
        *record = coroutine;
        return true;
    }
    ReleaseCoroutineReference(coroutine);
    return !raised;
}

ScriptingObjectPtr WrapCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return nullptr;
    ScriptingObjectPtr wrapper = NewScriptingObject(GetCoreScriptingClasses().Class(kCoreRowCoroutine));
    if (wrapper == nullptr)
        return nullptr;
    coroutine->wrapped = true;
    ConnectWrapperToNative(wrapper, coroutine);
    return wrapper;
}

ScriptingObjectPtr StartCoroutineChecked(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (!IsCoroutineGameObjectActive(behaviour))
    {
        const core::string message = FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!",
            behaviour.GetName());
        ReportFixedPlace(message.c_str(), kLogModeError, "", 0, behaviour.GetInstanceID());
        return nullptr;
    }
    Coroutine* coroutine = nullptr;
    if (!CreateCoroutine(behaviour, enumerator, nullptr, &coroutine))
        return nullptr;
    return WrapCoroutine(coroutine);
}

Coroutine* StartCoroutineByName(MonoBehaviour& behaviour, const char* name, ScriptingObjectPtr argument)
{
    if (!IsCoroutineGameObjectActive(behaviour))
    {
        const core::string message = FormatString(
            "Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, behaviour.GetName());
        ReportFixedPlace(message.c_str(), kLogModeError, "", 0, behaviour.GetInstanceID());
        return nullptr;
    }
    ScriptingMethodPtr method = behaviour.GetInstance() != nullptr
        ? FindScriptingMethodWithFlags(behaviour.GetClass(), name, kSearchInstanceOnly)
        : nullptr;
    if (method == nullptr)
    {
        const core::string message = FormatString("Coroutine '%s' couldn't be started!", name);
        ReportFixedPlace(message.c_str(), kLogModeError, "", 0, behaviour.GetInstanceID());
        return nullptr;
    }
    return CallMethodOrStartCoroutine(behaviour, method, argument);
}

void StopCoroutineByName(MonoBehaviour& behaviour, const char* name)
{
    CoroutineNameMatch match{name};
    CancelPendingCoroutineSteps(behaviour, &CoroutineMatchesName, &match);
    if (Coroutine* found = FindCoroutineInList(behaviour, [&](Coroutine& coroutine) { return CoroutineMatchesName(&coroutine, &match); }))
        StopOneCoroutine(*found);
}

void StopCoroutineByEnumerator(MonoBehaviour& behaviour, ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelPendingCoroutineSteps(behaviour, &CoroutineMatchesEnumerator, enumerator);
    if (Coroutine* found = FindCoroutineInList(behaviour, [&](Coroutine& coroutine) { return CoroutineEnumerator(coroutine) == enumerator; }))
        StopOneCoroutine(*found);
}

void StopCoroutine(MonoBehaviour& behaviour, Coroutine* coroutine)
{
    if (coroutine == nullptr)
        return;
    // Cancelling its pending step may drop the record's last reference: it is held until the stop
    // has read it.
    ++coroutine->refCount;
    CancelPendingCoroutineSteps(behaviour, &CoroutineMatchesRecord, coroutine);
    // A record already stopped (or another behaviour's) has left this list.
    if (coroutine->behaviour == &behaviour)
        StopOneCoroutine(*coroutine);
    ReleaseCoroutineReference(coroutine);
}

void StopAllCoroutines(MonoBehaviour& behaviour)
{
    CoroutineListNode& head = behaviour.GetCoroutineList();
    if (head.next == &head)
        return;
    CancelPendingCoroutineSteps(behaviour, nullptr, nullptr);
    while (head.next != &head)
        StopOneCoroutine(*CoroutineFromListNode(head.next));
}

int32_t ContinueCoroutine(Object* object, void* record)
{
    ProcessQueuedCoroutineReleases();
    Coroutine& coroutine = *static_cast<Coroutine*>(record);
    if (coroutine.behaviour != nullptr && object == coroutine.behaviour)
        RunCoroutineStep(coroutine);
    else
        ReportError("Coroutine continue failure");
    return 1;
}

void ReleaseCoroutineReference(Coroutine* coroutine)
{
    if (--coroutine->refCount == 0)
        TearDownCoroutine(coroutine);
}

void ReleaseCoroutine(Coroutine* coroutine)
{
    if (coroutine == nullptr || !coroutine->wrapped)
        return;
    if (coroutine->refCount == 0)
    {
        if (coroutine->IsInList())
        {
            ReportError("coroutine->IsInList()");
            return;
        }
        FreeCoroutineRecord(coroutine);
        return;
    }
    coroutine->wrapped = false;
}

namespace
{
void ReleaseHandedOverCoroutine(void* coroutine)
{
    ReleaseCoroutine(static_cast<Coroutine*>(coroutine));
}
} // namespace

// The finalizer thread only appends to the main thread's disposal queue; every count and list
// change stays on the main thread.
void QueueCoroutineRelease(Coroutine* coroutine)
{
    QueueMainThreadDisposal(&ReleaseHandedOverCoroutine, coroutine);
}

void ProcessQueuedCoroutineReleases()
{
    DisposeQueuedOnMainThread();
}

void RunDelayedCallPassReleasingCoroutines(int32_t phaseMask)
{
    ProcessQueuedCoroutineReleases();
    RunDelayedCallPass(phaseMask);
}

size_t GetQueuedCoroutineReleaseCount()
{
    return GetQueuedMainThreadDisposalCount(&ReleaseHandedOverCoroutine);
}

size_t GetLiveCoroutineRecordCount()
{
    return g_LiveCoroutineRecords.load(std::memory_order_relaxed);
}
