#pragma once
// A connected stream socket. This direct kind sends and receives on the socket itself; the
// buffered kinds (BufferedSocketStream, ThreadedSocketStream) put a ring in each direction in
// between. All share this interface, so SendFully and ReceiveFully work on any of them.
#include <atomic>
#include <cstdint>

#include "Runtime/Networking/Sockets/Socket.h"

class SocketStream : public Socket
{
public:
    /// Adopts a connected descriptor and sets its blocking mode.
    SocketStream(int descriptor, bool blocking);
    ~SocketStream() override;

    /// Bytes taken (0 for an empty send) or -1.
    virtual int32_t Send(const void* data, uint32_t length);
    /// Bytes received, 0 at the end of the stream (or an empty receive), or -1.
    virtual int32_t Receive(void* buffer, uint32_t length);
    virtual bool IsBlocking() const { return m_Blocking; }
    virtual bool IsConnected() const { return m_Connected.load(); }
    virtual bool IsClosing() const { return false; }
    /// After a failed call: whether it may succeed later.
    virtual bool WouldBlock() const;
    virtual bool WasInterrupted() const;
    /// Shuts the socket down both ways; false when the system refused.
    virtual bool Shutdown();
    virtual bool CanSendNonBlocking(uint32_t length) const
    {
        (void)length;
        return true;
    }
    /// Moves buffered bytes for up to `milliseconds`; whether the stream is still connected.
    virtual bool Poll(uint32_t milliseconds);
    /// A send or receive failed for good, or the peer closed.
    virtual void OnSocketError();
    /// True when the time-out passed: the direct kind waits for the socket up to it, the buffered
    /// kinds only compare the time since `startNanoseconds` (a monotonic clock).
    virtual bool WaitOrTimedOut(bool forReading, uint64_t startNanoseconds, uint32_t timeoutMilliseconds);

    /// The clock of the time-outs, in nanoseconds.
    static uint64_t GetNanoseconds();

protected:
    /// shutdown(SHUT_RDWR) when connected (a peer already gone is no failure); connected then
    /// false. False when the system refused.
    bool ShutdownSocket();

    bool m_Blocking;
    std::atomic<bool> m_Connected{true};
};

/// Sends every byte, polling a buffered stream while its ring is full; false when the stream
/// closes or `timeoutMilliseconds` (when 1 or more) passes first.
bool SendFully(SocketStream& stream, const void* data, uint32_t length, int32_t timeoutMilliseconds);
/// Receives exactly `length` bytes; false at the end of the stream, an error or the time-out.
bool ReceiveFully(SocketStream& stream, void* buffer, uint32_t length, int32_t timeoutMilliseconds);
