/*
 * Tracks sent items by sequence number until the peer's acknowledgement block covers them. Store
 * fills entries up to m_Limit; ApplyAckBlock checks the whole block, merges its new bits into
 * m_AckedBits, hands the items to the sink and then moves the limit. m_Head marks the
 * acknowledgement byte of the oldest 8 numbers and has to move together with m_Limit.
 */
#include "Runtime/Networking/Transport/Reliability/SentReliableRing.h"

#include <cstring>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Networking/Transport/Packets/WireBytes.h"
#include "Runtime/Networking/Transport/Reliability/SentItemSink.h"
#include "Runtime/Networking/Transport/Reliability/SerialNumbers.h"

bool SentReliableRing::Init(uint16_t window)
{
    // This frees the earlier storage without telling a sink, so ReleaseAll has to come first if
    // items are still stored.
    Release();
    if (window == 0 || window % 8 != 0)
        return false;
    // One allocation holds the pointers and, behind them, one acknowledgement bit per entry;
    // Release therefore frees only m_Items.
    const size_t bytes = sizeof(void*) * window + window / 8;
    void* block = AllocateMemory(bytes, 16, kMemZnet, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return false;
    m_Items = static_cast<void**>(block);
    m_AckedBits = reinterpret_cast<uint8_t*>(m_Items + window);
    m_Window = window;
    Reset();
    return true;
}

void SentReliableRing::Release()
{
    if (m_Items != nullptr)
        FreeMemory(m_Items, kMemZnet);
    m_Items = nullptr;
    m_AckedBits = nullptr;
    m_Window = 0;
}

void SentReliableRing::Reset()
{
    m_Limit = m_Window;
    m_StoredCount = 0;
    m_InFlight = 0;
    m_Head = 0;
    if (m_Items != nullptr)
    {
        memset(m_Items, 0, sizeof(void*) * m_Window);
        memset(m_AckedBits, 0, m_Window / 8);
    }
}

bool SentReliableRing::HasRoom(bool allCost) const
{
    if (m_Items == nullptr)
        return false;
    // With limit 32 and 31 stored, a reliable block still fits but an all-cost message does not.
    if (allCost)
        return uint16_t(m_Limit - m_StoredCount) > 1;
    return IsNewerSequence16(m_Limit, m_StoredCount);
}

bool SentReliableRing::Store(void* item)
{
    if (m_Items == nullptr || !IsNewerSequence16(uint16_t(m_Limit - m_StoredCount), 0))
        return false;
    // The count before the increment equals the new sequence number minus 1, which is the entry
    // GetItem looks up.
    m_Items[m_StoredCount % m_Window] = item;
    ++m_StoredCount;
    ++m_InFlight;
    return true;
}

void* SentReliableRing::GetItem(uint16_t sequence) const
{
    if (m_Items == nullptr)
        return nullptr;
    // The range is not checked: numbers 1 and W + 1 share an entry, so the caller must ask for one
    // inside the window.
    return m_Items[uint16_t(sequence - 1) % m_Window];
}

AckBlockResult SentReliableRing::ApplyAckBlock(const uint8_t* block, size_t length, SentItemSink& sink)
{
    if (m_Items == nullptr || block == nullptr || length < GetAckBlockSize())
        return kAckBlockFailConnection;
    const uint16_t base = LoadBigEndian16(block);
    const uint8_t* bits = block + 2;
    const uint16_t bytesInWindow = m_Window / 8;
    // The peer's base moves only when a number beyond it arrives, and no number beyond m_Limit can
    // be stored.
    if (IsNewerSequence16(base, m_Limit))
        return kAckBlockFailConnection;

    // A peer can only have received what was sent: a set bit for a number beyond the newest
    // stored one is forged, and applying it would slide the window past items still in flight.
    for (uint16_t k = 0; k < bytesInWindow; ++k)
    {
        for (uint16_t b = 0; b < 8; ++b)
        {
            if ((bits[k] >> b) & 1u)
            {
                // With W 32 and base 32, bit 7 of the first byte is number 1 and bit 0 of the last
                // byte is number 32.
                const uint16_t sequence = uint16_t(base - 8 * (bytesInWindow - 1 - k) - b);
                if (IsNewerSequence16(sequence, m_StoredCount))
                    return kAckBlockForged;
            }
        }
    }

    const uint16_t d = uint16_t(m_Limit - base);
    if (d <= m_Window)
    {
        // A block written before the limit moved starts with bytes that have already left this
        // window. With W 32, limit 48 and base 32, two bytes are skipped and the third lines up
        // with m_Head, both covering 17 to 24.
        const uint16_t skip = d / 8;
        for (uint16_t i = 0; i + skip < bytesInWindow; ++i)
        {
            uint8_t& mine = m_AckedBits[(m_Head + i) % bytesInWindow];
            const uint8_t newlySet = uint8_t(bits[i + skip] & ~mine);
            mine |= bits[i + skip];
            for (uint16_t n = 0; n < 8; ++n)
            {
                // Bit 7 is the oldest number of the byte, so n runs from oldest to newest.
                if (!((newlySet >> (7 - n)) & 1u))
                    continue;
                // With limit 40 and W 32, the oldest number is 9 and lands in entry 8.
                const uint16_t entry = uint16_t(uint32_t(n) + m_Limit + 8u * i - m_Window) % m_Window;
                if (void* item = m_Items[entry])
                {
                    m_Items[entry] = nullptr;
                    --m_InFlight;
                    sink.OnItemAcknowledged(item);
                    sink.OnItemReleased(item);
                }
            }
        }
    }
    // Each full oldest byte makes room for 8 more numbers; its cleared byte then serves the newest
    // 8.
    for (uint16_t turn = 0; turn < bytesInWindow && m_AckedBits[m_Head] == 0xFF; ++turn)
    {
        m_Limit = uint16_t(m_Limit + 8);
        m_AckedBits[m_Head] = 0;
        m_Head = uint16_t((m_Head + 1) % bytesInWindow);
    }
    return kAckBlockApplied;
}

void SentReliableRing::ReleaseAll(SentItemSink& sink)
{
    if (m_Items == nullptr)
        return;
    for (uint16_t i = 0; i < m_Window; ++i)
    {
        if (void* item = m_Items[i])
        {
            // Only the items and their count are cleared; the limit, the stored count and the
            // acknowledgement bits stay until Reset.
            m_Items[i] = nullptr;
            --m_InFlight;
            sink.OnItemAcknowledged(item);
            sink.OnItemReleased(item);
        }
    }
}
