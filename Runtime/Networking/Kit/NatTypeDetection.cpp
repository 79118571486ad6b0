/*
 * The client sends the address it believes it has, and the detector sets it against the address
 * the packet came from, then returns the verdict as one byte. The detector keeps no state between
 * requests, so each one is judged alone.
 */
#include "Runtime/Networking/Kit/NatTypeDetection.h"

#include "Runtime/Networking/Kit/KitBitStream.h"
#include "Runtime/Networking/Kit/MessageIdentifiers.h"
#include "Runtime/Networking/Kit/Peer.h"
#include "Runtime/Networking/Kit/SystemAddressTransfer.h"

namespace NetKit
{
bool RequestNatTypeDetection(Peer& peer, const SystemAddress& detector)
{
    BitStream request;
    request.Write(static_cast<uint8_t>(ID_NAT_TYPE_DETECTION_REQUEST));
    WriteSystemAddress(request, peer.GetInternalID());
    return peer.Send(request, HIGH_PRIORITY, RELIABLE, 0, detector, false);
}

NatType ClassifyNatType(const SystemAddress& reported, const SystemAddress& seen)
{
    // The port decides first: reported port 5000 seen as 6000 gives kNatTypePortTranslated
    // whatever the addresses are. Only with equal ports does the address matter.
    if (reported.port != seen.port)
        return kNatTypePortTranslated;
    // A peer bound to every interface reports address 0: it cannot tell which one it was seen at.
    const bool sameAddress = reported.binaryAddress == 0 || reported.binaryAddress == seen.binaryAddress;
    return sameAddress ? kNatTypeNone : kNatTypeAddressTranslated;
}

bool AnswerNatTypeDetection(Peer& peer, const Packet& request)
{
    BitStream stream;
    stream.ReadInPlace(request.data, request.length);
    uint8_t identifier = 0;
    SystemAddress reported;
    // A wrong identifier or an address cut short ends here, before anything is sent back.
    if (!stream.Read(identifier) || identifier != ID_NAT_TYPE_DETECTION_REQUEST || !ReadSystemAddress(stream, reported))
        return false;
    BitStream answer;
    answer.Write(static_cast<uint8_t>(ID_NAT_TYPE_DETECTION_RESULT));
    answer.Write(static_cast<uint8_t>(ClassifyNatType(reported, request.systemAddress)));
    return peer.Send(answer, HIGH_PRIORITY, RELIABLE, 0, request.systemAddress, false);
}
}
