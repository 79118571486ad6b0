#pragma once
// Test hosts for the reactor: real UDP sockets on 127.0.0.1 whose datagrams are only counted, and a
// host table of four slots that records what the reactor asked of its owner.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Networking/Transport/Host/PacketProcessor.h"
#include "Runtime/Networking/Transport/Host/ReceiveMonitor.h"
#include "Runtime/Networking/Transport/Packets/PacketBuffer.h"
#include "Runtime/Networking/Transport/Threads/ReactorHostTable.h"

class CountingReactorHost : public ReactorHost, public DatagramRouter
{
public:
    /// With `keepUntilFlush` the host holds every datagram it was given until its next flush, as
    /// a host whose messages wait for their reader does, so at most `receiveLimit` are read at once.
    CountingReactorHost(ReceiveMonitor& monitor, TransportClock clock, uint32_t receiveLimit = 64, bool keepUntilFlush = false);
    ~CountingReactorHost() override;

    int GetSocketDescriptor() const override { return m_Processor.GetSocketDescriptor(); }
    bool ReceiveAll() override { return m_Processor.ReceiveAll(*this); }
    void Flush() override;
    void CloseSocket() override { m_Processor.CloseSocket(); }
    void RelayRegistrationTick(uint32_t now) override;
    void Route(PacketBuffer& datagram) override;

    uint16_t GetPort() const { return m_Processor.GetPort(); }
    /// Queues `length` bytes to 127.0.0.1:port; they go out on the next flush. Any thread.
    bool Queue(uint16_t port, uint32_t length);
    /// Tells `signal` of each datagram queued, as a manager's host tells its reactor.
    void SignalOutputTo(OutputSignal* signal) { m_Processor.SetOutputSignal(signal); }

    std::atomic<uint32_t> routed{0};
    std::atomic<uint32_t> flushes{0};
    std::atomic<uint32_t> relayTicks{0};
    std::atomic<uint32_t> lastRelayTick{0};

private:
    bool m_KeepUntilFlush;
    std::vector<PacketBuffer*> m_Kept;
    PacketBufferPool m_Pool;
    PacketBufferPool m_OutPool;
    PacketProcessor m_Processor;
};

class ReactorTestTable : public ReactorOwner
{
public:
    static constexpr uint32_t kSlots = 4;

    /// Fills the slot as the manager does: host, fence, then active; the epoll flag cleared.
    void Fill(uint32_t index, ReactorHost* host);
    void SetState(uint32_t index, HostSlotState state);

    uint32_t GetHostSlotCount() const override { return used.load(std::memory_order_acquire); }
    ReactorHostSlot& GetHostSlot(uint32_t index) override { return slots[index]; }
    bool HasHosts() const override { return hasHosts.load(std::memory_order_acquire); }
    void WakeWorkers() override { workerWakes.fetch_add(1, std::memory_order_relaxed); }
    void DropReactorHold(uint32_t index) override;
    ReceiveMonitor& Monitor() override { return monitor; }

    ReactorHostSlot slots[kSlots];
    std::atomic<uint32_t> used{0};
    std::atomic<bool> hasHosts{false};
    std::atomic<uint32_t> workerWakes{0};
    std::atomic<uint32_t> holdsDropped{0};
    ReceiveMonitor monitor;
};

/// A plain UDP socket on 127.0.0.1 (port 0: any) that sends and counts what it receives.
class LoopbackPeer
{
public:
    explicit LoopbackPeer(const char* address = "127.0.0.1", uint16_t port = 0);
    ~LoopbackPeer();
    uint16_t GetPort() const { return m_Port; }
    void Send(uint16_t port, uint32_t length, uint32_t count = 1);
    /// Datagrams waiting now, read without blocking.
    uint32_t Drain();

private:
    int m_Descriptor = -1;
    uint16_t m_Port = 0;
};
