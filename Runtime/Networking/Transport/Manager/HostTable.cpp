/*
 * Hands out numbered slots to hosts and destroys a host once nobody uses it any more. Add fills a
 * slot and marks it active, RequestRemoval or a failure takes it out of use, and each
 * DropReactorHold or DropWorkerHold then ends in RemoveIfReleased, which frees the slot when the
 * last hold is gone. Changes of state are made under the mutex, while readers may look at the
 * atomics without it, so a slot's state is stored last when it is filled and again when it is
 * freed.
 */
#include "Runtime/Networking/Transport/Manager/HostTable.h"

#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
// Entry points may be called by a thread that already holds this mutex, as
// TransportManager::AddHost does before Add, so the mutex has to let its owner lock it again.
class TableLock
{
public:
    explicit TableLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
    ~TableLock() { m_Mutex.Unlock(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

private:
    Mutex& m_Mutex;
};
}

HostTable::HostTable(uint8_t maxHosts, uint8_t workerCount, DestroyHost destroy, void* user)
    : m_MaxHosts(maxHosts), m_WorkerCount(workerCount), m_Destroy(destroy), m_User(user)
{
    // A count of 0 still asks for room for one element, here and for the holds below, so no
    // request has size 0.
    m_Slots = static_cast<HostSlot*>(AllocateMemory(sizeof(HostSlot) * (maxHosts != 0 ? maxHosts : 1), alignof(HostSlot), kMemZnet,
        kAllocateOptionNone, __FILE__, __LINE__));
    for (uint32_t i = 0; i < maxHosts; ++i)
    {
        HostSlot* slot = new (&m_Slots[i]) HostSlot();
        slot->workerHolds = static_cast<std::atomic<uint32_t>*>(AllocateMemory(sizeof(std::atomic<uint32_t>) * (workerCount != 0 ? workerCount : 1),
            alignof(std::atomic<uint32_t>), kMemZnet, kAllocateOptionNone, __FILE__, __LINE__));
        for (uint32_t w = 0; w < workerCount; ++w)
            new (&slot->workerHolds[w]) std::atomic<uint32_t>(0);
    }
}

// Destroys the hosts still present whatever holds remain, so the reactor and the workers must have
// stopped before.
HostTable::~HostTable()
{
    for (uint32_t i = 0; i < m_MaxHosts; ++i)
    {
        HostSlot& slot = m_Slots[i];
        if (ReactorHost* host = slot.host.load(std::memory_order_acquire))
            m_Destroy(host, m_User);
        FreeMemory(slot.workerHolds, kMemZnet);
        slot.~HostSlot();
    }
    FreeMemory(m_Slots, kMemZnet);
}

bool HostTable::HasRoomForHost()
{
    // A host under removal counts until its last hold drops: with room for 2, one active and one
    // still held by a worker, a third is refused.
    if (m_Live.load(std::memory_order_acquire) < int32_t(m_MaxHosts))
        return true;
    ReportError(FormatString("maximum hosts cannot exceed {%d}", int(m_MaxHosts)).c_str());
    return false;
}

// Takes the lowest free slot before opening a new one: with 3 slots used and slot 1 free, the id
// is 1 and m_Used stays 3.
int32_t HostTable::Add(ReactorHost* host)
{
    TableLock lock(m_Mutex);
    const uint32_t used = m_Used.load(std::memory_order_relaxed);
    uint32_t index = used;
    for (uint32_t i = 0; i < used; ++i)
    {
        if (m_Slots[i].state.load(std::memory_order_acquire) == kHostSlotFree)
        {
            index = i;
            break;
        }
    }
    if (index == used)
    {
        if (used >= m_MaxHosts)
        {
            ReportError(FormatString("maximum hosts {%d} has been already reached", int(m_MaxHosts)).c_str());
            return -1;
        }
        // The count grows and never shrinks. A reader without the lock may see the new slot before
        // it is filled, and must go by its state.
        m_Used.store(used + 1, std::memory_order_release);
    }
    HostSlot& slot = m_Slots[index];
    // The holds are set before the slot becomes active, or a removal could find it unheld and
    // destroy the host under its users.
    slot.reactorHold.store(1, std::memory_order_relaxed);
    for (uint32_t w = 0; w < m_WorkerCount; ++w)
        slot.workerHolds[w].store(1, std::memory_order_relaxed);
    m_Live.fetch_add(1, std::memory_order_acq_rel);
    slot.inEpollSet.store(false, std::memory_order_relaxed);
    host->AssignHostId(int32_t(index));
    slot.host.store(host, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Stored last with release order, so a reader that sees the slot active also sees its host, id
    // and holds.
    slot.state.store(kHostSlotActive, std::memory_order_release);
    return int32_t(index);
}

bool HostTable::RequestRemoval(int32_t hostId, uint8_t* generation)
{
    TableLock lock(m_Mutex);
    if (hostId >= 0 && uint32_t(hostId) < m_Used.load(std::memory_order_relaxed))
    {
        HostSlot& slot = m_Slots[hostId];
        const uint32_t state = slot.state.load(std::memory_order_acquire);
        if (state == kHostSlotActive || state == kHostSlotFailed)
        {
            // Only the state changes here. The host and the generation stay until the last hold
            // drops, so a second request finds the slot in removal and is refused.
            slot.state.store(kHostSlotRemoving, std::memory_order_release);
            *generation = slot.generation.load(std::memory_order_relaxed);
            return true;
        }
    }
    ReportError(FormatString("host id {%d} out of bound or host has been already removed", hostId).c_str());
    return false;
}

bool HostTable::CheckHost(int32_t hostId, bool hasWebSocketHost, bool refuseWebSocket)
{
    if (hostId == kWebSocketHostId)
    {
        if (!hasWebSocketHost)
        {
            ReportError("web socket host doesn't exist");
            return false;
        }
        if (refuseWebSocket)
        {
            ReportError("the function called has not been supported for web sockets communication");
            return false;
        }
        return true;
    }
    const uint32_t used = m_Used.load(std::memory_order_acquire);
    // The cast turns a negative id into a huge one, -1 into 4294967295, so one comparison covers
    // both bounds.
    if (uint32_t(hostId) >= used)
    {
        ReportError(FormatString("host id out of bound id {%d} max id should be greater 0 and less than {%d}", hostId, int(used)).c_str());
        return false;
    }
    const uint32_t state = m_Slots[hostId].state.load(std::memory_order_acquire);
    if (state == kHostSlotActive)
        return true;
    if (state == kHostSlotFailed)
    {
        ReportError(FormatString("host id {%d} invoked wrong io operation and will be deleted", hostId).c_str());
        uint8_t generation = 0;
        // The generation is dropped here; TransportManager::CheckHost reads it from the slot again
        // to post the removal events.
        RequestRemoval(hostId, &generation);
        return false;
    }
    ReportError(FormatString("host id {%d} has been already deleted", hostId).c_str());
    return false;
}

void HostTable::MarkFailed(int32_t hostId)
{
    TableLock lock(m_Mutex);
    if (hostId < 0 || uint32_t(hostId) >= m_Used.load(std::memory_order_relaxed))
        return;
    HostSlot& slot = m_Slots[hostId];
    // Only an active slot may fail, so a late socket error cannot pull a slot back out of removal.
    if (slot.state.load(std::memory_order_acquire) != kHostSlotActive)
        return;
    slot.inEpollSet.store(false, std::memory_order_release);
    slot.state.store(kHostSlotFailed, std::memory_order_release);
}

ReactorHost* HostTable::GetCurrentHost(int32_t hostId, uint8_t generation)
{
    if (hostId < 0 || uint32_t(hostId) >= m_Used.load(std::memory_order_acquire))
        return nullptr;
    HostSlot& slot = m_Slots[hostId];
    if (slot.state.load(std::memory_order_acquire) != kHostSlotActive || slot.generation.load(std::memory_order_acquire) != generation)
        return nullptr;
    return slot.host.load(std::memory_order_acquire);
}

void HostTable::DropReactorHold(uint32_t index)
{
    TableLock lock(m_Mutex);
    m_Slots[index].reactorHold.store(0, std::memory_order_release);
    RemoveIfReleased(index);
}

void HostTable::DropWorkerHold(uint32_t index, uint32_t worker)
{
    TableLock lock(m_Mutex);
    m_Slots[index].workerHolds[worker].store(0, std::memory_order_release);
    RemoveIfReleased(index);
}

// Runs with the mutex held by its callers, so two last holders cannot both destroy the host.
void HostTable::RemoveIfReleased(uint32_t index)
{
    HostSlot& slot = m_Slots[index];
    if (slot.state.load(std::memory_order_acquire) == kHostSlotFree || slot.reactorHold.load(std::memory_order_acquire) != 0)
        return;
    for (uint32_t w = 0; w < m_WorkerCount; ++w)
    {
        if (slot.workerHolds[w].load(std::memory_order_acquire) != 0)
            return;
    }
    // The pointer is cleared before the host is destroyed, so the slot never offers a dead host.
    ReactorHost* host = slot.host.exchange(nullptr, std::memory_order_acq_rel);
    if (host != nullptr)
        m_Destroy(host, m_User);
    slot.inEpollSet.store(false, std::memory_order_release);
    // Eight bits wide, so 255 is followed by 0.
    slot.generation.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Live.fetch_sub(1, std::memory_order_acq_rel);
    // Freed last: Add may reuse the slot from here on, and the old host's generation must no
    // longer match by then.
    slot.state.store(kHostSlotFree, std::memory_order_release);
}
