/*
 * Runs the network thread that receives for the active hosts, flushes their queued output, wakes
 * the workers and does per-host upkeep. Other threads steer it through atomics: m_Awake chooses
 * between passes and waiting on the semaphore, and m_FlushRequested with an eventfd asks for an
 * early flush. A pass takes one of three steps depending on the model, then serves the web socket,
 * broadcast and upkeep. Host slots are shared with other threads, so their state is checked before
 * the host pointer is used.
 */
#include "Runtime/Networking/Transport/Threads/Reactor.h"

#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <atomic>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Threads/BroadcastDiscovery.h"
#include "Runtime/Networking/Transport/Threads/ReactorHostTable.h"

// Only kSelectReactor, the model served by EpollStep, needs an epoll set, an event buffer and a
// flush event. For the other models these stay unset, and OnOutputQueued does nothing.
Reactor::Reactor(ReactorOwner& owner, const GlobalConfig& global, TransportClock clock)
    : m_Owner(owner), m_Clock(clock), m_Model(GetEffectiveReactorModel(global.m_ReactorModel)), m_AwakeTimeout(global.m_ThreadAwakeTimeout)
{
    m_Thread.SetName("ZNET");
    m_StartTime = m_Clock.Now();
    if (m_Model != kSelectReactor)
        return;
    m_Epoll = epoll_create(kEpollEvents);
    if (m_Epoll == -1)
        ReportError(FormatString("cannot create epoll {%d}", errno).c_str());
    m_Events = static_cast<epoll_event*>(AllocateMemory(sizeof(epoll_event) * kEpollEvents, alignof(epoll_event), kMemZnet,
        kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Epoll == -1)
        return;
    // Without it the reactor still works, flushing once per awake timeout.
    m_FlushEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_FlushEvent == -1)
        return;
    // The flush event shares the epoll set with the sockets and is told apart by kFlushEventData,
    // where sockets carry their slot index. It is level-triggered, so it keeps reporting until it
    // is read.
    epoll_event event = {};
    event.events = EPOLLIN;
    event.data.u64 = kFlushEventData;
    if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, m_FlushEvent, &event) != 0)
    {
        // An unregistered event would never wake the wait, so it is given up and -1 switches the
        // request path off.
        close(m_FlushEvent);
        m_FlushEvent = -1;
    }
}

// The thread is joined before the descriptors and the event buffer go, since a running pass uses
// them all.
Reactor::~Reactor()
{
    if (m_Thread.IsRunning())
        Stop();
    if (m_FlushEvent != -1)
        close(m_FlushEvent);
    if (m_Epoll != -1)
        close(m_Epoll);
    if (m_Events != nullptr)
        FreeMemory(m_Events, kMemZnet);
}

bool Reactor::Start()
{
    return m_Thread.Run(&Reactor::ThreadBody, this);
}

