#pragma once
// Delivers a service's batches to the events endpoints and removes each batch's folder once it is
// delivered. It sends what the batch queue hands over and, with nothing of its own, the batch
// folders earlier sends or earlier runs left in the archive root. Posts go through the service's
// one request; their ends arrive through the dispatcher's own sink; failed posts are retried on
// the configured schedule; too many posts in a row pause; batches past the expiry are dropped;
// folders that cannot be removed are reported once.
//
// What counts as delivered is the HTTP status: 2xx is delivered, 4xx is dropped (with a warning
// naming the batch), and anything else (no answer, 3xx, 5xx) is retried, so a server that is down
// loses nothing. A restored batch that names its own URL is sent only to a configured endpoint.
//
// Threads: the sending jobs and the batch listener run on the service's one scheduler thread;
// Init, Start, Stop, Shutdown, ResetRetry, ScheduleDispatch and Update on the main thread; the
// sink's end on the web layer's thread, which touches only the retry and wait fields.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Cloud/Archive/ArchivedSession.h"
#include "Runtime/Cloud/Scheduling/EventBatchQueue.h"
#include "Runtime/Cloud/Transport/CloudDownloadSink.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class CloudRequest;
class JobScheduler;
struct DispatchConfig;

class CloudEventDispatcher final : public EventBatchListener, public CloudSinkOwner
{
public:
    enum State : int32_t
    {
        kStateNone = 0,
        kStateRunning = 1,
        kStateReady = 3,
    };

    explicit CloudEventDispatcher(CloudRequest& request);
    ~CloudEventDispatcher();
    CloudEventDispatcher(const CloudEventDispatcher&) = delete;
    CloudEventDispatcher& operator=(const CloudEventDispatcher&) = delete;

    /// Only from state none: the archive root, the restore buffer and the scheduler; ready.
    bool Init(const core::string& rootFolder, char* readBuffer, size_t readBufferSize, JobScheduler* scheduler);
    /// Runs with the config (which must outlive the run); scans the root when no batch is current.
    bool Start(const DispatchConfig* config);
    bool Stop();
    bool Shutdown();
    /// Back to the first retry wait.
    void ResetRetry();
    /// A flush: look for work now.
    void ScheduleDispatch();
    /// Once per frame: starts the next attempt when its wait has passed.
    void Update();

    void OnBatchArchived(ArchivedSession& session) override;
    void OnBatchReady(ArchivedSession& session) override;
    void OnSinkFinished(CloudDownloadSink& sink) override;

    State GetState() const { return static_cast<State>(m_State.load(std::memory_order_acquire)); }
    bool IsIdle() const { return m_Idle; }
    const ArchivedSession* GetCurrentBatch() const { return m_CurrentBatch; }
    const core::string& GetBody() const { return m_Body; }
    uint64_t GetEventsInRequest() const { return m_EventsInRequest; }
    uint64_t GetAttemptCount() const { return m_AttemptCount; }
    uint32_t GetContinuousRequests() const { return m_ContinuousRequests; }
    int32_t GetWait() const { return m_Wait.load(std::memory_order_acquire); }
    uint64_t GetRetryIndex() const { return m_RetryIndex.load(std::memory_order_acquire); }
    bool IsUndeletable(const core::string& folderName) const;

private:
    static void DispatchNextJob(void* userData);
    static void RetryTimerJob(void* userData);
    static void BatchSentJob(void* userData);

    bool IsRunning() const { return GetState() == kStateRunning; }
    void Schedule(void (*job)(void*));
    void DispatchNext();
    void OnRetryTimer();
    void OnBatchSent();
    void TakeBatch(ArchivedSession& batch);
    ArchivedSession* FindArchivedSession();
    /// Lines in the prepared request; 0 when there is nothing to send.
    size_t PrepareRequest(ArchivedSession& batch);
    void SetBatchHeaders();
    void SendRequest();
    /// The post ended: delivered, dropped or to be retried by its status.
    void Conclude(bool transferFailed, uint32_t code);
    void BeginRetryWait();
    void RemoveBatch();
    void SendDeleteFailedReport(ArchivedSession& batch);
    bool HasExpired(uint32_t createdSeconds, uint64_t now) const;
    /// A restored batch that names its own URL may only go to a configured endpoint.
    bool HasAllowedTarget(const ArchivedSession& batch) const;
    int32_t FormatOf(const ArchivedSession& batch) const;
    void ForgetUndeletable(const core::string& name);

    std::atomic<int32_t> m_State{kStateNone};
    const DispatchConfig* m_Config = nullptr;
    core::string m_RootFolder;
    JobScheduler* m_Scheduler = nullptr;
    core::string m_LiveBatchFolder;
    bool m_Idle = true;
    char* m_ReadBuffer = nullptr;
    size_t m_ReadBufferSize = 0;
    uint64_t m_EventsInRequest = 0;
    size_t m_FlaggedEvents = 0;
    size_t m_SkippedEvents = 0;
    uint64_t m_AttemptCount = 0;
    std::atomic<uint64_t> m_RetryIndex{0};
    std::atomic<int32_t> m_WaitStart{0};
    std::atomic<int32_t> m_Wait{0};
    uint32_t m_ContinuousRequests = 0;
    uint32_t m_ExpiredSessionsDropped = 0;
    CloudRequest& m_Request;
    CloudDownloadSink m_ResponseSink;
    core::string m_Body;
    core::string m_DataBlockId;
    ArchivedSession* m_CurrentBatch = nullptr;
    ArchivedSession m_OwnBatch;
    /// Few names at most: kept unsorted, found by a walk.
    dynamic_array<core::string> m_UndeletableFolders{kMemCloudService};
};
