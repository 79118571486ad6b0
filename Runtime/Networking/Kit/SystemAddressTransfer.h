#pragma once
// A kit address as peers write it inside their messages: the four bytes of the IPv4 address (in
// network order) with every bit inverted, then the port in network order. Any thread.
#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class BitStream;

constexpr uint32_t kSystemAddressWireBytes = 6;

void WriteSystemAddress(BitStream& stream, const SystemAddress& address);
/// False (nothing consumed, the address unchanged) when fewer than six bytes remain.
bool ReadSystemAddress(BitStream& stream, SystemAddress& address);
}
