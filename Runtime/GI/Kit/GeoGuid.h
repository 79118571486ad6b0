#pragma once
// The 128-bit identifier by which the kit and the engine name systems, probe sets, atlases, data
// blocks, lights and the environment. Ordered by the first word, then the second, both unsigned,
// everywhere in the GI. A plain value: any thread.
#include <cstdint>

namespace Geo
{
struct GeoGuid
{
    uint64_t m_First = 0;
    uint64_t m_Second = 0;

    friend bool operator==(const GeoGuid& left, const GeoGuid& right)
    {
        return left.m_First == right.m_First && left.m_Second == right.m_Second;
    }
    friend bool operator!=(const GeoGuid& left, const GeoGuid& right) { return !(left == right); }
    friend bool operator<(const GeoGuid& left, const GeoGuid& right)
    {
        return left.m_First != right.m_First ? left.m_First < right.m_First : left.m_Second < right.m_Second;
    }
};

static_assert(sizeof(GeoGuid) == 16, "a GUID is stored as exactly 16 bytes");
} // namespace Geo
