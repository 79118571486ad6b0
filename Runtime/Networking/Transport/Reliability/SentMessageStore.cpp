/*
 * Holds sent messages in a ring that is filled at m_LastIndex and emptied from the oldest end. A
 * used entry passes through two steps: an acknowledgement sets its free bit, and release then
 * clears its item pointer. m_InFlight counts entries until release, so acknowledged messages
 * behind an unacknowledged one still take up room.
 */
#include "Runtime/Networking/Transport/Reliability/SentMessageStore.h"

#include <cstring>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"
#include "Runtime/Networking/Transport/Reliability/SentItemSink.h"

bool SentMessageStore::Init(uint8_t capacity)
{
    if (capacity < 32 || capacity > 128)
        return false;
    m_Capacity = capacity;
    Reset();
    return true;
}

void SentMessageStore::Reset()
{
    m_InFlight = 0;
    // The first Store steps on from here to entry 0.
    m_LastIndex = uint8_t(m_Capacity - 1);
    memset(m_Items, 0, sizeof(m_Items));
    for (uint32_t entry = 0; entry < 128; ++entry)
        SetFree(entry, entry < m_Capacity);
}

void SentMessageStore::SetFree(uint32_t entry, bool value)
{
    if (value)
        m_FreeBits[entry / 32] |= 1u << (entry % 32);
    else
        m_FreeBits[entry / 32] &= ~(1u << (entry % 32));
}

bool SentMessageStore::Store(void* item)
{
    if (m_Capacity == 0 || !HasRoom())
        return false;
    m_LastIndex = uint8_t((m_LastIndex + 1) % m_Capacity);
    m_Items[m_LastIndex] = item;
    SetFree(m_LastIndex, false);
    ++m_InFlight;
    return true;
}

void* SentMessageStore::GetItemBack(uint8_t back) const
{
    if (m_Capacity == 0 || back >= m_Capacity)
        return nullptr;
    return m_Items[(m_LastIndex + m_Capacity - back) % m_Capacity];
}

AckBlockResult SentMessageStore::ApplyAckBlock(const uint8_t* block, size_t length, uint32_t words, uint16_t newestSent,
    uint32_t connectionId, SentItemSink& sink)
{
    if (block == nullptr || length < 2 + 4 * size_t(words) || words < 1 || words > 4)
    {
        PrintConsole("Warning: received packet too short to hold regular acks, connection {%u} will be closed\n", connectionId);
        return kAckBlockFailConnection;
    }
    if (m_Capacity == 0)
        return kAckBlockIgnored;
    const uint16_t acked = LoadBigEndian16(block);
    // An acknowledged number ahead of newestSent wraps to a large d and is ignored as well: 101
    // against 100 gives 65535.
    const uint16_t d = uint16_t(newestSent - acked);
    if (d > 512)
    {
        PrintConsole("Warning: Incoming message has out of window acknowledged id; connection {%u} ack Id {%u} out Id {%u}\n", connectionId,
            acked, newestSent);
        return kAckBlockIgnored;
    }
    const AckWindow window = AckWindow::FromBlock(block + 2, words);
    const uint32_t capacity = m_Capacity;
    // Bit i stands for the message d + i places behind the newest. With newestSent 50, acked 47
    // and 5 in flight, only 47 and 46 are tested. The signed comparison ends the loop at once when
    // d exceeds the number in flight.
    for (uint32_t i = 0; int32_t(i) < int32_t(m_InFlight) - int32_t(d); ++i)
    {
        if (!window.Test(i))
            continue;
        // Adding the capacity twice keeps the unsigned sum from going below zero.
        const uint32_t entry = (m_LastIndex + capacity * 2 - (d + i) % capacity) % capacity;
        // The free bit makes a repeated acknowledgement silent: the sink hears of each message
        // once.
        if (!IsFree(entry))
        {
            SetFree(entry, true);
            sink.OnItemAcknowledged(m_Items[entry]);
        }
    }
    // Release stops at the first gap: with 5, 6 and 7 in flight, acknowledging 6 and 7 releases
    // nothing, and acknowledging 5 then releases all three.
    while (m_InFlight > 0)
    {
        const uint32_t oldest = (m_LastIndex + capacity - (m_InFlight - 1u)) % capacity;
        if (!IsFree(oldest) || m_Items[oldest] == nullptr)
            break;
        void* item = m_Items[oldest];
        m_Items[oldest] = nullptr;
        sink.OnItemReleased(item);
        --m_InFlight;
    }
    return kAckBlockApplied;
}

void SentMessageStore::ReleaseAll(SentItemSink& sink)
{
    for (uint32_t entry = 0; entry < m_Capacity; ++entry)
    {
        if (void* item = m_Items[entry])
        {
            // A message already acknowledged has had this call and is still waiting only for its
            // release.
            if (!IsFree(entry))
                sink.OnItemAcknowledged(item);
            sink.OnItemReleased(item);
            m_Items[entry] = nullptr;
        }
    }
    Reset();
}
