/*
 * Turns host text into an IPv4 address and addresses and identities back into text. The address
 * stays in network order throughout, so its bytes in memory are already the dotted parts from left
 * to right.
 */
#include "Runtime/Networking/Kit/SystemAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime/Memory/Containers/String.h"

namespace NetKit
{
bool SystemAddress::SetFromText(const char* host, uint16_t hostPort)
{
    if (host == nullptr || host[0] == '\0')
        return false;
    in_addr numeric{};
    // Dotted text is settled here without asking the resolver, whose lookup can block.
    if (inet_pton(AF_INET, host, &numeric) == 1)
    {
        binaryAddress = numeric.s_addr;
        port = hostPort;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0 || results == nullptr)
        return false;
    // The AF_INET hint makes this cast valid. Only the first result is used, and it is copied out
    // before the list is freed; systemIndex keeps its value.
    binaryAddress = reinterpret_cast<const sockaddr_in*>(results->ai_addr)->sin_addr.s_addr;
    port = hostPort;
    freeaddrinfo(results);
    return true;
}

core::string SystemAddress::ToString(bool withPort) const
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&binaryAddress);
    char text[32];
    if (withPort)
        snprintf(text, sizeof(text), "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3], port);
    else
        snprintf(text, sizeof(text), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return core::string(text);
}

core::string KitGuid::ToString() const
{
    char text[32];
    snprintf(text, sizeof(text), "%" PRIu64, g);
    return core::string(text);
}
}
