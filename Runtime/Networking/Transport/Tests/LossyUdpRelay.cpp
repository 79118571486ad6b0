/*
 * Forwards UDP datagrams between two loopback peers through two sockets, one facing each peer, and
 * injects faults drawn from seeded generators. One thread runs Run, which polls both sockets,
 * passes what it reads to Handle and then lets ReleaseDue send what was held back. Each Direction
 * carries its own generator, ordinal, counts and queues, so traffic one way does not change the
 * decisions made the other way. m_Lock guards those for the callers that read the counts while the
 * thread works. Stop joins the thread only after a last flush, so the counts then balance.
 */
#include "Runtime/Networking/Transport/Tests/LossyUdpRelay.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <poll.h>
#include <sys/socket.h>

#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/UdpSocket.h"

namespace
{
// Advances the caller's state in place, so each direction replays its own sequence from its own
// starting value.
uint64_t RelayNextRandom(uint64_t& state)
{
    // splitmix64: every ordinal's decision follows from the seed alone.
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Steady clock, so a change of the system time neither holds a delayed datagram longer nor lets it
// go early.
uint64_t RelayMilliseconds()
{
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
}

struct LossyUdpRelay::Held
{
    std::vector<uint8_t> bytes;
    uint64_t releaseAt;
};

struct LossyUdpRelay::Direction
{
    UdpSocket* out = nullptr;
    uint8_t destination[kSocketAddressBufferSize] = {};
    // Zero means the peer's address is not known yet; Run then handles nothing in this direction.
    uint32_t destinationLength = 0;
    uint64_t random = 0;
    uint32_t ordinal = 0;
    LossyUdpRelayCounts counts;
    std::vector<uint32_t> droppedOrdinals;
    // Each entry waits the same delayMilliseconds, so appending keeps releaseAt in rising order
    // and ReleaseDue need only look at the front.
    std::deque<Held> delayed;
    /// A reordered datagram waits for the next one in its direction.
    std::vector<uint8_t> reordered;
    bool holdsReordered = false;
};

LossyUdpRelay::LossyUdpRelay(uint16_t peerA, uint16_t peerB, const LossyUdpRelaySchedule& schedule) : m_Schedule(schedule)
{
    m_SocketForA = new UdpSocket();
    m_SocketForB = new UdpSocket();
    // On failure the constructor leaves m_Running false and both directions null; the getters then
    // return empty results and Stop does nothing.
    if (!m_SocketForA->Bind("127.0.0.1", 0) || !m_SocketForB->Bind("127.0.0.1", 0))
        return;
    m_PortForA = uint16_t(GetSocketPort(m_SocketForA->GetDescriptor()));
    m_PortForB = uint16_t(GetSocketPort(m_SocketForB->GetDescriptor()));
    m_FromA = new Direction();
    m_FromB = new Direction();
    // Datagrams from A leave through B's socket, so that B sees the relay's B port as its peer.
    m_FromA->out = m_SocketForB;
    m_FromA->destinationLength = uint32_t(ParseSocketAddress("127.0.0.1", peerB, m_FromA->destination, sizeof(m_FromA->destination), AF_INET));
    m_FromA->random = schedule.seed;
    m_FromB->out = m_SocketForA;
    if (peerA != 0)
        m_FromB->destinationLength =
            uint32_t(ParseSocketAddress("127.0.0.1", peerA, m_FromB->destination, sizeof(m_FromB->destination), AF_INET));
    // A different starting state, or both directions would drop and delay the same ordinals.
    m_FromB->random = schedule.seed ^ 0xA5A5A5A5A5A5A5A5ull;
    m_Running = true;
    m_Thread = std::thread([this] { Run(); });
}

LossyUdpRelay::~LossyUdpRelay()
{
    Stop();
    delete m_FromA;
    delete m_FromB;
    delete m_SocketForA;
    delete m_SocketForB;
}

void LossyUdpRelay::Stop()
{
    // Makes a second call, such as the destructor's after an explicit Stop, return before joining
    // a thread already joined.
    if (!m_Running)
        return;
    m_Quit = true;
    m_Thread.join();
    m_Running = false;
}

LossyUdpRelayCounts LossyUdpRelay::GetCounts(bool fromA) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const Direction* direction = fromA ? m_FromA : m_FromB;
    return direction != nullptr ? direction->counts : LossyUdpRelayCounts();
}

std::vector<uint32_t> LossyUdpRelay::GetDroppedOrdinals(bool fromA) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const Direction* direction = fromA ? m_FromA : m_FromB;
    return direction != nullptr ? direction->droppedOrdinals : std::vector<uint32_t>();
}

// The caller holds m_Lock. The count goes up per call, whatever SendTo returns.
void LossyUdpRelay::Send(Direction& direction, const uint8_t* data, size_t length)
{
    direction.out->SendTo(data, length, direction.destination, direction.destinationLength);
    ++direction.counts.forwarded;
}

