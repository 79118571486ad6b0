/*
 * Sends archived batches of cloud events to the server one at a time and removes a batch's folder
 * when it is done. A batch comes fresh through OnBatchReady or from the search of the root folder,
 * and stays current while its events go out group by group. Conclude judges each answer: an
 * accepted or refused group queues the job that moves on, and other outcomes start a wait that
 * Update ends with the retry job. Init must come before Start; Stop allows another Start, while
 * Shutdown requires a new Init.
 */
#include "Runtime/Cloud/Dispatch/CloudEventDispatcher.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime/Cloud/Archive/ArchivedSessionFolder.h"
#include "Runtime/Cloud/Config/DispatchConfig.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Cloud/Transport/CloudRequest.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileListingEntry.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Memory/Paths/PathNames.h"
#include "Runtime/Memory/Text/Hash128Text.h"
#include "Runtime/Memory/Text/NumberParsing.h"

namespace
{
// The wait of a retry when the schedule is empty, and of the first wait after ResetRetry.
constexpr int32_t kDefaultRetrySeconds = 60;

// Cut to whole seconds, so a wait can end almost a second early: one of 60 begun at 10.9 counts
// from 10 and is due at 70.0.
int32_t WholeSecondsSinceStartup()
{
    return static_cast<int32_t>(GetTimeSinceStartup());
}

// Wall-clock time, because it is compared with the creation time of batches that may come from an
// earlier run.
uint64_t WallClockSeconds()
{
    return GetCloudWallClockMilliseconds() / 1000u;
}

void SetNumberHeader(CloudRequest& request, const char* name, uint32_t value)
{
    // Enough for the largest value, 4294967295, which has ten digits.
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    request.SetRequestHeader(name, text);
}

// The URL a format-3 selector names: the text after its first "|" when something follows it,
// else the whole selector.
core::string SelectorUrl(const core::string& selector)
{
    const char* bar = std::strchr(selector.c_str(), '|');
    if (bar != nullptr && bar[1] != '\0')
        return core::string(bar + 1);
    return selector;
}
} // namespace

CloudEventDispatcher::CloudEventDispatcher(CloudRequest& request) : m_Request(request), m_ResponseSink(this) {}

CloudEventDispatcher::~CloudEventDispatcher() = default;

bool CloudEventDispatcher::Init(const core::string& rootFolder, char* readBuffer, size_t readBufferSize, JobScheduler* scheduler)
{
    if (GetState() != kStateNone)
        return false;
    // The pointer is kept for the Restore calls of later searches, so the buffer must stay valid
    // as long as those can run.
    m_ReadBuffer = readBuffer;
    m_ReadBufferSize = readBufferSize;
    m_Scheduler = scheduler;
    m_CurrentBatch = nullptr;
    m_OwnBatch.Reset();
    m_LiveBatchFolder.clear();
    m_RootFolder.assign(rootFolder.c_str(), rootFolder.size());
    // Later calls hand the own batch only folder names, so it needs the root folder itself.
    m_OwnBatch.m_RootFolder.assign(rootFolder.c_str(), rootFolder.size());
    m_Request.SetDownloadSink(&m_ResponseSink);
    // Stored last and with release order, so a thread that reads the state with acquire order also
    // sees the fields set above.
    m_State.store(kStateReady, std::memory_order_release);
    return true;
}

bool CloudEventDispatcher::Start(const DispatchConfig* config)
{
    if (GetState() == kStateNone)
        return false;
    // A second Start while running leaves the first config in place.
    if (IsRunning())
        return true;
    // Kept as a pointer, so the config must outlive its use here, and PrepareRequest reads it
    // without a null check.
    m_Config = config;
    m_State.store(kStateRunning, std::memory_order_release);
    // With a batch in hand DispatchNext would return at once, so no job is queued for it.
    if (m_CurrentBatch == nullptr)
        Schedule(&DispatchNextJob);
    return true;
}

bool CloudEventDispatcher::Stop()
{
    // The exchange succeeds only from the running state. A Stop after Shutdown therefore cannot
    // bring the state back to ready, and a second Stop answers false.
    int32_t running = kStateRunning;
    return m_State.compare_exchange_strong(running, kStateReady, std::memory_order_acq_rel);
}

bool CloudEventDispatcher::Shutdown()
{
    if (GetState() == kStateNone)
        return false;
    m_State.store(kStateNone, std::memory_order_release);
    m_Scheduler = nullptr;
    return true;
}

