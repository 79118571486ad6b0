#pragma once
// A pair of parallel arrays owned by the caller: entry i pairs key i with pointer i. Lookups only
// read, so any number of threads may search a table nobody changes.
#include <cstdint>

struct KeyedPointerTable
{
    uint64_t m_Count = 0;
    void* const* m_Pointers = nullptr;
    const uint32_t* m_Keys = nullptr;

    /// The pointer of the first entry whose key equals `key`; null when none does.
    void* Find(uint32_t key) const;
};
