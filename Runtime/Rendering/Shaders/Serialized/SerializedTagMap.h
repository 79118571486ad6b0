#pragma once
// Tags of a sub-shader, a pass or a render state ("SerializedTagMap", one field "tags", a map of
// string to string). In memory the map goes from tag id to value id (the shader tag registry, case
// ignored, "" is 0); it is written ordered by the tag texts, a text met twice keeping its first
// value, and a read adds to or overwrites the entries already held. Plain value; one thread.
#include <cstddef>
#include <cstdint>
#include <map>

struct SerializedTagMap
{
    std::map<int32_t, int32_t> tags;

    bool operator==(const SerializedTagMap&) const = default;
    static const char* GetTypeString() { return "SerializedTagMap"; }
    static constexpr size_t kTransferMinimumBytes = 4;
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
