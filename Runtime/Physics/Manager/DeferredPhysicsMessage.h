#pragma once
// A warning or error a collider queues on the physics manager instead of logging it at once: the
// next simulation step prints it with its object and empties the list. The record belongs to its
// collider, which unlinks it before it goes. Main thread.
#include <cstdint>

struct DeferredPhysicsMessage
{
    const char* message = "";
    int32_t contextInstanceID = 0;
    /// Non-zero: printed as a warning; zero: as an error.
    uint8_t isWarning = 1;
    /// True while the record is in the manager's list.
    bool queued = false;
};
