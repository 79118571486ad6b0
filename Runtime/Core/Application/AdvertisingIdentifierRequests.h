#pragma once
// Requests for the device's advertising identifier, from scripts
// ("QueltEngine.Application::RequestAdvertisingIdentifierAsync", a managed delegate) and from the
// cloud services (a callback object). Once a platform source has delivered an identifier it is
// handed out for 120 seconds without a new request, and every waiting request is completed.
//
// This platform has no source: nothing ever delivers an identifier, so a request that the cache
// cannot answer would wait forever. Unless a source has been declared (SetPlatformSourceAvailable),
// such a request is therefore dropped at once (a delegate's handle released) and Add answers
// false. A platform with a source declares it and calls SetIdentifier and OnRequestFinished
// (or StartRequest) from it.
//
// Threads: the managed list, the texts and the flags belong to the main thread and to the
// scheduled OnRequestFinished job; the native list is guarded by the mutex; managed delegates are
// only ever completed on the main thread.
#include <cstdint>

#include "Runtime/Core/Application/ScriptingDelegateServices.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/String.h"

/// A native caller waiting for the identifier.
class AdvertisingIdentifierCallback
{
public:
    virtual ~AdvertisingIdentifierCallback() = default;
    /// Receives the answer; called on the thread that answers, under the requests' mutex.
    virtual void OnAdvertisingIdentifier(const core::string& identifier, bool trackingEnabled, const core::string& errorMessage) = 0;
};

/// Status values of a request.
enum AdvertisingIdentifierStatus : int32_t
{
    kAdvertisingIdentifierStatusWithdrawn = 0,
    kAdvertisingIdentifierStatusFinished = 1,
    kAdvertisingIdentifierStatusRunning = 3,
};

/// Seconds an identifier stays valid after delivery.
constexpr float kAdvertisingIdentifierCacheSeconds = 120.0f;

/// The process's collected requests and cached identifier.
class AdvertisingIdentifierRequests
{
public:
    AdvertisingIdentifierRequests();
    /// Frees the lists; handles of delegates never answered are not released (the managed
    /// runtime is gone by then).
    ~AdvertisingIdentifierRequests();
    AdvertisingIdentifierRequests(const AdvertisingIdentifierRequests&) = delete;
    AdvertisingIdentifierRequests& operator=(const AdvertisingIdentifierRequests&) = delete;

    /// Holds the delegate and answers it from the cache when it can; true when answered and the
    /// status is not Finished. Main thread.
    bool Add(ScriptingObjectPtr delegate);
    /// As Add(delegate) for a native callback object. Any thread.
    bool Add(AdvertisingIdentifierCallback* callback);
    /// Holds the delegate without trying to answer. Main thread.
    void Queue(ScriptingObjectPtr delegate);
    /// Holds the callback without trying to answer. Any thread.
    void Queue(AdvertisingIdentifierCallback* callback);
    /// Queues the managed completion to the main thread and answers the native requests. Any thread.
    void CompleteAllRequests();
    /// Completes every held delegate in order, releases the handles and empties the list. Main thread.
    void CompleteManagedRequests();

    /// Expires the cache; true when it is not valid.
    bool NeedsRequest();
    /// Expires the cache; true when still valid, else sets the status to Finished and returns false.
    bool TryAnswerFromCache();
    /// Stores a delivered identifier and tracking flag.
    void SetIdentifier(const core::string& identifier, bool trackingEnabled);
    /// Stores a delivered error text and sets the status to Finished.
    void SetErrorMessage(const core::string& message);
    /// Marks a platform request running and schedules OnRequestFinished on the background worker.
    void StartRequest();
    /// Set: status Running, request running, OnRequestFinished scheduled; clear: status Withdrawn.
    void SetRequestInProgress(bool inProgress);
    /// Sets the status to Finished.
    void SetFinished();
    /// Ends a platform request: with an identifier, caches it and answers every waiting request.
    void OnRequestFinished();

    /// Declares that a platform source exists, so unanswered requests wait for it. Main thread.
    void SetPlatformSourceAvailable(bool available) { m_HasPlatformSource = available; }

    /// The current status.
    int32_t GetStatus() const { return m_Status; }
    /// True while a platform request runs.
    bool IsRequestInProgress() const { return m_RequestInProgress; }
    /// True while the cached identifier may be handed out (not expired here).
    bool IsCacheValid() const { return m_CacheValid; }
    /// Number of delegates held. Main thread.
    int GetManagedRequestCount() const;
    /// Number of callbacks held. Any thread.
    int GetNativeRequestCount();

private:
    struct ManagedNode;
    struct NativeNode;

    void ExpireCache();
    void CompleteDelegate(ScriptingGCHandle handle);
    void AnswerNativeRequestsLocked();
    void QueueManagedCompletion();
    void ScheduleRequestFinished();
    ManagedNode* AppendManaged(ScriptingGCHandle handle);
    NativeNode* AppendNativeLocked(AdvertisingIdentifierCallback* callback);

    core::string m_AdvertisingIdentifier;
    bool m_TrackingEnabled = false;
    core::string m_ErrorMessage;
    float m_ReceivedTime = 0.0f;
    bool m_CacheValid = false;
    bool m_RequestInProgress = false;
    int32_t m_Status = kAdvertisingIdentifierStatusWithdrawn;
    bool m_HasPlatformSource = false;
    ManagedNode* m_ManagedHead = nullptr;
    ManagedNode* m_ManagedTail = nullptr;
    NativeNode* m_NativeHead = nullptr;
    NativeNode* m_NativeTail = nullptr;
    Mutex m_Mutex;
};

/// The process's object, or null before the runtime initialisation and after its clean-up. Any thread.
AdvertisingIdentifierRequests* GetAdvertisingIdentifierRequests();
