#pragma once
// One received, queued or in-flight message: a window onto the bytes of a packet buffer it holds
// a reference on, with the ids that tell where it belongs. Records come from a NetMessagePool of a
// fixed count. One worker thread.
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Transport/Reliability/TimerWheel.h"

class NetMessagePool;
struct PacketBuffer;

struct NetMessage
{
    /// Links it into a fragment slot, a sequencing buffer's hold or a delivery queue.
    NetMessage* m_Next = nullptr;
    /// Its resend timer while it waits in a sent window.
    TimerLink m_Timer{this};
    /// Holds one reference; none for a state-update token.
    PacketBuffer* m_Buffer = nullptr;
    /// The unread bytes, inside the buffer.
    const uint8_t* m_Data = nullptr;
    uint32_t m_Length = 0;
    int32_t m_HostId = -1;
    uint16_t m_ConnectionId = 0;
    uint16_t m_Session = 0;
    uint8_t m_ChannelId = 0;
    uint8_t m_Combined = 0;
    /// 0: not a fragment.
    uint8_t m_FragmentId = 0;
    uint8_t m_FragmentIndex = 0;
    uint8_t m_FragmentCount = 0;
    /// The pool the record came from: a host keeps received and sent records in pools of their
    /// own, and whoever drops a record need not know which it was. Null for a record embedded elsewhere.
    NetMessagePool* m_Pool = nullptr;

    /// Takes `count` bytes off the front; false (nothing taken) when fewer are left.
    bool Take(uint32_t count, const uint8_t** taken);
    /// For a message a channel holds back: when its datagram's pool is running short, its bytes
    /// move to a buffer of their own and the datagram's reference is dropped, so that held
    /// messages never take the buffers the missing datagram needs to be read. Nothing changes
    /// when memory is short.
    void UnpinDatagramWhenBuffersShort();
};

/// Safe on any thread: the workers of a host's connections take and return its records together.
class NetMessagePool
{
public:
    /// At most `limit` records at once ("Znet").
    explicit NetMessagePool(uint32_t limit);
    ~NetMessagePool();
    NetMessagePool(const NetMessagePool&) = delete;
    NetMessagePool& operator=(const NetMessagePool&) = delete;

    /// An empty record, or null when the limit is reached or memory is short.
    NetMessage* Take();
    /// An empty record even past the limit (null only when memory is short): for a message the
    /// receiver has already promised to keep.
    NetMessage* TakeBeyondLimit();
    /// Drops the record's buffer reference and returns it; it must be this pool's.
    void Release(NetMessage* message);
    /// Returns a record to the pool it came from (nothing for null).
    static void ReleaseToOwner(NetMessage* message);
    uint32_t GetInUse() const { return m_InUse.load(std::memory_order_relaxed); }
    uint32_t GetLimit() const { return m_Limit; }
    /// False: once the records already made are all out, taking one fails as when memory is short
    /// (for the tests of that case). True by default.
    void SetMayGrow(bool mayGrow);

private:
    uint32_t m_Limit;
    std::atomic<uint32_t> m_InUse{0};
    struct Storage;
    Storage* m_Storage;
};
