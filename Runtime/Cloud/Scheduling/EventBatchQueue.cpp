/*
 * Collects posted event lines into batches, archives them and hands them to a listener. Post
 * queues a job on the scheduler; there AddEventJob passes the line through AddEvent to
 * AddToOpenBatch, which fills the one open slot until a full batch, a flag, a change of selector
 * or a timeout leads to FlushBatch. Tick only watches the time and queues a job, so the records
 * are changed by the scheduler's jobs once Init has set them up. Init must come before Start; Stop
 * returns to the ready state, from which Start works again.
 */
#include "Runtime/Cloud/Scheduling/EventBatchQueue.h"

#include <cstring>

#include "Runtime/Cloud/Events/CloudServiceEvent.h"
#include "Runtime/Cloud/Scheduling/CloudJobScheduler.h"
#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
uint64_t BatchKey(const ArchivedSession& session)
{
    // The slot sits above bit 48 and the creation time below: slot 2 created at 1000 gives (2 <<
    // 48) + 1000, and shifting right by 48 gives back 2.
    return (static_cast<uint64_t>(session.m_SlotIndex) << 48) | session.m_CreatedSeconds;
}

core::string SelectorOf(const EventLine& line)
{
    // Lines share a batch only when their selectors are equal. Format 2 gives "2", format 3 with
    // endpoint "e" gives "3|e", and other formats give an empty selector.
    if (line.m_RequestFormat == 2)
        return core::string("2");
    if (line.m_RequestFormat == 3)
        return FormatString("%u|%s", 3u, line.m_Endpoint.c_str());
    return core::string();
}
}

EventBatchQueue::~EventBatchQueue()
{
    // Each waiting line still carries the reference AddEvent took for it.
    for (EventLine* line : m_WaitingLines)
        line->Release();
}

bool EventBatchQueue::IsStartedOrPaused() const
{
    const int32_t state = m_State.load(std::memory_order_acquire);
    return state == kStateStarted || state == kStatePaused;
}

bool EventBatchQueue::Init(const core::string& rootFolder, JobScheduler& scheduler)
{
    if (GetState() != kStateNone)
        return false;
    m_Scheduler = &scheduler;
    // kSlotCount, one past the last index, stands for "no batch is open".
    m_OpenSlot.store(kSlotCount);
    for (int32_t index = 0; index < kSlotCount; ++index)
    {
        ArchivedSession& slot = m_Slots[index];
        slot.Reset();
        slot.m_SlotIndex = static_cast<uint16_t>(index);
        slot.m_Owner = this;
        slot.m_RootFolder = rootFolder;
    }
    // Published last, so a thread that sees the ready state also sees the prepared slots.
    m_State.store(kStateReady, std::memory_order_release);
    return true;
}

bool EventBatchQueue::Shutdown()
{
    if (GetState() == kStateNone)
        return false;
    m_State.store(kStateNone, std::memory_order_release);
    return true;
}

bool EventBatchQueue::Start(const core::string& headerText, int32_t maxEventsPerBatch, int32_t timeoutSeconds)
{
    const State state = GetState();
    if (state == kStateNone)
        return false;
    // A second Start succeeds but ignores its arguments; from the paused state, Start resumes with
    // the new ones.
    if (state == kStateStarted)
        return true;
    m_MaxEventsPerBatch = maxEventsPerBatch;
    m_TimeoutSeconds = timeoutSeconds;
    SetHeaderText(headerText);
    m_TimeoutArmed.store(0);
    m_ArmedBatch.store(0);
    m_TimedBatch = 0;
    m_State.store(kStateStarted, std::memory_order_release);
    return true;
}

void EventBatchQueue::SetHeaderText(const core::string& headerText)
{
    // The worker copies this text in OpenBatch. A batch already open keeps the header it was
    // opened with.
    MutexAutoLock lock(m_HeaderLock);
    m_HeaderText = headerText;
}

bool EventBatchQueue::Pause(bool flushNow)
{
    if (GetState() != kStateStarted)
        return false;
    // Post still accepts lines while paused and full batches are still flushed; only Tick stops
    // timing.
    m_State.store(kStatePaused, std::memory_order_release);
    if (flushNow)
        m_Scheduler->ScheduleJob(&EventBatchQueue::FlushOpenBatchJob, this);
    return true;
}

bool EventBatchQueue::RequestFlush()
{
    if (GetState() == kStateNone)
        return false;
    m_Scheduler->ScheduleJob(&EventBatchQueue::FlushOpenBatchJob, this);
    return true;
}

