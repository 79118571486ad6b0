#pragma once
// Who sent a state or an RPC, when, and for which view: what script methods are handed. The
// fields lie packed in this order, as the script side declares them.
#include <cstdint>

#include "Runtime/Networking/Legacy/NetworkPlayer.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

#pragma pack(push, 4)
struct NetworkMessageInfo
{
    /// Seconds (the kit's milliseconds / 1000.0); -1.0 when the message carried none.
    double timestamp = -1.0;
    NetworkPlayer sender = kUndefinedPlayerIndex;
    NetworkViewID viewID;
};
#pragma pack(pop)

static_assert(sizeof(NetworkMessageInfo) == 8 + 4 + 12, "packed without gaps");
