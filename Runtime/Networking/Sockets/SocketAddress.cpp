#include "Runtime/Networking/Sockets/SocketAddress.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Hashing/Crc32.h"
#include "Runtime/Networking/Sockets/SocketErrors.h"

namespace
{
// An AF_INET6 socket that serves IPv4 peers too; false (the socket closed) when the option fails.
bool SwitchSocketToDualMode(int descriptor)
{
    const int off = 0;
    if (setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off)) == 0)
        return true;
    PrintConsole("Cannot switch socket in dual mode");
    close(descriptor);
    return false;
}

int OpenSocketForEntry(const addrinfo* entry)
{
    const int descriptor = socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
    if (descriptor == -1)
        return -1;
    if (entry->ai_family == AF_INET6 && !SwitchSocketToDualMode(descriptor))
        return -1;
    return descriptor;
}

// getaddrinfo's status for a numeric text; the results are null unless it is 0.
int ResolveNumeric(const char* host, const char* service, int family, addrinfo** results)
{
    addrinfo hints = {};
    hints.ai_flags = AI_NUMERICHOST;
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    const int status = getaddrinfo(host, service, &hints, results);
    if (status != 0)
        *results = nullptr;
    return status;
}

// The record's length when it holds a family getnameinfo knows and fits the given length.
bool IsKnownAddressRecord(const void* address, uint32_t length)
{
    if (address == nullptr || length < sizeof(sa_family_t) || length > kSocketAddressBufferSize)
        return false;
    sa_family_t family;
    memcpy(&family, address, sizeof(family));
    return (family == AF_INET && length >= sizeof(sockaddr_in)) || (family == AF_INET6 && length >= sizeof(sockaddr_in6));
}

// getnameinfo in number form; false after printing why.
bool LookUpNumeric(const void* address, uint32_t length, char* host, size_t hostSize, char* service, size_t serviceSize)
{
    int status = EAI_FAMILY;
    if (IsKnownAddressRecord(address, length))
        status = getnameinfo(static_cast<const sockaddr*>(address), length, host, static_cast<socklen_t>(hostSize), service,
            static_cast<socklen_t>(serviceSize), NI_NUMERICHOST | NI_NUMERICSERV);
    if (status != 0)
    {
        PrintConsole("getnameinfo: %s\n", gai_strerror(status));
        return false;
    }
    return true;
}
}

int CreateBoundUdpSocket(const char* host, uint16_t port, int* family)
{
    char service[8];
    snprintf(service, sizeof(service), "%hu", port);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* results = nullptr;
    const int status = getaddrinfo(host, service, &hints, &results);
    if (status != 0)
    {
        PrintConsole("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }

    // One dual-mode IPv6 socket serves both families, so it is preferred to the listed order.
    int descriptor = -1;
    const addrinfo* taken = nullptr;
    for (const addrinfo* entry = results; entry != nullptr && taken == nullptr; entry = entry->ai_next)
    {
        if (entry->ai_family != AF_INET6)
            continue;
        descriptor = OpenSocketForEntry(entry);
        if (descriptor != -1)
            taken = entry;
    }
    for (const addrinfo* entry = results; entry != nullptr && taken == nullptr; entry = entry->ai_next)
    {
        descriptor = OpenSocketForEntry(entry);
        if (descriptor != -1)
            taken = entry;
    }
    if (taken == nullptr)
    {
        PrintConsole("Error: cannot bind socket\n");
        freeaddrinfo(results);
        return -1;
    }

    // The address the caller asked for is the one bound: a failure is not retried on another entry,
    // which could bind a family or address the caller did not mean.
    if (bind(descriptor, taken->ai_addr, taken->ai_addrlen) != 0)
    {
        ReportSocketError("bind failed");
        close(descriptor);
        descriptor = -1;
    }
    else
        errno = 0;
    if (family != nullptr)
        *family = taken->ai_family;
    freeaddrinfo(results);
    return descriptor;
}

int ParseSocketAddress(const char* host, int port, void* buffer, size_t bufferSize, int family)
{
    if (host == nullptr)
        return -1;
    if ((family != AF_INET && family != AF_INET6) || port < 0 || port > 65535)
    {
        PrintConsole("invalid address {%s} or port {%d}\n", host, port);
        return -1;
    }
    char service[8];
    snprintf(service, sizeof(service), "%d", port);
    addrinfo* results = nullptr;
    int status = ResolveNumeric(host, service, family, &results);
    if (status != 0 && family == AF_INET6)
    {
        // An IPv4 text becomes its IPv4-mapped address; a text too long for the mapped form fails
        // instead of being cut into another address.
        char mapped[46];
        const int length = snprintf(mapped, sizeof(mapped), "::FFFF:%s", host);
        if (length > 0 && static_cast<size_t>(length) < sizeof(mapped))
            status = ResolveNumeric(mapped, service, family, &results);
    }
    if (status != 0)
    {
        PrintConsole("getaddrinfo: %s\n", gai_strerror(status));
        return -1;
    }
    const size_t length = results->ai_addrlen;
    if (buffer == nullptr || length > bufferSize)
    {
        freeaddrinfo(results);
        return -1;
    }
    memset(buffer, 0, bufferSize);
    memcpy(buffer, results->ai_addr, length);
    freeaddrinfo(results);
    errno = 0;
    return static_cast<int>(length);
}

core::string SocketAddressToString(const void* address, uint32_t length)
{
    char host[1024];
    char service[20];
    if (!LookUpNumeric(address, length, host, sizeof(host), service, sizeof(service)))
        return core::string("xxxx:xx");
    core::string text(host);
    text.append(":");
    text.append(service);
    return text;
}

void SocketAddressToHostAndPort(const void* address, uint32_t length, char* host, size_t hostSize, int* port)
{
    char service[20];
    if (!LookUpNumeric(address, length, host, hostSize, service, sizeof(service)))
    {
        if (port != nullptr)
            *port = -1;
        return;
    }
    if (port != nullptr)
        *port = static_cast<int>(strtol(service, nullptr, 10));
}

uint32_t SocketAddressIdentifier(const void* address)
{
    if (address == nullptr)
        return 0;
    // The port field lies at offset 2 in both record forms; the 8 bytes after it are the IPv4
    // address and padding, or the IPv6 flow label and the address's first half.
    const unsigned char* bytes = static_cast<const unsigned char*>(address);
    uint32_t crc = Crc32Begin();
    crc = Crc32Update(crc, bytes + 4, 8);
    crc = Crc32Update(crc, bytes + 2, 2);
    return Crc32End(crc);
}