bool EventBatchQueue::Stop()
{
    if (!IsStartedOrPaused())
        return false;
    // Changed before the flush is queued, so later posts are refused. Jobs already queued still
    // add their lines, and batches flushed from here on are archived without a call to
    // OnBatchReady.
    m_State.store(kStateReady, std::memory_order_release);
    m_TimeoutArmed.store(0);
    // The flush runs on the worker behind every job already queued: flushing here could overlap a
    // flush job the worker is running on the same record.
    m_Scheduler->ScheduleJob(&EventBatchQueue::FlushOpenBatchJob, this);
    return true;
}

bool EventBatchQueue::Post(EventLine& line)
{
    if (!IsStartedOrPaused())
        return false;
    // Counted before the job is queued: the worker could otherwise finish it and count down first.
    m_PendingEventJobs.fetch_add(1, std::memory_order_acq_rel);
    line.m_Owner = this;
    // This reference keeps the line alive until AddEventJob releases it.
    line.Retain();
    m_Scheduler->ScheduleJob(&EventBatchQueue::AddEventJob, &line);
    return true;
}

void EventBatchQueue::AddEventJob(void* data)
{
    EventLine& line = *static_cast<EventLine*>(data);
    EventBatchQueue& queue = *line.m_Owner;
    queue.AddEvent(line);
    line.Release();
    // Counted down only after the line is added, because AddToOpenBatch takes a count of 1 to mean
    // that its own job is the last.
    queue.m_PendingEventJobs.fetch_sub(1, std::memory_order_acq_rel);
}

bool EventBatchQueue::OpenBatch()
{
    for (int32_t index = 0; index < kSlotCount; ++index)
    {
        ArchivedSession& slot = m_Slots[index];
        // The lowest free slot is taken; a record the dispatcher still holds stays in use and is
        // passed over.
        if (slot.m_InUse != 0)
            continue;
        MutexAutoLock lock(m_HeaderLock);
        slot.m_InUse = 1;
        slot.m_HeaderText = m_HeaderText;
        slot.m_HeaderDirty = 1;
        m_OpenSlot.store(index);
        return true;
    }
    m_OpenSlot.store(kSlotCount);
    return false;
}

void EventBatchQueue::AddWaitingLines()
{
    while (!m_WaitingLines.empty())
    {
        EventLine* line = m_WaitingLines[0];
        // The line leaves the list only once a batch has taken it. On failure it stays at the
        // front, so the order holds for the next try.
        if (!AddToOpenBatch(*line))
            return;
        std::memmove(m_WaitingLines.data(), m_WaitingLines.data() + 1, (m_WaitingLines.size() - 1) * sizeof(EventLine*));
        m_WaitingLines.resize_uninitialized(m_WaitingLines.size() - 1);
        line->Release();
    }
}

bool EventBatchQueue::AddEvent(EventLine& line)
{
    // Lines that waited for a slot go first, so each producer's events keep their order.
    AddWaitingLines();
    // If older lines still wait, this one must queue behind them even if a slot could take it.
    if (m_WaitingLines.empty() && AddToOpenBatch(line))
        return true;
    // Every slot is busy (the dispatcher holds some): the line waits for one to free, since its
    // producer was already told it was queued. Only a backlog beyond the cap is dropped.
    if (m_WaitingLines.size() >= kMaxWaitingLines)
    {
        // fetch_add returns the count before this drop, so only the first one warns.
        if (m_DroppedEvents.fetch_add(1, std::memory_order_relaxed) == 0)
            ReportWarning("Cloud events were dropped: every event batch stayed busy.");
        return false;
    }
    // A reference of the list's own, since AddEventJob gives up its reference right after this
    // call.
    line.Retain();
    m_WaitingLines.push_back(&line);
    return true;
}

