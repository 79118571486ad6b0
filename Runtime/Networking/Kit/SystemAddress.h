#pragma once
// How the kit names a peer: an IPv4 address (as it lies in memory, network order), a port and the
// index of the peer's connection slot; and the peer's 64-bit identity. Any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

namespace NetKit
{
struct SystemAddress
{
    uint32_t binaryAddress = 0xFFFFFFFFu;
    uint16_t port = 0xFFFF;
    uint16_t systemIndex = 0xFFFF;

    /// The address of dotted IPv4 text, or of a host name the system resolves to IPv4; false (the
    /// address unchanged) when neither gives one.
    bool SetFromText(const char* host, uint16_t hostPort);
    /// "a.b.c.d:port", or only "a.b.c.d" without the port.
    core::string ToString(bool withPort = true) const;
    bool IsUnassigned() const { return binaryAddress == 0xFFFFFFFFu && port == 0xFFFF; }

    /// The slot index takes no part: one address is one peer.
    friend bool operator==(const SystemAddress& a, const SystemAddress& b)
    {
        return a.binaryAddress == b.binaryAddress && a.port == b.port;
    }
    friend bool operator!=(const SystemAddress& a, const SystemAddress& b) { return !(a == b); }
};

constexpr SystemAddress kUnassignedSystemAddress{};

struct KitGuid
{
    uint64_t g = 0xFFFFFFFFFFFFFFFFull;

    /// The decimal text of the number.
    core::string ToString() const;
    friend bool operator==(const KitGuid& a, const KitGuid& b) { return a.g == b.g; }
    friend bool operator!=(const KitGuid& a, const KitGuid& b) { return a.g != b.g; }
};

constexpr KitGuid kUnassignedKitGuid{};
}