// Shortens a pending wait to the first step but keeps its start time. If that step is 10 seconds
// and the wait began 15 seconds ago, the next Update ends it.
void CloudEventDispatcher::ResetRetry()
{
    m_RetryIndex.store(0, std::memory_order_release);
    if (m_Wait.load(std::memory_order_acquire) != 0)
    {
        const bool scheduled = m_Config != nullptr && !m_Config->m_DispatchRetryInSeconds.empty();
        m_Wait.store(scheduled ? m_Config->m_DispatchRetryInSeconds[0] : kDefaultRetrySeconds, std::memory_order_release);
    }
}

void CloudEventDispatcher::ScheduleDispatch()
{
    if (GetState() != kStateNone)
        Schedule(&DispatchNextJob);
}

void CloudEventDispatcher::Update()
{
    if (!IsRunning())
        return;
    if (m_Request.PollResult())
        m_Request.TakeResult(nullptr);
    const int32_t wait = m_Wait.load(std::memory_order_acquire);
    // A wait of 0 means that none is pending.
    if (wait != 0 && WholeSecondsSinceStartup() - m_WaitStart.load(std::memory_order_acquire) >= wait)
    {
        // Cleared before the job is queued, so one wait leads to one job.
        m_Wait.store(0, std::memory_order_release);
        if (GetState() != kStateNone)
            Schedule(&RetryTimerJob);
    }
}

// The job carries this object's address, so the dispatcher must outlive the jobs it has queued.
// Without a scheduler the request is dropped silently.
void CloudEventDispatcher::Schedule(void (*job)(void*))
{
    if (m_Scheduler != nullptr)
        m_Scheduler->ScheduleJob(job, this);
}

void CloudEventDispatcher::DispatchNextJob(void* userData)
{
    static_cast<CloudEventDispatcher*>(userData)->DispatchNext();
}

void CloudEventDispatcher::RetryTimerJob(void* userData)
{
    static_cast<CloudEventDispatcher*>(userData)->OnRetryTimer();
}

void CloudEventDispatcher::BatchSentJob(void* userData)
{
    static_cast<CloudEventDispatcher*>(userData)->OnBatchSent();
}

void CloudEventDispatcher::OnBatchArchived(ArchivedSession& session)
{
    // Remembered so that the folder search stops at this batch until OnBatchReady clears the name.
    m_LiveBatchFolder.assign(session.m_FolderName.c_str(), session.m_FolderName.size());
}

void CloudEventDispatcher::OnBatchReady(ArchivedSession& session)
{
    m_LiveBatchFolder.clear();
    // A batch not taken now keeps its folder, where a later search can find it.
    if (!m_Idle || !IsRunning())
        return;
    TakeBatch(session);
}

// Makes the batch current and prepares its first request. A result of 0 means it had no usable
// event, so its folder is removed and the dispatcher is free again; the loop in DispatchNext then
// tries the next folder.
void CloudEventDispatcher::TakeBatch(ArchivedSession& batch)
{
    m_Idle = false;
    batch.m_InUse = 1;
    batch.m_HeldByDispatcher = 1;
    m_CurrentBatch = &batch;
    if (PrepareRequest(batch) == 0)
    {
        batch.RemoveFolder(batch.m_FolderName.c_str());
        batch.Reset();
        m_CurrentBatch = nullptr;
        m_Idle = true;
    }
}

void CloudEventDispatcher::DispatchNext()
{
    while (m_CurrentBatch == nullptr)
    {
        if (!IsRunning())
            break;
        ArchivedSession* found = FindArchivedSession();
        if (found == nullptr)
            break;
        TakeBatch(*found);
    }
    if (m_CurrentBatch != nullptr)
        return;
    m_Idle = true;
    // Running out of batches ends the series, so the next request counts as the first towards the
    // limit on continuous requests.
    m_ContinuousRequests = 0;
}

bool CloudEventDispatcher::HasExpired(uint32_t createdSeconds, uint64_t now) const
{
    const int32_t expiry = m_Config != nullptr ? m_Config->m_ArchivedSessionExpiryInSeconds : 0;
    // A creation time or an expiry of 0 never expires. A clock set back is tested before the
    // subtraction, which would wrap to a huge age: created at 1000 and now 990 is not expired.
    // With an expiry of 600 that batch expires at exactly 1600.
    return createdSeconds != 0 && expiry != 0 && now >= createdSeconds && now - createdSeconds >= uint64_t(uint32_t(expiry));
}

