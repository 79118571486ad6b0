#pragma once
// A socket stream with a ring in each direction: Send copies into the send ring and Receive out
// of the receive ring, and Poll (or, in the threaded kind, the stream's own threads) moves bytes
// between the rings and the socket. A socket that closes while received bytes still wait keeps the
// stream "connected" until they are taken; the Receive that then finds the ring empty ends it.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Networking/Sockets/SocketStream.h"
#include "Runtime/Networking/Sockets/StreamRing.h"

class BufferedSocketStream : public SocketStream
{
public:
    /// The rings hold at most `sendMaximum` and `receiveMaximum` bytes.
    BufferedSocketStream(int descriptor, uint32_t sendMaximum, uint32_t receiveMaximum, bool blocking = false);
    ~BufferedSocketStream() override;

    /// Bytes copied into the send ring (0 when it is full), or -1 when not connected.
    int32_t Send(const void* data, uint32_t length) override;
    /// Bytes taken from the receive ring; -1 when none is there yet; 0 at the end of the stream.
    int32_t Receive(void* buffer, uint32_t length) override;
    bool IsBlocking() const override { return false; }
    bool IsConnected() const override;
    bool IsClosing() const override { return m_PendingClose.load(); }
    /// A refused copy may be tried again while the stream lives.
    bool WouldBlock() const override { return IsConnected(); }
    /// Shuts the socket down and wakes every thread waiting on a ring.
    bool Shutdown() override;
    bool CanSendNonBlocking(uint32_t length) const override;
    bool Poll(uint32_t milliseconds) override;
    void OnSocketError() override;
    bool WaitOrTimedOut(bool forReading, uint64_t startNanoseconds, uint32_t timeoutMilliseconds) override;

    const StreamRing& GetSendRing() const { return m_SendRing; }
    const StreamRing& GetReceiveRing() const { return m_ReceiveRing; }

protected:
    /// Sends what the send ring's oldest block holds; whether bytes went out.
    bool SendFromRing();
    /// Receives into the receive ring's newest block; whether bytes came in.
    bool ReceiveIntoRing();

    StreamRing m_SendRing;
    StreamRing m_ReceiveRing;

private:
    Mutex m_PollMutex;
    std::atomic<bool> m_PendingClose{false};
};
