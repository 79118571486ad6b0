#pragma once
// The base of every socket object: one descriptor and the flags every send and receive carries.
// A socket object is used by one thread at a time.
#include <cstddef>
#include <cstdint>

/// Where a datagram goes to or came from: extra flags ORed into the call, the caller's address
/// buffer and its length (read for sends; read and written back for receives).
struct SocketAddressRecord
{
    int32_t flags = 0;
    void* address = nullptr;
    uint32_t addressLength = 0;
};

class Socket
{
public:
    /// Creates a socket; on failure reports "unable to create socket" and keeps descriptor -1.
    Socket(int family, int type, int protocol);
    /// Adopts a descriptor (which it closes when it goes).
    explicit Socket(int descriptor);
    virtual ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int GetDescriptor() const { return m_Descriptor; }

    /// Replaces the whole status-flag word with 0 or O_NONBLOCK; logs "failed to set blocking
    /// mode" and answers false on failure.
    bool SetBlocking(bool blocking);
    /// Writes to a closed peer then fail with an error instead of raising SIGPIPE.
    bool SetNoSigPipe();
    int SetOption(int level, int option, const void* value, size_t length);
    int SetOptionBool(int level, int option, bool value);
    bool SetReuseAddress(bool reuse);

    /// Bytes sent or -1; with a record, to the record's address.
    int Send(const void* data, size_t length, const SocketAddressRecord* record = nullptr);
    /// Bytes received, 0 at an orderly shutdown of a stream peer, or -1; with a record, the
    /// sender's address is written into its buffer and its length updated.
    int Receive(void* buffer, size_t size, SocketAddressRecord* record = nullptr);

    /// True when the descriptor becomes writable (readable) within the time; an interrupted wait
    /// goes on for the time that is left.
    bool WaitForWritable(int milliseconds);
    bool WaitForReadable(int milliseconds);

protected:
    int m_Descriptor = -1;
    int m_Flags = 0;
};

void CloseSocket(int descriptor);
/// True when the blocking mode could be set; reports nothing.
bool SetSocketBlocking(int descriptor, bool blocking);
/// The local port in host order, or -1.
int GetSocketPort(int descriptor);
/// Waits on one descriptor for readability or writability; false on time-out or failure.
bool WaitForSocket(int descriptor, bool forWriting, int milliseconds);
