#pragma once
// The UDP side of a device remote whose server is "HOST:PORT" with HOST an IPv4 address in
// dotted form or "localhost" (no name is looked up: a lookup could stall the frame). The link
// asks the server for its device's reports with a subscribe datagram, repeated every 200 ms until
// the server answers, and afterwards takes only datagrams from that server's address and port.
// Main thread only; every receive is non-blocking.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "Runtime/Networking/Cluster/ClusterDeviceDatagram.h"

class ClusterDeviceLink
{
public:
    /// Null when the address's server is not "HOST:PORT" as above, its device name cannot go in a
    /// datagram, or no socket can be opened.
    static std::unique_ptr<ClusterDeviceLink> Open(ClusterDeviceKind kind, const std::string& address);
    ~ClusterDeviceLink();
    // Links live under the label ClusterInput with the remotes that own them, so a leaked link
    // shows in that label.
    static void* operator new(size_t size);
    static void operator delete(void* block);
    ClusterDeviceLink(const ClusterDeviceLink&) = delete;
    ClusterDeviceLink& operator=(const ClusterDeviceLink&) = delete;

    /// Subscribes when due and takes the next datagram the server sent for this device and kind:
    /// true with `out` filled for a report, false when none is waiting or `budget` is spent.
    /// Datagrams of another device, kind or sender, and malformed ones, are dropped; a disconnect
    /// ends the connection until the server answers a later subscribe. Every datagram read, kept
    /// or dropped, takes one from `budget`: a sender flooding the port with datagrams the link
    /// drops cannot hold the caller either.
    bool Receive(ClusterDeviceDatagram& out, int32_t& budget);
    /// A report has come since the last disconnect.
    bool IsConnected() const { return m_Connected; }

private:
    ClusterDeviceLink(int socket, ClusterDeviceKind kind, std::string device, uint32_t host, uint16_t port);
    void SubscribeWhenDue();

    int m_Socket;
    ClusterDeviceKind m_Kind;
    std::string m_Device;
    // Network byte order, as the socket answers them.
    uint32_t m_Host;
    uint16_t m_Port;
    bool m_Connected = false;
    std::chrono::steady_clock::time_point m_LastSubscribe{};
    bool m_Subscribed = false;
};

/// Parses "HOST:PORT" as the link takes it: host and port in network byte order.
bool ParseClusterDeviceServer(const std::string& server, uint32_t& host, uint16_t& port);
