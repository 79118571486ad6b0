/*
 * Writes and reads the six-byte form of an address; the reader undoes the writer's steps in the
 * same order, and systemIndex does not travel.
 */
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"

#include <cstring>

#include "Runtime/Networking/Kit/KitBitStream.h"

namespace NetKit
{
void WriteSystemAddress(BitStream& stream, const SystemAddress& address)
{
    uint8_t bytes[4];
    memcpy(bytes, &address.binaryAddress, sizeof(bytes));
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(~byte);
    stream.WriteBytes(bytes, sizeof(bytes));
    stream.Write(address.port);
}

bool ReadSystemAddress(BitStream& stream, SystemAddress& address)
{
    // Checking all 48 bits at once means that neither read below can run short after the other has
    // consumed its part.
    if (stream.GetNumberOfUnreadBits() < kSystemAddressWireBytes * 8)
        return false;
    uint8_t bytes[4];
    uint16_t port = 0;
    stream.ReadBytes(bytes, sizeof(bytes));
    stream.Read(port);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(~byte);
    memcpy(&address.binaryAddress, bytes, sizeof(bytes));
    address.port = port;
    return true;
}
}
