#pragma once
// NAT punch-through through a facilitator both ends are connected to. The client asks the
// facilitator to open a path to a target peer by its GUID; the facilitator answers the asker with
// ID_NAT_TARGET_NOT_CONNECTED (then the 64-bit GUID) when it has no such peer, else it tells both
// ends where the other one is (ID_NAT_PUNCH_PEER: whether this end asked, the other's GUID and
// address). Each end then opens its mapping with an unconnected datagram to the other and hands its
// user ID_NAT_PUNCHTHROUGH_SUCCEEDED from the other's address, its byte 1 set at the end that
// asked. Main thread only, as the peer.
#include <cstdint>
#include <vector>

#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class BitStream;
class Peer;
struct Packet;

void WriteKitGuid(BitStream& stream, const KitGuid& guid);
bool ReadKitGuid(BitStream& stream, KitGuid& guid);

class NatPunchthroughClient
{
public:
    void Attach(Peer& peer) { m_Peer = &peer; }
    void Detach() { m_Peer = nullptr; }
    bool IsAttached() const { return m_Peer != nullptr; }

    /// Asks the facilitator for a path to `target`; false when detached or it cannot be sent.
    bool OpenNAT(const KitGuid& target, const SystemAddress& facilitator);
    /// Turns the facilitator's ID_NAT_PUNCH_PEER into the packet the user hears: its bytes and the
    /// other end's address. False for any other packet or one cut short.
    bool TranslatePacket(const Packet& packet, std::vector<uint8_t>& bytes, SystemAddress& remote, KitGuid& remoteGuid);

private:
    Peer* m_Peer = nullptr;
};

/// The facilitator's side: a request's target; false for bytes that are no whole request.
bool ReadPunchthroughRequest(const Packet& packet, KitGuid& target);
/// Tells `to` where the other end is.
bool SendPunchPeer(Peer& facilitator, const SystemAddress& to, bool asked, const KitGuid& otherGuid,
    const SystemAddress& otherAddress);
/// Tells an asker that the target is not connected.
bool SendTargetNotConnected(Peer& facilitator, const SystemAddress& to, const KitGuid& target);
}
