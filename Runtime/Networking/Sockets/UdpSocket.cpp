/*
 * Opens, binds, uses and closes a datagram socket, keeping an open flag beside the descriptor held
 * by Socket. The constructors create or adopt a descriptor; Bind then makes it non-blocking and
 * attaches it to an IPv4 address, and a failure there leaves the socket closed. Close acts only
 * while the flag is set, so the destructor may follow an explicit Close. ReceiveFrom works through
 * a member record, so two calls to it on one socket must not overlap.
 */
#include "Runtime/Networking/Sockets/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"

UdpSocket::UdpSocket() : Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP), m_Open(true), m_Family(AF_INET)
{
}

UdpSocket::UdpSocket(int descriptor) : Socket(descriptor), m_Open(descriptor != -1)
{
    // Adopting -1 adopts no socket: there is nothing to switch.
    if (m_Open && !SetSocketBlocking(m_Descriptor, false))
    {
        ReportError("failed to set blocking mode");
        Close();
        PrintConsole("Error: cannot set socket in non block mode\n");
    }
}

UdpSocket::~UdpSocket()
{
    Close();
}

bool UdpSocket::FailAndClose()
{
    Close();
    return false;
}

bool UdpSocket::Bind(const char* address, uint16_t port)
{
    if (m_Descriptor == -1)
    {
        ReportError("Socket doesn't exist");
        m_Open = false;
        return false;
    }
    sockaddr_in record = {};
    record.sin_family = AF_INET;
    record.sin_port = htons(port);
    record.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address != nullptr)
    {
        const in_addr_t converted = inet_addr(address);
        if (converted == INADDR_NONE)
        {
            ReportError(FormatString("Wrong ip address {%s}", address).c_str());
            return FailAndClose();
        }
        record.sin_addr.s_addr = converted;
    }
    if (!SetSocketBlocking(m_Descriptor, false))
    {
        ReportError("failed to set blocking mode");
        ReportError("Cannot switch socket to unblock mode");
        return FailAndClose();
    }
    if (bind(m_Descriptor, reinterpret_cast<const sockaddr*>(&record), sizeof(record)) != 0)
        return FailAndClose();
    errno = 0;
    m_Open = true;
    return true;
}

void UdpSocket::Close()
{
    if (!m_Open)
        return;
    // The flag can be set with descriptor -1, when the default constructor got no socket; then
    // only the flag changes.
    if (m_Descriptor != -1)
        CloseSocket(m_Descriptor);
    m_Descriptor = -1;
    m_Open = false;
}

bool UdpSocket::EnableBroadcast()
{
    return SetOptionBool(SOL_SOCKET, SO_BROADCAST, true) == 0;
}

bool UdpSocket::SetReceiveBufferSize(int bytes)
{
    return SetOption(SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

int UdpSocket::SendTo(const void* data, size_t length, const void* address, uint32_t addressLength)
{
    const ssize_t sent = sendto(m_Descriptor, data, length, m_Flags, static_cast<const sockaddr*>(address), addressLength);
    if (sent >= 0)
        errno = 0;
    return static_cast<int>(sent);
}

int UdpSocket::ReceiveFrom(void* buffer, size_t size, void* address, uint32_t* addressLength)
{
    m_ReceiveRecord.flags = 0;
    m_ReceiveRecord.address = address;
    // The length goes in as the room at `address` and is written back only after a successful
    // receive.
    m_ReceiveRecord.addressLength = addressLength != nullptr ? *addressLength : 0;
    const int received = Receive(buffer, size, &m_ReceiveRecord);
    if (addressLength != nullptr && received >= 0)
        *addressLength = m_ReceiveRecord.addressLength;
    return received;
}