// The flag is set before the semaphore is signalled, so a thread released by the signal finds
// m_Awake true and starts its passes instead of waiting again.
void Reactor::Wake()
{
    m_Awake.store(true, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Owner.Monitor().Reset(m_Clock.Now());
    m_Semaphore.Signal();
}

void Reactor::WakeIfBusy()
{
    if (m_Owner.HasHosts())
        Wake();
}

// Only clears the flag; the thread finishes the pass it is in and then parks on the semaphore
// until Wake or Stop.
void Reactor::SleepIfIdle()
{
    if (m_Owner.HasHosts())
        return;
    m_Awake.store(false, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The quit signal comes before both wake-ups, so that a thread leaving either wait sees it. The
// semaphore reaches a parked thread. Returns only once the thread has ended.
void Reactor::Stop()
{
    m_Awake.store(true, std::memory_order_seq_cst);
    m_Thread.SignalQuit();
    m_Owner.Monitor().Reset(m_Clock.Now());
    m_Semaphore.Signal();
    // A thread in its epoll wait would otherwise sit out the rest of the awake timeout.
    WriteFlushEvent();
    m_Thread.WaitForExit();
}

// A null discovery withdraws the current one. Addresses beyond kMaxBroadcastAddresses are dropped,
// and a null address list leaves a count of zero, so nothing is sent.
void Reactor::SetBroadcast(BroadcastDiscovery* discovery, const uint32_t* addresses, int32_t count)
{
    // The addresses are written while no discovery is published, so a running thread never reads
    // them half-written.
    m_Broadcast.store(nullptr, std::memory_order_release);
    if (discovery == nullptr)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; addresses != nullptr && i < count && i < kMaxBroadcastAddresses; ++i)
        m_BroadcastAddresses[kept++] = addresses[i];
    m_BroadcastCount = kept;
    // The release store pairs with the acquire load in SendBroadcast: a reactor that sees this
    // pointer also sees the addresses and count written before it.
    m_Broadcast.store(discovery, std::memory_order_release);
}

// The exchange lets only the first caller since the last clear write the event. If 100 datagrams
// are queued between two flushes, one system call is made and 99 callers return here.
void Reactor::OnOutputQueued()
{
    if (m_FlushEvent == -1 || m_FlushRequested.exchange(true, std::memory_order_acq_rel))
        return;
    WriteFlushEvent();
}

void Reactor::WriteFlushEvent()
{
    if (m_FlushEvent == -1)
        return;
    // An eventfd takes writes of eight bytes, hence the 64-bit value.
    const uint64_t one = 1;
    // A failed write (the counter cannot overflow at one write per flush) leaves the awake
    // timeout's flush.
    [[maybe_unused]] const ssize_t written = write(m_FlushEvent, &one, sizeof(one));
}

// Time left in the period: with a timeout of 10, a step of 3 leaves 7 and a step of 12 leaves 0.
// The comparison comes first because the unsigned subtraction would wrap to a huge sleep.
uint32_t Reactor::FixedRateSleep(uint32_t awakeTimeout, uint32_t stepTime)
{
    return stepTime < awakeTimeout ? awakeTimeout - stepTime : 0;
}

void* Reactor::ThreadBody(void* reactor)
{
    static_cast<Reactor*>(reactor)->Run();
    return nullptr;
}

void Reactor::Run()
{
    while (!m_Thread.IsQuitSignaled())
    {
        if (m_Awake.load(std::memory_order_acquire))
        {
            Pass();
            continue;
        }
        // The semaphore reports a failed wait itself; the loop goes on either way.
        m_Semaphore.WaitForSignal();
        // Checked again after the wait, so that a parked thread woken by Stop leaves without
        // another flush or pass.
        if (m_Thread.IsQuitSignaled())
            break;
        // A signal may be left over from a Wake that came while the thread was already awake. If
        // m_Awake has been cleared since, the loop simply waits again.
        if (m_Awake.load(std::memory_order_acquire))
        {
            // Whatever was queued while the thread slept goes out before the first pass.
            FlushAll();
            m_Owner.WakeWorkers();
        }
    }
}

// Upkeep runs after the receive and flush step on the same thread, so a socket is not closed in
// the middle of that step.
void Reactor::Pass()
{
    switch (m_Model)
    {
        case kFixRateReactor: FixedRateStep(); break;
        case kPollReactor: PolledStep(); break;
        default: EpollStep(); break;
    }
    m_Owner.ServiceWebSocket();
    SendBroadcast();
    HostUpkeep();
    m_Owner.OnPassEnd();
    m_Passes.fetch_add(1, std::memory_order_relaxed);
}

// The state is read before the host pointer, and only an active slot is dereferenced; FlushAll
// follows the same rule.
void Reactor::ReceiveAllActive()
{
    const uint32_t count = m_Owner.GetHostSlotCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        ReactorHostSlot& slot = m_Owner.GetHostSlot(i);
        if (slot.state.load(std::memory_order_acquire) == kHostSlotActive)
            slot.host.load(std::memory_order_acquire)->ReceiveAll();
    }
}

void Reactor::FlushAll()
{
    const uint32_t count = m_Owner.GetHostSlotCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        ReactorHostSlot& slot = m_Owner.GetHostSlot(i);
        if (slot.state.load(std::memory_order_acquire) == kHostSlotActive)
            slot.host.load(std::memory_order_acquire)->Flush();
    }
}

