#pragma once
// The common scan's callback: every reference the object's remap transfer visits is marked as
// used and handed back unchanged (the transfer runs without write-back). Main thread.
#include <cstdint>

#include "Runtime/Serialization/Remap/RemapFunctor.h"

class UnloadMarker;

class UnloadRemapFunctor final : public RemapFunctor
{
public:
    explicit UnloadRemapFunctor(UnloadMarker& marker) : m_Marker(marker) {}
    /// MarkObjectUsed for the ID; answers the ID.
    int32_t Remap(int32_t instanceID, uint32_t metaFlags) override;

private:
    UnloadMarker& m_Marker;
};
