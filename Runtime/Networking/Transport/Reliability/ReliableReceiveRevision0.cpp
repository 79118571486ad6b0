/*
 * Decides whether a reliable message is new, using a window whose bit d stands for lastReceived -
 * d. An older number tests its bit; a newer one shifts the window and becomes lastReceived.
 */
#include "Runtime/Networking/Transport/Reliability/ReliableReceiveRevision0.h"

#include "Runtime/Core/Logging/PrintConsole.h"
#include "Runtime/Networking/Transport/Reliability/AckWindow.h"
#include "Runtime/Networking/Transport/Reliability/SerialNumbers.h"

namespace
{
constexpr uint8_t kReliableAckCountdown = 3;
}

bool AcceptReliableRevision0(AckWindow& window, uint16_t& lastReceived, uint16_t sequence, uint8_t& ackCountdown)
{
    const uint32_t size = window.SizeInBits();
    if (!IsNewerSequence16(sequence, lastReceived))
    {
        const uint16_t d = uint16_t(lastReceived - sequence);
        if (d >= size)
        {
            PrintConsole("Warning: receive reliable message older then window size\n");
            return false;
        }
        // Set before the duplicate test, so a message that arrives again restarts the countdown
        // too.
        ackCountdown = kReliableAckCountdown;
        if (window.Test(d))
            return false;
        window.Set(d);
        return true;
    }
    const uint16_t d = uint16_t(sequence - lastReceived);
    if (d >= size)
    {
        PrintConsole("Warning: receive reliable message younger than window size last was {%u} incoming is {%u}\n", lastReceived, sequence);
        return false;
    }
    ackCountdown = kReliableAckCountdown;
    // Checked before the shift: a refusal leaves the window and lastReceived as they were, though
    // the countdown is already set.
    if (window.LeavingBitsNotAllSet(d))
    {
        PrintConsole("Warning: not all old messages was acknowledged\n");
        return false;
    }
    // Both must move by the same d, or every bit would stand for another number.
    window.Shift(d);
    lastReceived = sequence;
    return true;
}
