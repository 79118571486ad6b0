#pragma once
// The transport manager's table of UDP hosts. A host id is its slot number. A slot stays held by
// the reactor and by every worker from the host's arrival until each has let go of it after its
// removal; the last to let go destroys the host, and the slot's generation grows by one so that
// events and datagrams of the old host are recognised as stale. The mutex guards states, arrival
// and removal; the reactor reads slots without it (see ReactorHostTable.h).
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Networking/Transport/Threads/ReactorHostTable.h"

/// The id of the one websocket host, which has no slot.
constexpr int32_t kWebSocketHostId = 65534;

struct HostSlot : ReactorHostSlot
{
    std::atomic<uint8_t> generation{0};
    /// One per worker.
    std::atomic<uint32_t>* workerHolds = nullptr;
};

class HostTable
{
public:
    /// Destroys a host whose holds were all dropped.
    using DestroyHost = void (*)(ReactorHost* host, void* user);

    HostTable(uint8_t maxHosts, uint8_t workerCount, DestroyHost destroy, void* user);
    ~HostTable();
    HostTable(const HostTable&) = delete;
    HostTable& operator=(const HostTable&) = delete;

    /// False, with "maximum hosts cannot exceed {%d}", when as many hosts live as the table holds.
    bool HasRoomForHost();
    /// The lowest free slot (or a new one) for the host, fully held and active; -1 with "maximum
    /// hosts {%d} has been already reached" when none is left (the caller destroys the host).
    int32_t Add(ReactorHost* host);
    /// An active or failed host's slot enters removal; its generation goes into the removal
    /// events the caller posts to every worker. False with the report for any other id.
    bool RequestRemoval(int32_t hostId, uint8_t* generation);
    /// The host is usable; else false with an error naming what is wrong with the id (out of
    /// bounds, no such host, a failed host). A failed host is removed on the way.
    /// `hasWebSocketHost` and `refuseWebSocket` answer for id 65534.
    bool CheckHost(int32_t hostId, bool hasWebSocketHost, bool refuseWebSocket);
    /// The reactor saw an I/O error on the host's socket.
    void MarkFailed(int32_t hostId);

    void DropReactorHold(uint32_t index);
    void DropWorkerHold(uint32_t index, uint32_t worker);

    uint32_t GetUsedCount() const { return m_Used.load(std::memory_order_acquire); }
    int32_t GetLiveHosts() const { return m_Live.load(std::memory_order_acquire); }
    HostSlot& GetSlot(uint32_t index) { return m_Slots[index]; }
    /// The host of an active slot of that generation, else null.
    ReactorHost* GetCurrentHost(int32_t hostId, uint8_t generation);
    Mutex& GetMutex() { return m_Mutex; }

private:
    void RemoveIfReleased(uint32_t index);

    HostSlot* m_Slots = nullptr;
    uint8_t m_MaxHosts;
    uint8_t m_WorkerCount;
    std::atomic<uint32_t> m_Used{0};
    std::atomic<int32_t> m_Live{0};
    DestroyHost m_Destroy;
    void* m_User;
    Mutex m_Mutex;
};
