#include "Runtime/Core/Application/AdvertisingIdentifierRequests.h"

#include <new>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

struct AdvertisingIdentifierRequests::ManagedNode
{
    ManagedNode* m_Next;
    ScriptingGCHandle m_Handle;
};

struct AdvertisingIdentifierRequests::NativeNode
{
    NativeNode* m_Next;
    AdvertisingIdentifierCallback* m_Callback;
};

namespace
{
LazyGlobalObjectSlot g_AdvertisingIdentifierRequestsSlot = {nullptr, kMemManager, 16, "AdvertisingIdentifierRequests"};
RegisterLazyGlobalObject<AdvertisingIdentifierRequests> g_AdvertisingIdentifierRequestsRegistration(
    g_AdvertisingIdentifierRequestsSlot);

template <typename Node>
Node* AllocateAdvertisingRequestNode()
{
    void* block = AllocateMemory(sizeof(Node), alignof(Node), kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
    return block != nullptr ? new (block) Node() : nullptr;
}

template <typename Node>
void FreeAdvertisingRequestList(Node*& head, Node*& tail)
{
    for (Node* node = head; node != nullptr;)
    {
        Node* next = node->m_Next;
        FreeMemory(node, kMemDefault);
        node = next;
    }
    head = nullptr;
    tail = nullptr;
}

// Unlinks one node (the list is short: at most the requests of one wait) and frees it.
template <typename Node>
void RemoveAdvertisingRequestNode(Node*& head, Node*& tail, Node* target)
{
    Node* previous = nullptr;
    for (Node* node = head; node != nullptr; previous = node, node = node->m_Next)
    {
        if (node != target)
            continue;
        (previous != nullptr ? previous->m_Next : head) = node->m_Next;
        if (tail == node)
            tail = previous;
        FreeMemory(node, kMemDefault);
        return;
    }
}

void CompleteAdvertisingManagedRequestsJob(void* userData)
{
    static_cast<AdvertisingIdentifierRequests*>(userData)->CompleteManagedRequests();
}

void FinishAdvertisingRequestJob(void* userData)
{
    static_cast<AdvertisingIdentifierRequests*>(userData)->OnRequestFinished();
}
} // namespace

AdvertisingIdentifierRequests::AdvertisingIdentifierRequests()
    : m_AdvertisingIdentifier(kMemString), m_ErrorMessage(kMemString)
{
}

AdvertisingIdentifierRequests::~AdvertisingIdentifierRequests()
{
    FreeAdvertisingRequestList(m_ManagedHead, m_ManagedTail);
    MutexAutoLock lock(m_Mutex);
    FreeAdvertisingRequestList(m_NativeHead, m_NativeTail);
}

AdvertisingIdentifierRequests::ManagedNode* AdvertisingIdentifierRequests::AppendManaged(ScriptingGCHandle handle)
{
    ManagedNode* node = AllocateAdvertisingRequestNode<ManagedNode>();
    if (node == nullptr)
        return nullptr;
    node->m_Handle = handle;
    (m_ManagedTail != nullptr ? m_ManagedTail->m_Next : m_ManagedHead) = node;
    m_ManagedTail = node;
    return node;
}

AdvertisingIdentifierRequests::NativeNode* AdvertisingIdentifierRequests::AppendNativeLocked(AdvertisingIdentifierCallback* callback)
{
    NativeNode* node = AllocateAdvertisingRequestNode<NativeNode>();
    if (node == nullptr)
        return nullptr;
    node->m_Callback = callback;
    (m_NativeTail != nullptr ? m_NativeTail->m_Next : m_NativeHead) = node;
    m_NativeTail = node;
    return node;
}

void AdvertisingIdentifierRequests::ExpireCache()
{
    if (!m_CacheValid)
        return;
    const float elapsed = static_cast<float>(GetTimeSinceStartup()) - m_ReceivedTime;
    if (elapsed > kAdvertisingIdentifierCacheSeconds)
        m_CacheValid = false;
}

void AdvertisingIdentifierRequests::CompleteDelegate(ScriptingGCHandle handle)
{
    const ScriptingDelegateServices* scripting = GetScriptingDelegateServices();
    if (scripting == nullptr)
        return;
    ScriptingObjectPtr delegate = handle != kEmptyScriptingGCHandle ? scripting->m_ResolveHandle(handle) : nullptr;
    if (delegate != nullptr)
    {
        ScriptingObjectPtr exception = scripting->m_InvokeTextFlagText(delegate, m_AdvertisingIdentifier, m_TrackingEnabled, m_ErrorMessage);
        if (exception != nullptr)
            scripting->m_LogException(exception);
    }
    if (handle != kEmptyScriptingGCHandle)
        scripting->m_ReleaseHandle(handle);
}

void AdvertisingIdentifierRequests::AnswerNativeRequestsLocked()
{
    for (NativeNode* node = m_NativeHead; node != nullptr; node = node->m_Next)
        node->m_Callback->OnAdvertisingIdentifier(m_AdvertisingIdentifier, m_TrackingEnabled, m_ErrorMessage);
    FreeAdvertisingRequestList(m_NativeHead, m_NativeTail);
}

void AdvertisingIdentifierRequests::QueueManagedCompletion()
{
    if (BackgroundWorker* worker = GetBackgroundWorker())
    {
        worker->QueueRequest(&CompleteAdvertisingManagedRequestsJob, this);
        return;
    }
    // Without a background worker there is no per-frame request queue; the main thread itself
    // may complete at once, any other thread leaves the delegates for the next completion.
    if (CurrentThread::IsMainThread())
        CompleteManagedRequests();
}

void AdvertisingIdentifierRequests::ScheduleRequestFinished()
{
    if (BackgroundWorker* worker = GetBackgroundWorker())
    {
        // Nobody waits on this job; the fence is dropped.
        worker->ScheduleJobDepends(&FinishAdvertisingRequestJob, this, JobFence());
        return;
    }
    OnRequestFinished();
}

bool AdvertisingIdentifierRequests::Add(ScriptingObjectPtr delegate)
{
    const ScriptingDelegateServices* scripting = GetScriptingDelegateServices();
    if (scripting == nullptr)
        return false;
    const ScriptingGCHandle handle = scripting->m_AcquireStrongHandle(delegate);
    ManagedNode* added = AppendManaged(handle);
    if (added == nullptr)
    {
        // No node holds the handle, so nothing would ever release it.
        scripting->m_ReleaseHandle(handle);
        return false;
    }

    ExpireCache();
    if (m_CacheValid)
    {
        CompleteManagedRequests();
        return m_Status != kAdvertisingIdentifierStatusFinished;
    }
    m_Status = kAdvertisingIdentifierStatusFinished;
    if (!m_HasPlatformSource)
    {
        // Nothing will ever answer it: let the delegate go instead of holding it until shutdown.
        scripting->m_ReleaseHandle(added->m_Handle);
        RemoveAdvertisingRequestNode(m_ManagedHead, m_ManagedTail, added);
    }
    return false;
}

bool AdvertisingIdentifierRequests::Add(AdvertisingIdentifierCallback* callback)
{
    NativeNode* added;
    {
        MutexAutoLock lock(m_Mutex);
        added = AppendNativeLocked(callback);
    }
    if (added == nullptr)
        return false;

    ExpireCache();
    if (m_CacheValid)
    {
        MutexAutoLock lock(m_Mutex);
        AnswerNativeRequestsLocked();
        return m_Status != kAdvertisingIdentifierStatusFinished;
    }
    m_Status = kAdvertisingIdentifierStatusFinished;
    if (!m_HasPlatformSource)
    {
        MutexAutoLock lock(m_Mutex);
        RemoveAdvertisingRequestNode(m_NativeHead, m_NativeTail, added);
    }
    return false;
}

void AdvertisingIdentifierRequests::Queue(ScriptingObjectPtr delegate)
{
    const ScriptingDelegateServices* scripting = GetScriptingDelegateServices();
    if (scripting == nullptr)
        return;
    const ScriptingGCHandle handle = scripting->m_AcquireStrongHandle(delegate);
    if (AppendManaged(handle) == nullptr)
        scripting->m_ReleaseHandle(handle);
}

void AdvertisingIdentifierRequests::Queue(AdvertisingIdentifierCallback* callback)
{
    MutexAutoLock lock(m_Mutex);
    AppendNativeLocked(callback);
}

void AdvertisingIdentifierRequests::CompleteAllRequests()
{
    QueueManagedCompletion();
    MutexAutoLock lock(m_Mutex);
    AnswerNativeRequestsLocked();
}

void AdvertisingIdentifierRequests::CompleteManagedRequests()
{
    // Unlink first: a delegate may add a new request while it is being completed.
    ManagedNode* node = m_ManagedHead;
    m_ManagedHead = nullptr;
    m_ManagedTail = nullptr;
    while (node != nullptr)
    {
        ManagedNode* next = node->m_Next;
        CompleteDelegate(node->m_Handle);
        FreeMemory(node, kMemDefault);
        node = next;
    }
}

bool AdvertisingIdentifierRequests::NeedsRequest()
{
    ExpireCache();
    return !m_CacheValid;
}

bool AdvertisingIdentifierRequests::TryAnswerFromCache()
{
    ExpireCache();
    if (m_CacheValid)
        return true;
    m_Status = kAdvertisingIdentifierStatusFinished;
    return false;
}

void AdvertisingIdentifierRequests::SetIdentifier(const core::string& identifier, bool trackingEnabled)
{
    m_AdvertisingIdentifier = identifier;
    m_TrackingEnabled = trackingEnabled;
}

void AdvertisingIdentifierRequests::SetErrorMessage(const core::string& message)
{
    m_ErrorMessage = message;
    m_Status = kAdvertisingIdentifierStatusFinished;
}

void AdvertisingIdentifierRequests::StartRequest()
{
    m_RequestInProgress = true;
    ScheduleRequestFinished();
}

void AdvertisingIdentifierRequests::SetRequestInProgress(bool inProgress)
{
    {
        MutexAutoLock lock(m_Mutex);
        if (!inProgress)
        {
            m_Status = kAdvertisingIdentifierStatusWithdrawn;
            return;
        }
        m_Status = kAdvertisingIdentifierStatusRunning;
        m_RequestInProgress = true;
    }
    // Scheduled outside the lock: without a background worker the finish runs right here and
    // takes the mutex itself.
    ScheduleRequestFinished();
}

void AdvertisingIdentifierRequests::SetFinished()
{
    m_Status = kAdvertisingIdentifierStatusFinished;
}

void AdvertisingIdentifierRequests::OnRequestFinished()
{
    m_RequestInProgress = false;
    m_Status = kAdvertisingIdentifierStatusFinished;
    if (m_AdvertisingIdentifier.empty())
    {
        m_CacheValid = false;
        return;
    }
    m_CacheValid = true;
    m_ReceivedTime = static_cast<float>(GetTimeSinceStartup());
    QueueManagedCompletion();
    MutexAutoLock lock(m_Mutex);
    AnswerNativeRequestsLocked();
}

int AdvertisingIdentifierRequests::GetManagedRequestCount() const
{
    int count = 0;
    for (const ManagedNode* node = m_ManagedHead; node != nullptr; node = node->m_Next)
        ++count;
    return count;
}

int AdvertisingIdentifierRequests::GetNativeRequestCount()
{
    MutexAutoLock lock(m_Mutex);
    int count = 0;
    for (const NativeNode* node = m_NativeHead; node != nullptr; node = node->m_Next)
        ++count;
    return count;
}

AdvertisingIdentifierRequests* GetAdvertisingIdentifierRequests()
{
    return GetLazyGlobalObject<AdvertisingIdentifierRequests>(g_AdvertisingIdentifierRequestsSlot);
}