int32_t CloudEventDispatcher::FormatOf(const ArchivedSession& batch) const
{
    // The selector saved with the batch wins over the config, so a batch keeps its format when the
    // setting changes later.
    if (!batch.m_ProtocolSelector.empty())
        return StringToInt(batch.m_ProtocolSelector.c_str());
    return m_Config != nullptr ? m_Config->m_EventFormat : 1;
}

bool CloudEventDispatcher::HasAllowedTarget(const ArchivedSession& batch) const
{
    if (FormatOf(batch) != 3)
        return true;
    // The selector comes back from a file on disk: it may only choose among the endpoints the
    // service was configured with, never send the user's ids somewhere else.
    const core::string url = SelectorUrl(batch.m_ProtocolSelector);
    // The empty test matters when the config itself chooses format 3 and the batch has no
    // selector: an empty URL would otherwise equal a configured URL that was left empty.
    return m_Config != nullptr && !url.empty() && (url == m_Config->m_EventsUrl || url == m_Config->m_NewEventsUrl);
}

bool CloudEventDispatcher::IsUndeletable(const core::string& folderName) const
{
    for (const core::string& name : m_UndeletableFolders)
        if (name == folderName)
            return true;
    return false;
}

void CloudEventDispatcher::ForgetUndeletable(const core::string& folderName)
{
    for (size_t i = 0; i < m_UndeletableFolders.size(); ++i)
        if (m_UndeletableFolders[i] == folderName)
        {
            // The last name fills the gap, which is fine as the order of the list has no meaning.
            // One removal is enough, since names are added only after IsUndeletable said no.
            std::swap(m_UndeletableFolders[i], m_UndeletableFolders.back());
            m_UndeletableFolders.pop_back();
            return;
        }
}

// Restores the first usable folder into the own batch. Folders that are expired, already
// dispatched, unreadable or bound for a URL that is not configured are removed on the way. The
// second pass lists the root again, for folders that came up during the first.
ArchivedSession* CloudEventDispatcher::FindArchivedSession()
{
    const uint64_t now = WallClockSeconds();
    for (int pass = 0; pass < 2; ++pass)
    {
        FileListing listing(kMemCloudService);
        if (!GetFileSystem()->EnumerateFolder(m_RootFolder.c_str(), listing, 0) || listing.empty())
            return nullptr;
        for (const FileListingEntry& entry : listing)
        {
            if (!IsRunning())
                return nullptr;
            const core::string name = GetLastPathNameComponent(core::string(entry.m_Path));
            // Ends the whole search rather than skipping the entry: the batch is still being
            // written, and OnBatchReady will offer it.
            if (name == m_LiveBatchFolder)
                return nullptr;
            // A folder that could not be deleted before is neither sent nor counted as expired
            // again; only its removal is retried below.
            if (!IsUndeletable(name))
            {
                uint32_t created = 0;
                uint16_t counter = 0;
                ParseArchivedSessionId(name.c_str(), created, counter);
                if (HasExpired(created, now))
                    ++m_ExpiredSessionsDropped;
                else if (!IsFolderDispatched(m_RootFolder, name))
                {
                    m_OwnBatch.Reset();
                    if (m_OwnBatch.Restore(name.c_str(), m_ReadBuffer, m_ReadBufferSize) && HasAllowedTarget(m_OwnBatch))
                        return &m_OwnBatch;
                }
            }
            if (m_OwnBatch.RemoveFolder(name.c_str()))
                ForgetUndeletable(name);
            else if (!IsUndeletable(name))
                m_UndeletableFolders.push_back(name);
        }
    }
    return nullptr;
}

