#pragma once
// Acceptance of a reliable message by a connection of the older revision: a window of 32 to
// 128 bits below the last received sequence number, which moves only past numbers that all
// arrived. One worker thread.
#include <cstdint>

class AckWindow;

/// True when the message of `sequence` is new (recorded); false for a duplicate or one outside
/// the window (with its warning). Any arrival inside the window sets `ackCountdown` to 3.
bool AcceptReliableRevision0(AckWindow& window, uint16_t& lastReceived, uint16_t sequence, uint8_t& ackCountdown);