// Registers new hosts, waits, receives from hosts with data, then either flushes and wakes the
// workers or returns early to wait out the rest of the first timeout.
void Reactor::EpollStep()
{
    const uint32_t count = m_Owner.GetHostSlotCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        ReactorHostSlot& slot = m_Owner.GetHostSlot(i);
        if (slot.state.load(std::memory_order_acquire) != kHostSlotActive || slot.inEpollSet.load(std::memory_order_acquire))
            continue;
        slot.inEpollSet.store(true, std::memory_order_release);
        // The slot may have served an earlier host, whose leftover mark must not carry over to
        // this one.
        if (i < kMaxHostSlots)
            m_Undrained[i] = false;
        epoll_event event = {};
        // Edge-triggered: data left unread raises no new event by itself. m_Undrained therefore
        // remembers the hosts whose ReceiveAll returned false, and the next step reads them again
        // without waiting for an event.
        event.events = EPOLLIN | EPOLLET;
        event.data.u64 = i;
        if (epoll_ctl(m_Epoll, EPOLL_CTL_ADD, slot.host.load(std::memory_order_acquire)->GetSocketDescriptor(), &event) != 0)
            ReportError(FormatString("Cannot add socket to poll err {%d}", errno).c_str());
    }
    if (m_CurrentWait > int32_t(m_AwakeTimeout))
        m_CurrentWait = int32_t(m_AwakeTimeout);
    const int ready = m_Events != nullptr ? epoll_wait(m_Epoll, m_Events, kEpollEvents, m_CurrentWait) : -1;
    const uint32_t now = m_Clock.Now();
    for (uint32_t i = 0; i < count && i < kMaxHostSlots; ++i)
    {
        if (!m_Undrained[i])
            continue;
        ReactorHostSlot& slot = m_Owner.GetHostSlot(i);
        // A slot that is no longer active loses its mark without its host being touched.
        m_Undrained[i] = slot.state.load(std::memory_order_acquire) == kHostSlotActive && !slot.host.load(std::memory_order_acquire)->ReceiveAll();
    }
    bool flushAsked = false;
    if (ready > 0)
    {
        for (int e = 0; e < ready; ++e)
        {
            const uint64_t index = m_Events[e].data.u64;
            if (index == kFlushEventData)
            {
                uint64_t count = 0;
                // Reading resets the counter; left unread, the event would end every following
                // wait at once.
                [[maybe_unused]] const ssize_t got = read(m_FlushEvent, &count, sizeof(count));
                flushAsked = true;
                continue;
            }
            if (index >= m_Owner.GetHostSlotCount())
                continue;
            // The event carries an index and not a pointer, so one that arrives for a host no
            // longer active is caught by the state check.
            ReactorHostSlot& slot = m_Owner.GetHostSlot(uint32_t(index));
            if (slot.state.load(std::memory_order_acquire) == kHostSlotActive && index < kMaxHostSlots)
                m_Undrained[index] = !slot.host.load(std::memory_order_acquire)->ReceiveAll();
        }
        // Measured from the reactor's creation, so once its first awake timeout has passed every
        // return of the wait ends in a flush; before that, events only shorten the next wait.
        const int64_t remaining = int64_t(m_CurrentWait) - int64_t(uint32_t(now - m_StartTime));
        // With a timeout of 10, a return 4 ms after creation leaves 6 for the next wait and skips
        // the general flush. At 500 ms the result is -490, and control falls through to the flush
        // below.
        if (remaining >= 0)
        {
            m_CurrentWait = int32_t(remaining);
            if (flushAsked)
                FlushAsked();
            return;
        }
    }
    m_CurrentWait = int32_t(m_AwakeTimeout);
    // The flush below serves the request as well. Clearing the flag first lets a datagram queued
    // during that flush raise the event again.
    if (flushAsked)
        m_FlushRequested.exchange(false, std::memory_order_acq_rel);
    FlushAll();
    m_Owner.WakeWorkers();
}

