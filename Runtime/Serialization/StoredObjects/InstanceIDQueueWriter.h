#pragma once
// The write end of a queue of instance IDs that somebody else owns (the scene load's ring of IDs
// to integrate). The stored-object manager appends; the owner decides how to store and drops
// nothing.
#include <cstdint>

class InstanceIDQueueWriter
{
public:
    virtual ~InstanceIDQueueWriter() = default;
    /// Appends one ID at the write end. Called on the loading thread under the pending mutex.
    virtual void Append(int32_t instanceID) = 0;
};