bool EventBatchQueue::AddToOpenBatch(EventLine& line)
{
    if (m_OpenSlot.load() == kSlotCount && !OpenBatch())
        return false;
    ArchivedSession& session = m_Slots[m_OpenSlot.load()];
    const core::string selector = SelectorOf(line);
    if (!selector.empty() || !session.m_ProtocolSelector.empty())
    {
        // An empty batch takes on the selector of its first line.
        if (session.m_Events.empty())
        {
            session.m_ProtocolSelector = selector;
            session.m_HeaderDirty = 1;
        }
        else if (selector != session.m_ProtocolSelector || line.m_RequestFormat == 3)
        {
            m_TimeoutArmed.store(0);
            // A differing selector closes the batch, and so does every format 3 line that finds
            // events in it, even for the same endpoint. FlushBatch clears the open slot, so the
            // repeated call opens another one, or returns false and the line waits.
            FlushBatch(session);
            return AddToOpenBatch(line);
        }
    }
    session.AddEvent(line);
    // With a limit of 3 the third event fills the batch, and with 0 every event does. A negative
    // limit widens to a huge unsigned number, so the count never fills it.
    bool full = static_cast<uint64_t>(session.m_Events.size()) >= static_cast<uint64_t>(static_cast<int64_t>(m_MaxEventsPerBatch));
    if (IsStartedOrPaused())
    {
        if ((line.m_DispatchFlags & kCloudEventFlushBatch) != 0)
            full = true;
        else if ((line.m_DispatchFlags & kCloudEventArchiveBatch) != 0)
        {
            // The batch is archived at once but stays open for more events. The listener hears of
            // it only while it holds a single event.
            session.Archive();
            if (m_Listener != nullptr && session.m_Events.size() == 1)
                m_Listener->OnBatchArchived(session);
        }
        if (session.m_DispatchScheduled == 0 && !full)
        {
            // The key is stored before the armed flag, so a Tick that sees the flag reads this
            // batch's key. Only the first event arms the timer; later ones do not extend it.
            m_ArmedBatch.store(BatchKey(session), std::memory_order_release);
            session.m_DispatchScheduled = 1;
            session.m_ScheduleElapsed = 0;
            m_TimeoutArmed.store(1, std::memory_order_release);
            return true;
        }
        if (full)
        {
            m_TimeoutArmed.store(0);
            FlushBatch(session);
        }
        return true;
    }
    // Once stopped, the last pending job flushes what the earlier ones gathered: with three jobs
    // left the count reads 3, 2, then 1, and the third flushes.
    if (m_PendingEventJobs.load() == 1 || full)
    {
        m_TimeoutArmed.store(0);
        FlushBatch(session);
    }
    return true;
}

void EventBatchQueue::FlushBatch(ArchivedSession& session)
{
    int32_t expected = session.m_SlotIndex;
    // Closes the open slot only if it is this record's; another open batch stays open.
    m_OpenSlot.compare_exchange_strong(expected, kSlotCount);
    const bool dirty = session.m_EventsDirty != 0;
    session.m_DispatchScheduled = 0;
    session.m_ScheduleElapsed = 0;
    if (dirty)
        session.Archive();
    if (m_Listener != nullptr && IsStartedOrPaused())
        m_Listener->OnBatchReady(session);
    // Tested after the listener has run, so a record held by then keeps its contents and its slot.
    if (session.m_HeldByDispatcher == 0)
        session.Reset();
}

void EventBatchQueue::FlushOpenBatch()
{
    const int32_t open = m_OpenSlot.load();
    if (open != kSlotCount)
    {
        m_TimeoutArmed.store(0);
        FlushBatch(m_Slots[open]);
    }
    // A slot may have freed: lines that waited for one get it now.
    if (!m_WaitingLines.empty())
        AddWaitingLines();
}

void EventBatchQueue::FlushOpenBatchJob(void* data)
{
    static_cast<EventBatchQueue*>(data)->FlushOpenBatch();
}

void EventBatchQueue::Tick()
{
    if (GetState() != kStateStarted || m_TimeoutArmed.load(std::memory_order_acquire) != 1)
        return;
    const int32_t now = static_cast<int32_t>(GetTimeSinceStartup());
    const uint64_t armed = m_ArmedBatch.load(std::memory_order_acquire);
    if (m_TimedBatch != armed)
    {
        // The wait runs from the first Tick that sees the batch, not from its arming: seen at 100
        // with a timeout of 30, it is flushed by the first Tick at 130 or later.
        m_TimerStart = now;
        m_TimedBatch = armed;
    }
    if (now - m_TimerStart < m_TimeoutSeconds)
        return;
    // Disarmed first, so following ticks do not queue the same timeout again.
    m_TimeoutArmed.store(0);
    // The record's flags belong to the worker: the job marks the elapsed schedule itself, when the
    // record still holds the batch that timed out.
    m_TimedOutBatch.store(m_TimedBatch, std::memory_order_release);
    m_Scheduler->ScheduleJob(&EventBatchQueue::FlushTimedOutJob, &m_Slots[(m_TimedBatch >> 48) & 3]);
}

void EventBatchQueue::FlushTimedOutJob(void* data)
{
    ArchivedSession& session = *static_cast<ArchivedSession*>(data);
    EventBatchQueue& queue = *session.m_Owner;
    // The batch may have been flushed, and its slot reused, while this job waited. A differing key
    // then leaves the newer batch alone.
    if (session.m_DispatchScheduled != 0 && BatchKey(session) == queue.m_TimedOutBatch.load(std::memory_order_acquire))
        session.m_ScheduleElapsed = 1;
    if (session.m_DispatchScheduled != 0 && session.m_ScheduleElapsed != 0 && queue.IsStartedOrPaused())
        queue.FlushBatch(session);
}
