/*
 * Adds a connected state to a socket and moves bytes over it. Send and Receive hand lasting
 * errors, and Receive also the peer's end of stream, to OnSocketError, which shuts the stream
 * down; transient errors leave it connected. SendFully and ReceiveFully loop over the virtual
 * methods until the whole length is through, the stream ends or a wait times out, so they serve
 * buffered streams too.
 */
#include "Runtime/Networking/Sockets/SocketStream.h"

#include <cerrno>
#include <ctime>

#include <sys/socket.h>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"

SocketStream::SocketStream(int descriptor, bool blocking) : Socket(descriptor), m_Blocking(blocking)
{
    if (!SetBlocking(blocking))
    {
        ReportLogEntry("Unable to set blocking mode for socket stream, shutting down socket!", 0, "", 0, kLogModeError);
        ShutdownSocket();
    }
}

SocketStream::~SocketStream() = default;

uint64_t SocketStream::GetNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
}

int32_t SocketStream::Send(const void* data, uint32_t length)
{
    if (length == 0)
        return 0;
    const int result = Socket::Send(data, length, nullptr);
    if (result < 0 && !IsTransientSocketError())
        OnSocketError();
    return result;
}

int32_t SocketStream::Receive(void* buffer, uint32_t length)
{
    // A result of 0 from the socket means below that the peer ended the stream, so an empty
    // request is answered before it can be mistaken for that.
    if (length == 0)
        return 0;
    const int result = Socket::Receive(buffer, length, nullptr);
    if (result == 0 || (result < 0 && !IsTransientSocketError()))
        OnSocketError();
    return result;
}

bool SocketStream::WouldBlock() const
{
    return IsTransientSocketError();
}

bool SocketStream::WasInterrupted() const
{
    return IsInterruptedSocketError();
}

bool SocketStream::ShutdownSocket()
{
    // The exchange lets one caller through, so the socket is shut down once even when several
    // threads arrive together; later calls just answer true. ENOTCONN is ignored because a
    // connection already gone leaves nothing to shut down.
    if (!m_Connected.exchange(false))
        return true;
    return !CheckSocketResult(shutdown(m_Descriptor, SHUT_RDWR), "failed to shutdown stream", ENOTCONN);
}

bool SocketStream::Shutdown()
{
    return ShutdownSocket();
}

bool SocketStream::Poll(uint32_t)
{
    return IsConnected();
}

void SocketStream::OnSocketError()
{
    // Calls the virtual Shutdown, so a derived stream's own shutdown work runs too.
    Shutdown();
}

bool SocketStream::WaitOrTimedOut(bool forReading, uint64_t, uint32_t timeoutMilliseconds)
{
    const int milliseconds = static_cast<int>(timeoutMilliseconds);
    return forReading ? !WaitForReadable(milliseconds) : !WaitForWritable(milliseconds);
}

bool SendFully(SocketStream& stream, const void* data, uint32_t length, int32_t timeoutMilliseconds)
{
    const uint64_t start = timeoutMilliseconds >= 1 ? SocketStream::GetNanoseconds() : 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t left = length;
    while (left > 0 && stream.IsConnected() && !stream.IsClosing())
    {
        if (timeoutMilliseconds > 0 && stream.WaitOrTimedOut(false, start, static_cast<uint32_t>(timeoutMilliseconds)))
            return false;
        const int32_t sent = stream.Send(bytes, left);
        if (sent < 1)
        {
            // Nothing was taken, so Poll gets a chance to make room, such as by emptying a send
            // ring, before the same bytes are offered again.
            if (stream.WouldBlock())
            {
                if (stream.Poll(1) && stream.IsConnected() && !stream.IsClosing())
                    continue;
                return false;
            }
            if (sent < 0)
                return false;
            continue;
        }
        // A partial send moves on by what was taken: 300 of 1000 bytes leave 700 for the next
        // pass.
        bytes += sent;
        left -= static_cast<uint32_t>(sent);
    }
    return left == 0;
}

bool ReceiveFully(SocketStream& stream, void* buffer, uint32_t length, int32_t timeoutMilliseconds)
{
    if (length == 0)
        return true;
    const uint64_t start = timeoutMilliseconds >= 1 ? SocketStream::GetNanoseconds() : 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint32_t left = length;
    // Unlike SendFully, this does not stop at IsClosing, since a closing stream may still hold
    // received bytes to hand over.
    while (left > 0 && stream.IsConnected())
    {
        if (timeoutMilliseconds >= 1 && stream.WaitOrTimedOut(true, start, static_cast<uint32_t>(timeoutMilliseconds)))
            return false;
        const int32_t received = stream.Receive(bytes, left);
        if (received == 0)
            return false;
        if (received < 0)
        {
            if (stream.WouldBlock() && stream.Poll(1))
                continue;
            return false;
        }
        bytes += received;
        left -= static_cast<uint32_t>(received);
    }
    return left == 0;
}
