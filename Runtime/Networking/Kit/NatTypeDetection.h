#pragma once
// NAT type detection between a peer and a detector it is connected to: the client asks with its
// own address as it sees it; the detector compares that with the address the request came from and
// answers ID_NAT_TYPE_DETECTION_RESULT with one type byte: 0 no translation, 1 the address
// translated and the port kept, 4 the port translated too. Main thread only, as the peer.
#include <cstdint>

#include "Runtime/Networking/Kit/SystemAddress.h"

namespace NetKit
{
class Peer;
struct Packet;

enum NatType : uint8_t
{
    kNatTypeNone = 0,
    kNatTypeAddressTranslated = 1,
    kNatTypePortTranslated = 4,
};

/// The client's side: false when the peer cannot send to the detector.
bool RequestNatTypeDetection(Peer& peer, const SystemAddress& detector);
/// The detector's side: answers a request packet; false for bytes that are no whole request.
bool AnswerNatTypeDetection(Peer& peer, const Packet& request);
/// The type a detector answers for a client that sees itself at `reported` and is seen at `seen`.
NatType ClassifyNatType(const SystemAddress& reported, const SystemAddress& seen);
}