void LossyUdpRelay::Handle(Direction& direction, const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const uint32_t ordinal = direction.ordinal++;
    ++direction.counts.received;
    // The remainder runs from 0 to 99, so a percentage of 5 hits on 0 to 4. A percentage of 0
    // draws no number at all, so turning a chance on changes the numbers the other chances get.
    const auto chance = [&](uint32_t percent) { return percent != 0 && RelayNextRandom(direction.random) % 100 < percent; };
    // Every chance is drawn for every datagram, so that one decision never shifts the others.
    const bool drop = chance(m_Schedule.dropPercent);
    const bool reorder = chance(m_Schedule.reorderPercent);
    const bool duplicate = chance(m_Schedule.duplicatePercent);
    const bool delay = chance(m_Schedule.delayPercent);
    if (drop)
    {
        ++direction.counts.dropped;
        direction.droppedOrdinals.push_back(ordinal);
        return;
    }
    // There is room for one held datagram. If another is picked while one is held, it goes on like
    // any other and releases the first.
    if (reorder && !direction.holdsReordered)
    {
        ++direction.counts.reordered;
        direction.reordered.assign(data, data + length);
        direction.holdsReordered = true;
        return;
    }
    if (delay)
    {
        ++direction.counts.delayed;
        direction.delayed.push_back({std::vector<uint8_t>(data, data + length), RelayMilliseconds() + m_Schedule.delayMilliseconds});
    }
    else
    {
        Send(direction, data, length);
    }
    // The copy goes out at once even when the original was queued as delayed, so the copy can
    // arrive first.
    if (duplicate)
    {
        ++direction.counts.duplicated;
        Send(direction, data, length);
    }
    // The held datagram follows the one that came after it: with ordinal 3 held, ordinal 4 goes
    // out first and then 3.
    if (direction.holdsReordered)
    {
        Send(direction, direction.reordered.data(), direction.reordered.size());
        direction.holdsReordered = false;
    }
}

// With all set, the queue is emptied whatever the release times say; otherwise sending stops at
// the first entry not yet due.
void LossyUdpRelay::ReleaseDue(Direction& direction, bool all)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const uint64_t now = RelayMilliseconds();
    while (!direction.delayed.empty() && (all || direction.delayed.front().releaseAt <= now))
    {
        Send(direction, direction.delayed.front().bytes.data(), direction.delayed.front().bytes.size());
        direction.delayed.pop_front();
    }
    // A reordered datagram with nothing behind it goes out after a short wait, as if late.
    if (all && direction.holdsReordered)
    {
        Send(direction, direction.reordered.data(), direction.reordered.size());
        direction.holdsReordered = false;
    }
}

void LossyUdpRelay::Run()
{
    uint8_t buffer[65536];
    uint32_t idlePolls = 0;
    while (!m_Quit)
    {
        pollfd sockets[2] = {{m_SocketForA->GetDescriptor(), POLLIN, 0}, {m_SocketForB->GetDescriptor(), POLLIN, 0}};
        // Waits at most 2 ms, so a quiet relay still notices m_Quit and datagrams that have come
        // due.
        const int ready = poll(sockets, 2, 2);
        bool any = false;
        for (int side = 0; side < 2 && ready > 0; ++side)
        {
            if (!(sockets[side].revents & POLLIN))
                continue;
            UdpSocket* in = side == 0 ? m_SocketForA : m_SocketForB;
            Direction& direction = side == 0 ? *m_FromA : *m_FromB;
            for (;;)
            {
                uint8_t address[kSocketAddressBufferSize];
                uint32_t addressLength = sizeof(address);
                const int received = in->ReceiveFrom(buffer, sizeof(buffer), address, &addressLength);
                if (received <= 0)
                    break;
                any = true;
                if (side == 0 && m_FromB->destinationLength == 0 && addressLength <= sizeof(m_FromB->destination))
                {
                    std::lock_guard<std::mutex> lock(m_Lock);
                    std::memcpy(m_FromB->destination, address, addressLength);
                    m_FromB->destinationLength = addressLength;
                }
                // Skipped before Handle, so the datagram takes no ordinal and draws no random
                // numbers.
                if (direction.destinationLength == 0)
                    continue;
                Handle(direction, buffer, size_t(received));
            }
        }
        // Five polls in a row without a datagram, about 10 ms, count as idle and flush everything
        // held.
        idlePolls = any ? 0 : idlePolls + 1;
        ReleaseDue(*m_FromA, idlePolls >= 5);
        ReleaseDue(*m_FromB, idlePolls >= 5);
    }
    // After the loop, what is still held goes out, so that forwarded equals received minus dropped
    // plus duplicated.
    ReleaseDue(*m_FromA, true);
    ReleaseDue(*m_FromB, true);
}
