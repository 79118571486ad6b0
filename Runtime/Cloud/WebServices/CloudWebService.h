#pragma once
// The working side of one cloud service: its data folder, its scheduler thread, its event batch
// queue and its dispatcher with the request the dispatcher posts through, and its own copy of the
// dispatch settings. The manager owns one per kind and updates the initialised ones every frame.
//
// The data folder is "<base>/Quelt/<identifier>/<name>" below the persistent data folder (or the
// temporary cache folder); the identifier comes from the game's data, so only a single plain path
// component is accepted, and without any base folder the service keeps no files and does not start.
//
// Main thread, except the event operations (any thread) and what the scheduler runs.
#include <atomic>
#include <cstdint>

#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Dispatch/CloudEventDispatcher.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Scheduling/EventBatchQueue.h"
#include "Runtime/Cloud/Transport/CloudWebRequest.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class CloudFileDownload;
class EventLine;

enum CloudServiceType : int32_t
{
    kCloudServiceUnknownType = 0,
    kCloudServiceAnalytics = 1,
    kCloudServiceEditor = 2,
    kCloudServiceTypeCount = 3,
};

/// "UnknownType", "Analytics", "Editor"; null outside the table.
const char* GetCloudServiceTypeName(int32_t kind);

/// Told of finished downloads and file reads (the cloud service core).
class CloudWebServiceListener
{
public:
    virtual void OnDownloadComplete(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) = 0;
    virtual void OnFileRead(const core::string& fileName, const core::string& contents, bool success) = 0;

protected:
    ~CloudWebServiceListener() = default;
};

/// What CloudWebService::Init's cleanup flags remove before use.
enum CloudWebServiceCleanup : uint32_t
{
    kCloudCleanupArchivedEvents = 1,
    kCloudCleanupDataFolder = 2,
};

/// The extra headers Configure sets on the dispatch request, in order.
using CloudRequestHeaderList = dynamic_array<WebRequestHeader>;

class CloudWebService
{
public:
    /// A new service of no kind (label "CloudService"), one reference.
    static CloudWebService* Create();
    /// One identifier component of letters, digits, ".", "_" and "-", neither "." nor "..".
    static bool IsValidIdentifier(const core::string& identifier);

    void AddRef() { m_ReferenceCount.fetch_add(1, std::memory_order_relaxed); }
    /// The last release shuts the service down and frees it.
    void Release();
    void SetType(CloudServiceType kind);
    /// Waits for a callback in flight on the scheduler thread, so that once a listener is cleared
    /// it is never called again and may go away.
    void SetListener(CloudWebServiceListener* listener)
    {
        MutexAutoLock lock(m_ListenerMutex);
        m_Listener = listener;
    }

    /// Builds the folders, starts the scheduler, queue and dispatcher and joins the active list;
    /// false when initialised already, or (with a message, nothing made or removed) when the
    /// identifier cannot name a folder or there is no folder to keep files in.
    bool Init(const core::string& identifier, uint32_t cleanupFlags);
    /// The frame's work; true asks the manager to drop the service from its active list.
    bool Update();
    /// Takes a copy of the settings, sets the headers on the dispatch request and starts sending.
    bool Configure(const DispatchConfig& config, const CloudRequestHeaderList& headers);

    bool StartEventQueue(const core::string& headerText, int32_t maxEventsPerBatch, int32_t timeoutSeconds)
    {
        return m_EventQueue.Start(headerText, maxEventsPerBatch, timeoutSeconds);
    }
    bool PauseEventQueue(bool flushNow) { return m_EventQueue.Pause(flushNow); }
    bool StopEventQueue() { return m_EventQueue.Stop(); }
    bool PostEvent(EventLine& line) { return m_EventQueue.Post(line); }
    bool StopDispatcher() { return m_Dispatcher.Stop(); }
    void ResetDispatchRetry() { m_Dispatcher.ResetRetry(); }
    /// A dispatch scan and the open batch's flush, in that order on the scheduler.
    bool FlushEvents();

    /// The files of the data folder, the name relative to it. A whole file of at most
    /// kMaxFileBytes into the text; false (text untouched) when missing, empty or larger.
    static constexpr uint64_t kMaxFileBytes = 1024 * 1024;
    bool ReadFile(const core::string& fileName, core::string& text);
    /// Reads on the scheduler and tells the listener there.
    bool ReadFileAsync(const core::string& fileName);
    /// Replaces the file's content; true when every byte was written.
    bool WriteFile(const core::string& fileName, const void* data, uint64_t length);
    bool WriteFile(const core::string& fileName, const core::string& text) { return WriteFile(fileName, text.c_str(), text.size()); }
    /// Queues a download into the data folder, sent at once when none is in flight; a non-empty
    /// body is posted. Main thread or the scheduler.
    bool DownloadFile(const core::string& fileName, const core::string& url, const CloudRequestHeaderList& headers,
        const core::string& body);
    /// Reports the oldest download once it is done and starts the next. Main thread.
    void ProcessDownloads();
    size_t GetPendingDownloadCount();

    CloudServiceType GetType() const { return m_Kind; }
    const core::string& GetName() const { return m_Name; }
    const core::string& GetIdentifier() const { return m_Identifier; }
    const core::string& GetDataFolder() const { return m_DataFolder; }
    const core::string& GetArchivedEventsFolder() const { return m_ArchivedEventsFolder; }
    const DispatchConfig& GetConfig() const { return m_Config; }
    bool IsInitialized() const { return m_Initialized != 0; }
    int32_t GetReferenceCount() const { return m_ReferenceCount.load(std::memory_order_acquire); }
    CloudWebServiceListener* GetListener() const { return m_Listener; }
    JobScheduler& GetScheduler() { return m_Scheduler; }
    EventBatchQueue& GetEventQueue() { return m_EventQueue; }
    CloudEventDispatcher& GetDispatcher() { return m_Dispatcher; }
    CloudWebRequest& GetDispatchRequest() { return m_DispatchRequest; }

private:
    CloudWebService();
    ~CloudWebService();
    CloudWebService(const CloudWebService&) = delete;
    CloudWebService& operator=(const CloudWebService&) = delete;

    /// False when there is no base folder.
    bool BuildPaths(uint32_t cleanupFlags);
    void Shutdown();
    static void ReadFileJob(void* userData);

    CloudServiceType m_Kind = kCloudServiceUnknownType;
    core::string m_Identifier;
    core::string m_Name;
    core::string m_DataFolder;
    core::string m_ArchivedEventsFolder;
    DispatchConfig m_Config;
    CloudJobScheduler m_Scheduler;
    EventBatchQueue m_EventQueue;
    // Declared before the dispatcher, which keeps a reference to it.
    CloudWebRequest m_DispatchRequest;
    CloudEventDispatcher m_Dispatcher;
    char* m_DispatchBuffer = nullptr;
    int32_t m_Initialized = 0;
    std::atomic<int32_t> m_ReferenceCount{1};
    // Held for every call of the listener.
    Mutex m_ListenerMutex;
    CloudWebServiceListener* m_Listener = nullptr;
    /// Oldest first; only the front one is in flight. The scheduler queues downloads too.
    Mutex m_DownloadMutex;
    dynamic_array<CloudFileDownload*> m_PendingDownloads{kMemCloudService};
    bool m_OversizedFileLogged = false;
};
