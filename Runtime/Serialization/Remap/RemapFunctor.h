#pragma once
// The callback of the reference remap kind: it is handed every reference's instance ID with the
// meta flags in force at that field and answers the ID the reference should hold.
#include <cstdint>

/// Answers the remapped instance ID of a reference.
class RemapFunctor
{
public:
    /// The new instance ID for `instanceID`, met under the accumulated `metaFlags`.
    virtual int32_t Remap(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~RemapFunctor() = default;
};
