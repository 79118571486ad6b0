/*
 * Carries both roles of a punch-through: the client asks and acts on the answer, the facilitator
 * reads the request and tells each end about the other. Every message is an identifier byte
 * followed by fields in a fixed order, without names or sizes. Each writer and its reader must
 * therefore change together: OpenNAT with ReadPunchthroughRequest, SendPunchPeer with
 * TranslatePacket.
 */
#include "Runtime/Networking/Kit/NatPunchthrough.h"

#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"

namespace NetKit
{
// The high half goes first: 0x0000000100000002 is written as 1, then 2, the order in which
// ReadKitGuid joins them again.
void WriteKitGuid(BitStream& stream, const KitGuid& guid)
{
    stream.Write(static_cast<uint32_t>(guid.g >> 32));
    stream.Write(static_cast<uint32_t>(guid.g));
}

bool ReadKitGuid(BitStream& stream, KitGuid& guid)
{
    // Asking for all 64 bits up front keeps the reads below from failing halfway; a short stream
    // leaves `guid` as it was.
    if (stream.GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t high = 0;
    uint32_t low = 0;
    stream.Read(high);
    stream.Read(low);
    guid.g = (static_cast<uint64_t>(high) << 32) | low;
    return true;
}

bool NatPunchthroughClient::OpenNAT(const KitGuid& target, const SystemAddress& facilitator)
{
    if (m_Peer == nullptr)
        return false;
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_REQUEST));
    WriteKitGuid(request, target);
    return m_Peer->Send(request, HIGH_PRIORITY, RELIABLE_ORDERED, 0, facilitator, false);
}

bool NatPunchthroughClient::TranslatePacket(const Packet& packet, std::vector<uint8_t>& bytes, SystemAddress& remote,
    KitGuid& remoteGuid)
{
    BitStream stream;
    stream.ReadInPlace(packet.data, packet.length);
    uint8_t identifier = 0;
    bool asked = false;
    // The chain stops at the first read that fails, so after false `remoteGuid` and `remote` may
    // already be changed and mean nothing.
    if (m_Peer == nullptr || !stream.Read(identifier) || identifier != ID_NAT_PUNCH_PEER || !stream.ReadBit(asked) ||
        !ReadKitGuid(stream, remoteGuid) || !ReadSystemAddress(stream, remote))
        return false;
    // The datagram that opens this end's mapping towards the other; its answer, if any, is the
    // other end's business.
    m_Peer->Ping(remote.ToString(false).c_str(), remote.port);
    bytes.assign({static_cast<uint8_t>(ID_NAT_PUNCHTHROUGH_SUCCEEDED), static_cast<uint8_t>(asked ? 1 : 0)});
    return true;
}

bool ReadPunchthroughRequest(const Packet& packet, KitGuid& target)
{
    BitStream stream;
    stream.ReadInPlace(packet.data, packet.length);
    uint8_t identifier = 0;
    return stream.Read(identifier) && identifier == ID_NAT_PUNCHTHROUGH_REQUEST && ReadKitGuid(stream, target);
}

bool SendPunchPeer(Peer& facilitator, const SystemAddress& to, bool asked, const KitGuid& otherGuid,
    const SystemAddress& otherAddress)
{
    BitStream message;
    message.Write(static_cast<uint8_t>(ID_NAT_PUNCH_PEER));
    // A single bit, so the GUID starts at bit 9 and not on a byte; the reader has to take it with
    // ReadBit.
    message.WriteBit(asked);
    WriteKitGuid(message, otherGuid);
    WriteSystemAddress(message, otherAddress);
    return facilitator.Send(message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}

bool SendTargetNotConnected(Peer& facilitator, const SystemAddress& to, const KitGuid& target)
{
    BitStream message;
    message.Write(static_cast<uint8_t>(ID_NAT_TARGET_NOT_CONNECTED));
    WriteKitGuid(message, target);
    return facilitator.Send(message, HIGH_PRIORITY, RELIABLE_ORDERED, 0, to, false);
}
}