void Reactor::FlushAsked()
{
    // Cleared before the queues are read, taking what the queueing threads wrote: a datagram
    // queued after this point writes the event again, one queued before is in this flush.
    m_FlushRequested.exchange(false, std::memory_order_acq_rel);
    FlushAll();
}

// Keeps the period near the awake timeout by sleeping only for what the work left over. Sleep
// takes seconds, so 7 ms becomes 0.007.
void Reactor::FixedRateStep()
{
    const uint32_t start = m_Clock.Now();
    ReceiveAllActive();
    FlushAll();
    m_Owner.WakeWorkers();
    const uint32_t sleep = FixedRateSleep(m_AwakeTimeout, m_Clock.Now() - start);
    if (sleep != 0)
        Thread::Sleep(sleep / 1000.0);
}

// Receives on every pass without sleeping. m_PollingStart is set on the first step and not moved
// afterwards, so flushing begins once the awake timeout has passed and then happens on each step.
void Reactor::PolledStep()
{
    if (!m_PollingStarted)
    {
        m_PollingStarted = true;
        m_PollingStart = m_Clock.Now();
    }
    const uint32_t now = m_Clock.Now();
    ReceiveAllActive();
    if (now - m_PollingStart > m_AwakeTimeout)
    {
        FlushAll();
        m_Owner.WakeWorkers();
    }
}

void Reactor::SendBroadcast()
{
    BroadcastDiscovery* discovery = m_Broadcast.load(std::memory_order_acquire);
    if (discovery == nullptr)
        return;
    // If the exchange fails, expected holds the state actually found. One atomic operation thus
    // both turns a stop request into idle and tells running from idle for the check that follows.
    uint32_t expected = kBroadcastStopRequested;
    if (discovery->state.compare_exchange_strong(expected, kBroadcastIdle, std::memory_order_acq_rel))
        return;
    if (expected != kBroadcastRunning)
        return;
    // With a last send at 0xFFFFFFF0 and now at 0x10, the difference is 32 ms, as it should be
    // across the wrap.
    const uint32_t now = m_Clock.Now();
    // Serial comparison, so that the 32-bit clock wrapping round does not stop the announcements.
    if (int32_t(now - discovery->lastSendTime) < int32_t(discovery->interval))
        return;
    sockaddr_in destination = {};
    destination.sin_family = AF_INET;
    destination.sin_port = discovery->port;
    for (int32_t i = 0; i < m_BroadcastCount; ++i)
    {
        destination.sin_addr.s_addr = m_BroadcastAddresses[i];
        // A failed announcement is simply the next interval's to make.
        if (discovery->socket != nullptr)
            discovery->socket->SendTo(discovery->packet, discovery->packetLength, &destination, sizeof(destination));
    }
    // The next interval counts from this send and not from the time it was due, so a late pass
    // does not cause a burst of announcements to catch up.
    discovery->lastSendTime = now;
}

// Lets go of hosts being removed and ticks the active ones. The reactor closes the socket itself,
// as the thread that reads from it.
void Reactor::HostUpkeep()
{
    const uint32_t count = m_Owner.GetHostSlotCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        ReactorHostSlot& slot = m_Owner.GetHostSlot(i);
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state == kHostSlotRemoving && slot.reactorHold.load(std::memory_order_acquire) != 0)
        {
            ReactorHost* host = slot.host.load(std::memory_order_acquire);
            if (host != nullptr && host->GetSocketDescriptor() != -1)
                host->CloseSocket();
            // Dropped last, after the socket is closed, because this thread must not use the host
            // once its hold is gone. With the hold at zero, later passes skip the slot.
            m_Owner.DropReactorHold(i);
        }
        else if (state == kHostSlotActive)
            slot.host.load(std::memory_order_acquire)->RelayRegistrationTick(m_Clock.Now());
    }
}
