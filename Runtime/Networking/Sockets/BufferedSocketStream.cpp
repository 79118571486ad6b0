/*
 * Puts a send ring and a receive ring between callers and a socket. Send and Receive only copy to
 * and from the rings, while Poll moves bytes between the rings and the socket, so data travels
 * only while something keeps calling Poll. Ring events wake the side waiting for data or space.
 * After a socket error, m_PendingClose keeps already received bytes readable until Receive drains
 * them and shuts the stream down.
 */
#include "Runtime/Networking/Sockets/BufferedSocketStream.h"

#include "Runtime/Networking/Sockets/SocketErrors.h"

BufferedSocketStream::BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum, bool blocking)
    : SocketStream(descriptor, blocking), m_SendRing(sendMaximum), m_ReceiveRing(receiveMaximum)
{
}

BufferedSocketStream::~BufferedSocketStream() = default;

// Returns how many bytes were queued, which can be fewer than `length`, or -1 once disconnected.
// Success means buffered, not yet sent.
int32_t BufferedSocketStream::Send(const void* data, uint32_t length)
{
    if (!m_Connected.load())
        return -1;
    const uint32_t copied = m_SendRing.Write(data, length);
    if (copied != 0)
        m_SendRing.GetDataEvent().Wake();
    return static_cast<int32_t>(copied);
}

int32_t BufferedSocketStream::Receive(void* buffer, uint32_t length)
{
    if (!m_Connected.load() && !m_PendingClose.load())
        return 0;
    const uint32_t copied = m_ReceiveRing.Read(buffer, length);
    if (copied != 0)
    {
        m_ReceiveRing.GetSpaceEvent().Wake();
        return static_cast<int32_t>(copied);
    }
    // With the ring empty, -1 means no data yet, while 0 means the stream has ended.
    if (!m_PendingClose.load())
        return -1;
    Shutdown();
    return 0;
}

bool BufferedSocketStream::IsConnected() const
{
    if (m_PendingClose.load() && !m_ReceiveRing.IsEmpty())
        return true;
    return m_Connected.load();
}

bool BufferedSocketStream::Shutdown()
{
    const bool shut = ShutdownSocket();
    m_PendingClose.store(false);
    // Both events of both rings are woken so that blocked waiters recheck their conditions.
    for (StreamRing* ring : {&m_SendRing, &m_ReceiveRing})
    {
        ring->GetDataEvent().WakeAll();
        ring->GetSpaceEvent().WakeAll();
    }
    return shut;
}

bool BufferedSocketStream::CanSendNonBlocking(uint32_t length) const
{
    // One reading serves both tests, and the first keeps the unsigned subtraction from wrapping.
    // With a maximum of 1000 and 900 stored, a length of 100 passes and 101 does not.
    const uint32_t stored = m_SendRing.GetStoredBytes();
    return stored <= m_SendRing.GetMaximumSize() && length <= m_SendRing.GetMaximumSize() - stored;
}

bool BufferedSocketStream::Poll(uint32_t milliseconds)
{
    if (!m_Connected.load())
        return false;
    // Lets one thread at a time pump the rings, since a span is taken and committed in separate
    // steps.
    MutexAutoLock lock(m_PollMutex);
    const uint64_t start = GetNanoseconds();
    while (m_Connected.load())
    {
        // Checked before each pass, so a timeout of 0 moves nothing.
        if (GetNanoseconds() - start >= uint64_t(milliseconds) * 1000000ull)
            break;
        // Both directions run on every pass; the loop stops early only when neither moved a byte.
        const bool sent = SendFromRing();
        const bool received = ReceiveIntoRing();
        if (!sent && !received)
            break;
    }
    return m_Connected.load();
}

void BufferedSocketStream::OnSocketError()
{
    // Set before the socket is shut down, so a concurrent Receive does not find both flags false
    // while bytes remain.
    m_PendingClose.store(!m_ReceiveRing.IsEmpty());
    ShutdownSocket();
}

bool BufferedSocketStream::WaitOrTimedOut(bool, uint64_t startNanoseconds, uint32_t timeoutMilliseconds)
{
    // The comparison is strict: a 5 ms timeout expires only after more than 5,000,000 ns. The bool
    // argument has no effect.
    return GetNanoseconds() - startNanoseconds > uint64_t(timeoutMilliseconds) * 1000000ull;
}

bool BufferedSocketStream::SendFromRing()
{
    if (m_SendRing.IsEmpty())
    {
        if (!m_Blocking)
            return false;
        // The wait also ends when the connection drops, so the ring may still be empty afterwards;
        // the zero count below handles that.
        m_SendRing.GetDataEvent().Wait([this] { return m_SendRing.IsEmpty() && m_Connected.load(); });
    }
    const uint8_t* span = nullptr;
    const uint32_t count = m_SendRing.GetReadSpan(span, m_SendRing.GetStoredBytes());
    if (count == 0)
        return false;
    const int sent = Socket::Send(span, count, nullptr);
    if (sent < 0)
    {
        if (!IsTransientSocketError())
            OnSocketError();
        return false;
    }
    // Only what the socket accepted leaves the ring: if 200 of 500 bytes go out, the other 300
    // stay for a later pass.
    m_SendRing.CommitRead(static_cast<uint32_t>(sent));
    m_SendRing.GetSpaceEvent().Wake();
    return sent > 0;
}

bool BufferedSocketStream::ReceiveIntoRing()
{
    if (m_ReceiveRing.IsFull())
    {
        if (!m_Blocking)
            return false;
        m_ReceiveRing.GetSpaceEvent().Wait([this] { return m_ReceiveRing.IsFull() && m_Connected.load(); });
    }
    uint8_t* span = nullptr;
    const uint32_t count = m_ReceiveRing.GetWriteSpan(span, 0xFFFFFFFFu);
    if (count == 0)
        return false;
    const int received = Socket::Receive(span, count, nullptr);
    // The span is not empty here, so 0 means the peer closed its side. Transient errors leave the
    // connection open for another try.
    if (received == 0 || (received < 0 && !IsTransientSocketError()))
        OnSocketError();
    if (received <= 0)
        return false;
    // Commit before waking, so the woken reader finds the new bytes.
    m_ReceiveRing.CommitWrite(static_cast<uint32_t>(received));
    m_ReceiveRing.GetDataEvent().Wake();
    return true;
}