// Builds the next request from the front of the batch and sends it. The result is 0 once no usable
// events are left; a request held back by the pause still counts as prepared and returns its event
// count.
size_t CloudEventDispatcher::PrepareRequest(ArchivedSession& batch)
{
    for (;;)
    {
        size_t count = batch.m_Events.size();
        // A group size of 0 takes the whole batch, and so in effect does a negative one: -1
        // becomes 4294967295. With a size of 10, a batch of 25 events starts with 10.
        if (m_Config->m_GroupSize != 0 && size_t(uint32_t(m_Config->m_GroupSize)) < count)
            count = size_t(uint32_t(m_Config->m_GroupSize));
        m_EventsInRequest = count;
        if (count == 0)
            return 0;
        const int32_t format = FormatOf(batch);
        if (format == 3)
        {
            m_Request.SetUrl(SelectorUrl(batch.m_ProtocolSelector));
            const core::string& first = batch.m_Events[0].m_Text;
            m_Body.assign(first.c_str(), first.size());
            // This format posts the text of a single event as the whole body, so a batch needs one
            // request for each event.
            m_EventsInRequest = 1;
            m_FlaggedEvents = 0;
            m_SkippedEvents = 0;
        }
        else if (format == 1)
        {
            m_Request.SetUrl(m_Config->m_EventsUrl);
            m_EventsInRequest = batch.BuildObjectBody(count, m_Config->m_HeaderMemberName, m_Config->m_EventsMemberName, m_Body,
                m_FlaggedEvents, m_SkippedEvents);
        }
        else
        {
            m_Request.SetUrl(m_Config->m_NewEventsUrl);
            m_EventsInRequest = batch.BuildLineBody(count, m_Config->m_CommonMemberName, m_Body, m_FlaggedEvents, m_SkippedEvents);
        }
        if (m_SkippedEvents == count)
        {
            // Every line taken was unusable: drop them and prepare from the lines after them.
            batch.RemoveFirstEvents(count);
            continue;
        }
        SetBatchHeaders();
        ++m_ContinuousRequests;
        const int32_t limit = m_Config->m_ContinuousRequestLimit;
        const int32_t pause = m_Config->m_ContinuousRequestPauseInSeconds;
        // With a limit of 3 and a pause of 5, three requests go out in a row and the fourth waits
        // 5 seconds. It is already complete, so the retry timer just sends it, counted as the
        // first of a new series.
        if (limit != 0 && pause != 0 && m_ContinuousRequests > uint32_t(limit))
        {
            m_ContinuousRequests = 1;
            m_WaitStart.store(WholeSecondsSinceStartup(), std::memory_order_release);
            m_Wait.store(pause, std::memory_order_release);
        }
        else
            SendRequest();
        return static_cast<size_t>(m_EventsInRequest);
    }
}

// Sets what stays the same over all attempts of one request. A retry calls SendRequest alone and
// so repeats the body and its data_block_id, a hash of that body, while only the attempt number
// grows.
void CloudEventDispatcher::SetBatchHeaders()
{
    m_AttemptCount = 0;
    m_Request.SetRequestHeader("Accept", "*/*");
    m_Request.SetRequestHeader("Content-Type", "application/json");
    SetNumberHeader(m_Request, "event_count", static_cast<uint32_t>(m_EventsInRequest));
    m_Request.SetUploadData(m_Body.c_str(), m_Body.size());
    Hash128 hash;
    SpookyHash128(m_Body.c_str(), m_Body.size(), &hash.hashData.u64[0], &hash.hashData.u64[1]);
    m_DataBlockId = Hash128ToString(hash);
    m_Request.SetRequestHeader("data_block_id", m_DataBlockId.c_str());
    SetNumberHeader(m_Request, "expired_session_dropped", m_ExpiredSessionsDropped);
    // Reported in this request's header, so the next request counts from zero.
    m_ExpiredSessionsDropped = 0;
}

void CloudEventDispatcher::SendRequest()
{
    ++m_AttemptCount;
    SetNumberHeader(m_Request, "data_retry_count", static_cast<uint32_t>(m_AttemptCount));
    SetNumberHeader(m_Request, "continuous_request", m_ContinuousRequests);
    m_ResponseSink.Reset();
    // A post that never starts will never end through the sink: it is a failed transfer now, or
    // the batch would stay current and block every later one.
    if (m_Request.SendPost())
        Conclude(true, 0);
}

void CloudEventDispatcher::OnSinkFinished(CloudDownloadSink& sink)
{
    if (!IsRunning())
        return;
    Conclude(sink.HasFailed(), m_Request.GetResponseCode());
}

void CloudEventDispatcher::Conclude(bool transferFailed, uint32_t code)
{
    // A refusal by the server would only repeat, so a 4xx drops the events and goes on like a
    // success. A 503, a redirect such as 302 or a broken transfer keeps them and waits.
    if (code >= 400 && code <= 499)
    {
        char message[160];
        std::snprintf(message, sizeof(message), "Cloud events dropped: the server answered %u for batch %s", code,
            m_DataBlockId.c_str());
        ReportWarning(message);
    }
    else if (transferFailed || code < 200 || code > 299)
    {
        if (m_Config != nullptr)
            BeginRetryWait();
        return;
    }
    m_Wait.store(0, std::memory_order_release);
    // The next failure starts from the beginning of the schedule again.
    m_RetryIndex.store(0, std::memory_order_release);
    Schedule(&BatchSentJob);
}

