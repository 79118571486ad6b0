#pragma once
// What the reactor sees of the transport manager's host table. The reactor reads a slot's state
// and host without the table's mutex: the manager stores the host, fences, then sets the state to
// active, so a reader that sees state 1 sees the host. The reactor changes a slot only through the
// owner's calls.
#include <atomic>
#include <cstdint>

class ReceiveMonitor;

enum HostSlotState : uint32_t
{
    kHostSlotFree = 0,
    kHostSlotActive = 1,
    kHostSlotRemoving = 2,
    /// The host's socket failed while the host was not being removed.
    kHostSlotFailed = 3,
};

/// The I/O of one host, all run on the reactor's thread.
class ReactorHost
{
public:
    virtual ~ReactorHost() = default;
    /// -1 when the host has no socket.
    virtual int GetSocketDescriptor() const = 0;
    /// Reads the socket until it has nothing more and hands each datagram on; false when it
    /// stopped early for want of a buffer.
    virtual bool ReceiveAll() = 0;
    /// Writes the datagrams the host queued.
    virtual void Flush() = 0;
    virtual void CloseSocket() = 0;
    virtual void RelayRegistrationTick(uint32_t now) = 0;
    /// The table gives the host its slot number before the reactor can see it, so every datagram
    /// read for the host already carries its id.
    virtual void AssignHostId(int32_t) {}
};

struct ReactorHostSlot
{
    std::atomic<uint32_t> state{kHostSlotFree};
    std::atomic<ReactorHost*> host{nullptr};
    /// Whether the host's socket is in the epoll set; the owner clears it whenever the slot is
    /// filled, emptied or fails, so a reused slot is added again.
    std::atomic<bool> inEpollSet{false};
    /// Set while closing the socket of a host being removed is left to the reactor.
    std::atomic<uint32_t> reactorHold{0};
};

class ReactorOwner
{
public:
    virtual ~ReactorOwner() = default;
    /// Slots handed out so far; the reactor walks 0 to this count - 1.
    virtual uint32_t GetHostSlotCount() const = 0;
    virtual ReactorHostSlot& GetHostSlot(uint32_t index) = 0;
    /// At least one host or the websocket host exists.
    virtual bool HasHosts() const = 0;
    virtual void WakeWorkers() = 0;
    /// The reactor is done with a removed host's socket: the owner may destroy the host.
    virtual void DropReactorHold(uint32_t index) = 0;
    /// Incoming counts of all hosts together.
    virtual ReceiveMonitor& Monitor() = 0;
    /// The end of each pass, on the reactor's thread.
    virtual void OnPassEnd() {}
    /// Once a pass, on the reactor's thread: the websocket host's service step.
    virtual void ServiceWebSocket() {}
};
