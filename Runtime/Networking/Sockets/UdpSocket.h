#pragma once
// A datagram socket: the multiplayer transport's host socket and the broadcast socket.
#include "Runtime/Networking/Sockets/Socket.h"

class UdpSocket : public Socket
{
public:
    /// An AF_INET datagram socket ("unable to create socket" on failure, descriptor -1).
    UdpSocket();
    /// Adopts a descriptor and makes it non-blocking; the owner sets the family.
    explicit UdpSocket(int descriptor);
    ~UdpSocket() override;

    /// Binds to an IPv4 address text (null: any address) and port, non-blocking. Every failure
    /// closes the socket.
    bool Bind(const char* address, uint16_t port);
    void Close();
    bool IsOpen() const { return m_Open; }

    bool EnableBroadcast();
    bool SetReceiveBufferSize(int bytes);

    int SendTo(const void* data, size_t length, const void* address, uint32_t addressLength);
    /// Bytes or -1; `addressLength` gives the buffer's size and comes back as the sender's length.
    int ReceiveFrom(void* buffer, size_t size, void* address, uint32_t* addressLength);

    int GetFamily() const { return m_Family; }
    void SetFamily(int family) { m_Family = family; }

private:
    bool FailAndClose();

    bool m_Open = false;
    int m_Family = 0;
    SocketAddressRecord m_ReceiveRecord;
};
