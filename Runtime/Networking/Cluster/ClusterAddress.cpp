/*
 * Turns the text address of a cluster node into a host and port, and opens a transport host on
 * them. OpenClusterHost parses first and touches the manager only when the text is valid. Parsing
 * reports its own errors, so a caller seeing -1 after a bad address need not report again.
 */
#include "Runtime/Networking/Cluster/ClusterAddress.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Networking/Transport/Config/ConnectionConfig.h"
#include "Runtime/Networking/Transport/Config/HostTopology.h"
#include "Runtime/Networking/Transport/Manager/TransportManager.h"

namespace
{
// An empty range passes, so an empty host or port text is not refused here.
bool OnlyAddressCharacters(const char* begin, const char* end)
{
    for (const char* c = begin; c != end; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '*' || *c == '.'))
            return false;
    return true;
}
} // namespace

bool ParseClusterAddress(const char* address, char (&host)[24], uint16_t& port)
{
    // Both outputs are cleared first, so a refused address leaves an empty host and port 0.
    host[0] = '\0';
    port = 0;
    const char* colon = address != nullptr ? std::strrchr(address, ':') : nullptr;
    if (colon == nullptr)
    {
        ReportError("Invalid IP format");
        return false;
    }
    const char* slash = nullptr;
    for (const char* c = address; c != colon; ++c)
        if (*c == '/')
            slash = c;
    const char* hostBegin = slash != nullptr ? slash + 1 : address;
    const char* portBegin = colon + 1;
    const char* portEnd = portBegin + std::strlen(portBegin);
    const size_t hostLength = static_cast<size_t>(colon - hostBegin);
    const size_t portLength = static_cast<size_t>(portEnd - portBegin);
    // A host text that does not fit its field, or a port past the 16 bits, would be cut into
    // another address than the one given: refused like any other malformed text.
    bool valid = OnlyAddressCharacters(hostBegin, colon) && OnlyAddressCharacters(portBegin, portEnd) && portLength <= 5 &&
                 hostLength < sizeof(host);
    // Stays 0 for a port of "*" or an empty one.
    uint32_t value = 0;
    if (valid && portLength > 0 && *portBegin != '*')
    {
        for (const char* c = portBegin; c != portEnd; ++c)
        {
            // Full stops and asterisks passed the check above but are no digits, so "70.0" is
            // refused here.
            if (*c < '0' || *c > '9')
            {
                valid = false;
                break;
            }
            value = value * 10 + static_cast<uint32_t>(*c - '0');
        }
        // Five digits at most cannot overflow 32 bits, so "65536" is seen at its true value and
        // refused.
        valid = valid && value <= 65535;
    }
    if (!valid)
    {
        ReportError("Invalid IP or Port");
        return false;
    }
    std::memcpy(host, hostBegin, hostLength);
    host[hostLength] = '\0';
    port = static_cast<uint16_t>(value);
    return true;
}

int32_t OpenClusterHost(TransportManager& manager, const char* address, int32_t maxConnections, uint16_t packetSize, uint16_t fragmentSize)
{
    char host[24];
    uint16_t port = 0;
    if (!ParseClusterAddress(address, host, port))
        return -1;
    ConnectionConfig config;
    config.m_PacketSize = packetSize;
    config.m_FragmentSize = fragmentSize;
    config.m_DisconnectTimeout = 100000;
    config.m_AcksType = 2;
    config.m_MinUpdateTimeout = 1;
    config.AddChannel(3);
    config.AddChannel(3);
    config.AddChannel(4);
    // Clamped before the cast: 0 becomes 1 and 70000 becomes 65535, where a bare cast would turn
    // 65536 into 0.
    const uint16_t connections = static_cast<uint16_t>(maxConnections < 1 ? 1 : (maxConnections > 65535 ? 65535 : maxConnections));
    HostTopology topology(config, connections);
    return manager.AddHost(topology, host[0] == '*' ? nullptr : host, port);
}