void CloudEventDispatcher::BeginRetryWait()
{
    const dynamic_array<int32_t>& schedule = m_Config->m_DispatchRetryInSeconds;
    uint64_t index = m_RetryIndex.load(std::memory_order_acquire);
    // The index stops at the last entry, so further failures keep waiting that long.
    if (index + 1 < schedule.size())
        m_RetryIndex.store(++index, std::memory_order_release);
    m_WaitStart.store(WholeSecondsSinceStartup(), std::memory_order_release);
    m_Wait.store(schedule.empty() ? kDefaultRetrySeconds : schedule[index], std::memory_order_release);
}

void CloudEventDispatcher::OnRetryTimer()
{
    // The same timer also ends the pause between continuous requests, so the request sent below
    // may be a first attempt.
    if (m_CurrentBatch == nullptr || !IsRunning())
        return;
    // A batch can grow too old while it waits; it is then dropped and counted instead of sent.
    if (HasExpired(m_CurrentBatch->m_CreatedSeconds, WallClockSeconds()))
    {
        ++m_ExpiredSessionsDropped;
        RemoveBatch();
        return;
    }
    SendRequest();
}

void CloudEventDispatcher::OnBatchSent()
{
    // The answer belonged to a delete report, whose batch was let go before the report was sent.
    if (m_CurrentBatch == nullptr)
    {
        DispatchNext();
        return;
    }
    ArchivedSession& batch = *m_CurrentBatch;
    // Skipped lines were taken from the batch too: if 10 lines gave 8 events and 2 unusable ones,
    // all 10 must go, or the next request would repeat some.
    batch.RemoveFirstEvents(m_SkippedEvents + static_cast<size_t>(m_EventsInRequest));
    // Stopped while the group was on its way: the events still unsent are written back to the
    // folder for a later search, and an emptied batch loses its folder.
    if (!IsRunning())
    {
        if (!batch.m_EventsDirty)
            return;
        if (!batch.m_Events.empty())
            batch.SaveEvents();
        else
            batch.RemoveFolder(batch.m_FolderName.c_str());
        batch.Reset();
        m_CurrentBatch = nullptr;
        m_Idle = true;
        return;
    }
    if (PrepareRequest(batch) == 0)
        RemoveBatch();
}

void CloudEventDispatcher::RemoveBatch()
{
    ArchivedSession& batch = *m_CurrentBatch;
    if (batch.RemoveFolder(batch.m_FolderName.c_str()))
    {
        batch.Reset();
        m_CurrentBatch = nullptr;
        m_Idle = true;
        DispatchNext();
        return;
    }
    // The mark keeps a finished batch from being sent again by a later search that still finds its
    // folder.
    SetFolderDispatched(batch.m_RootFolder, batch.m_FolderName);
    SendDeleteFailedReport(batch);
}

void CloudEventDispatcher::SendDeleteFailedReport(ArchivedSession& batch)
{
    // Read before the Reset below, because the format may come from the batch's own selector.
    const int32_t format = FormatOf(batch);
    if (!IsUndeletable(batch.m_FolderName))
        m_UndeletableFolders.push_back(batch.m_FolderName);
    m_FlaggedEvents = 0;
    m_SkippedEvents = 0;
    if (format == 1)
    {
        m_Request.SetUrl(m_Config->m_EventsUrl);
        m_EventsInRequest = batch.BuildObjectDeleteReport(m_Config->m_HeaderMemberName, m_Config->m_EventsMemberName, m_Body) ? 1 : 0;
    }
    else if (format == 3)
        m_EventsInRequest = 0;
    else
    {
        m_Request.SetUrl(m_Config->m_NewEventsUrl);
        m_EventsInRequest = batch.BuildLineDeleteReport(m_Config->m_CommonMemberName, m_Body) ? 1 : 0;
    }
    batch.Reset();
    // Let go before the report is sent, so OnBatchSent finds no batch and moves on to the next
    // one.
    m_CurrentBatch = nullptr;
    m_Idle = true;
    SetBatchHeaders();
    SendRequest();
}
