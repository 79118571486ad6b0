#pragma once
// The list of light halos that halo components and lights join and leave, drawn by the halo
// renderer. The render manager creates it with itself and destroys it at its shutdown. A new
// entry's handle is 1 in an empty list and one more than the last entry's otherwise. Main thread.
#include <cstdint>
#include <vector>  // the entries

#include "Runtime/Memory/STLAllocator.h"

#include "Runtime/Math/Color.h"

struct HaloEntry
{
    /// Instance ID of the transform the halo sits on.
    int32_t transformID = 0;
    ColorRGBAf color;
    float size = 0.0f;
    int32_t handle = 0;
    uint32_t layerMask = 0;
};

class HaloList
{
public:
    /// Appends `entry` with a new handle and returns the handle.
    int32_t Add(const HaloEntry& entry);
    /// Takes the entry of `handle` out; false when there is none.
    bool Remove(int32_t handle);
    /// The first entry of `handle` from the list's start; null when there is none.
    HaloEntry* Find(int32_t handle);
    const std::vector<HaloEntry, stl_allocator<HaloEntry, kMemRenderer>>& GetEntries() const { return m_Entries; }

private:
    std::vector<HaloEntry, stl_allocator<HaloEntry, kMemRenderer>> m_Entries;
};

/// Null before the render manager is created and after its shutdown.
HaloList* GetHaloList();
