#pragma once
// The identifier of a network view: a number handed out at run time (allocated) or numbered within
// a loaded level (scene, with that level's prefix). All zero is the unassigned identifier.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

namespace NetKit
{
class BitStream;
}

struct NetworkViewID
{
    enum Type : uint32_t
    {
        kAllocated = 0,
        kScene = 1,
    };

    uint32_t levelPrefix = 0;
    uint32_t id = 0;
    uint32_t type = kAllocated;

    static NetworkViewID MakeSceneID(uint32_t number);
    static NetworkViewID MakeAllocatedID(uint32_t number);
    static NetworkViewID Unassigned() { return NetworkViewID(); }

    void SetLevelPrefix(uint32_t prefix) { levelPrefix = prefix; }

    /// "SceneID: <id> Level Prefix: <prefix>" for scene identifiers, "AllocatedID: <id>" otherwise.
    core::string ToString() const;

    /// Appends the compact form: 16 bits for small numbers, 32 for larger ones. An identifier no
    /// form can hold appends nothing (see CanWriteCompact).
    void Write(NetKit::BitStream& stream) const;
    /// Clears the identifier, then reads the compact form; false (all zero) when it is cut short.
    bool Read(NetKit::BitStream& stream);
    /// True when some compact form holds the identifier.
    bool CanWriteCompact() const;
    /// The bits of the compact form, 0 when none holds it.
    uint32_t CompactBitCount() const;

    friend bool operator==(const NetworkViewID& a, const NetworkViewID& b)
    {
        return a.id == b.id && a.levelPrefix == b.levelPrefix && a.type == b.type;
    }
    friend bool operator!=(const NetworkViewID& a, const NetworkViewID& b) { return !(a == b); }
    friend bool operator<(const NetworkViewID& a, const NetworkViewID& b)
    {
        if (a.id != b.id)
            return a.id < b.id;
        if (a.levelPrefix != b.levelPrefix)
            return a.levelPrefix < b.levelPrefix;
        return a.type < b.type;
    }
};
