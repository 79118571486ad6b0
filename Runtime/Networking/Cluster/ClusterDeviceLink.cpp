/*
 * Turns one device address into a non-blocking UDP socket and polls it for that device's reports.
 * Open splits and checks the address, and Receive then drives everything: it sends a subscribe
 * when one is due, reads waiting datagrams and filters them down to reports of the link's own
 * kind. The connected flag ties the two halves together, since a report sets it and so stops the
 * subscribes, and a disconnect clears it and so starts them again. No timer or thread runs here,
 * so without calls to Receive nothing is sent or read.
 */
#include "Runtime/Networking/Cluster/ClusterDeviceLink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr std::chrono::milliseconds kSubscribeInterval(200);

ClusterDeviceDatagramType ReportTypeOf(ClusterDeviceKind kind)
{
    switch (kind)
    {
    case kClusterDeviceButton: return kClusterDeviceButtonReport;
    case kClusterDeviceTracker: return kClusterDeviceTrackerReport;
    default: return kClusterDeviceAnalogReport;
    }
}
} // namespace

bool ParseClusterDeviceServer(const std::string& server, uint32_t& host, uint16_t& port)
{
    // The length test allows at most five port digits, so the sum below cannot overflow: the
    // largest is 99999, and "localhost:70000" gets through the digits to be refused by the range
    // check.
    const size_t colon = server.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == server.size() || server.size() - colon - 1 > 5)
        return false;
    uint32_t value = 0;
    for (size_t i = colon + 1; i < server.size(); ++i)
    {
        if (server[i] < '0' || server[i] > '9')
            return false;
        value = value * 10 + static_cast<uint32_t>(server[i] - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    const std::string hostText = server.substr(0, colon);
    in_addr parsed{};
    if (hostText == "localhost")
        parsed.s_addr = htonl(INADDR_LOOPBACK);
    else if (inet_pton(AF_INET, hostText.c_str(), &parsed) != 1)
        return false;
    // Written only once both parts are valid, so a refused text leaves the caller's values alone.
    // The address is already in network order here; only the port still needs converting.
    host = parsed.s_addr;
    port = htons(static_cast<uint16_t>(value));
    return true;
}

std::unique_ptr<ClusterDeviceLink> ClusterDeviceLink::Open(ClusterDeviceKind kind, const std::string& address)
{
    // The first at sign splits the address. The length limits keep the name within what the
    // subscribe encoder takes, so SubscribeWhenDue need not handle its answer of 0.
    const size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at > kClusterDeviceNameMaxLength)
        return nullptr;
    uint32_t host = 0;
    uint16_t port = 0;
    if (!ParseClusterDeviceServer(address.substr(at + 1), host, port))
        return nullptr;
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return nullptr;
    return std::unique_ptr<ClusterDeviceLink>(new ClusterDeviceLink(socket, kind, address.substr(0, at), host, port));
}

void* ClusterDeviceLink::operator new(size_t size)
{
    return AllocateMemory(size, alignof(ClusterDeviceLink) > kDefaultMemoryAlignment ? alignof(ClusterDeviceLink) : kDefaultMemoryAlignment,
        kMemClusterInput);
}

void ClusterDeviceLink::operator delete(void* block)
{
    FreeMemory(block, kMemClusterInput);
}

ClusterDeviceLink::ClusterDeviceLink(int socket, ClusterDeviceKind kind, std::string device, uint32_t host, uint16_t port)
    : m_Socket(socket), m_Kind(kind), m_Device(std::move(device)), m_Host(host), m_Port(port)
{
}

ClusterDeviceLink::~ClusterDeviceLink()
{
    close(m_Socket);
}

void ClusterDeviceLink::SubscribeWhenDue()
{
    if (m_Connected)
        return;
    const auto now = std::chrono::steady_clock::now();
    // The first subscribe goes out at once, later ones at the interval: polled every 16 ms, the
    // link sends at 0 ms, stays silent at 192 ms and sends again at 208 ms.
    if (m_Subscribed && now - m_LastSubscribe < kSubscribeInterval)
        return;
    uint8_t datagram[kClusterDeviceDatagramMaxSize];
    const size_t size = EncodeClusterDeviceSubscribe(m_Device, m_Kind, datagram);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = m_Host;
    server.sin_port = m_Port;
    // A server not up yet refuses or drops it; the next one goes out after the interval.
    sendto(m_Socket, datagram, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&server), sizeof(server));
    m_Subscribed = true;
    m_LastSubscribe = now;
}

bool ClusterDeviceLink::Receive(ClusterDeviceDatagram& out, int32_t& budget)
{
    SubscribeWhenDue();
    // One byte more than the longest valid datagram, so that a longer one shows as too long.
    uint8_t datagram[kClusterDeviceDatagramMaxSize + 1];
    while (budget > 0)
    {
        sockaddr_in sender{};
        socklen_t senderSize = sizeof(sender);
        // MSG_TRUNC makes the call answer the datagram's real length, which can exceed the buffer.
        // The length check below must therefore come before decoding, which would otherwise read
        // past the array.
        const ssize_t size = recvfrom(m_Socket, datagram, sizeof(datagram), MSG_TRUNC, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (size < 0)
        {
            if (errno == EINTR)
                continue;
            // EAGAIN: nothing waiting; anything else (an ICMP refusal of a subscribe) is the same
            // for the frame: no report now.
            return false;
        }
        --budget;
        // The socket is not bound to one peer, so datagrams from other senders arrive here too.
        // Both sides are in network order and compare without conversion.
        if (senderSize != sizeof(sender) || sender.sin_family != AF_INET || sender.sin_addr.s_addr != m_Host || sender.sin_port != m_Port)
            continue;
        if (static_cast<size_t>(size) > kClusterDeviceDatagramMaxSize)
            continue;
        // Decoding writes into `out` even for datagrams dropped afterwards, so its content means
        // something only when this method returns true.
        if (!DecodeClusterDeviceDatagram(datagram, static_cast<size_t>(size), out) || out.device != m_Device)
            continue;
        if (out.type == kClusterDeviceDisconnect)
        {
            // Clearing both flags makes the next call subscribe without waiting out the interval.
            // The loop goes on, so a report queued behind the disconnect connects the link again
            // within this call.
            m_Connected = false;
            m_Subscribed = false;
            continue;
        }
        if (out.type != ReportTypeOf(m_Kind))
            continue;
        m_Connected = true;
        return true;
    }
    return false;
}
