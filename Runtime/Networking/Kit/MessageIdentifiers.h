#pragma once
// The kit's message identifiers: the first byte of every packet a peer hands out. The connection
// ones are made by the peers themselves; a remote peer that sends one as data is not believed.
#include <cstdint>

namespace NetKit
{
enum MessageIdentifier : uint8_t
{
    ID_PING = 1,
    ID_CONNECTION_REQUEST = 4,
    ID_RPC = 11,
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_NEW_INCOMING_CONNECTION = 17,
    ID_NO_FREE_INCOMING_CONNECTIONS = 18,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_RSA_PUBLIC_KEY_MISMATCH = 21,
    ID_CONNECTION_BANNED = 22,
    ID_INVALID_PASSWORD = 23,
    ID_MODIFIED_PACKET = 26,
    ID_TIMESTAMP = 27,
    ID_PONG = 28,
    // NAT punch-through: a client's request to its facilitator, and the facilitator's word to both
    // ends of where the other one is.
    ID_NAT_PUNCHTHROUGH_REQUEST = 65,
    ID_NAT_PUNCH_PEER = 66,
    ID_NAT_TARGET_NOT_CONNECTED = 69,
    ID_NAT_CONNECTION_TO_TARGET_LOST = 71,
    ID_NAT_PUNCHTHROUGH_FAILED = 73,
    ID_NAT_PUNCHTHROUGH_SUCCEEDED = 74,
    // The lightweight database: the requests of its client, and the answers of a directory.
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_REMOVE_ROW = 77,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80,
    // NAT type detection: the request of its client, and the detector's answer (one type byte).
    ID_NAT_TYPE_DETECTION_REQUEST = 107,
    ID_NAT_TYPE_DETECTION_RESULT = 108,
    /// The first identifier free for the kit's users.
    ID_USER_PACKET_ENUM = 127,
};

/// Identifiers only a peer itself makes: a packet from a remote that starts with one is dropped.
inline bool IsPeerMadeIdentifier(uint8_t identifier)
{
    switch (identifier)
    {
        case ID_CONNECTION_REQUEST:
        case ID_CONNECTION_REQUEST_ACCEPTED:
        case ID_CONNECTION_ATTEMPT_FAILED:
        case ID_ALREADY_CONNECTED:
        case ID_NEW_INCOMING_CONNECTION:
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
        case ID_RSA_PUBLIC_KEY_MISMATCH:
        case ID_CONNECTION_BANNED:
        case ID_INVALID_PASSWORD:
        case ID_MODIFIED_PACKET:
        case ID_PONG:
            return true;
        default:
            return false;
    }
}
}
