#pragma once
// The device's compute buffers by compute-buffer id. The device's thread only; no lock.
#include <cstdint>
#include <map>

#include "Runtime/Memory/STLAllocator.h"

class VKBuffer;

class VKComputeBufferTable
{
public:
    /// Stores the pair; an id already present keeps its buffer. A null buffer is not stored.
    void Register(uint32_t id, VKBuffer* buffer);
    void Unregister(uint32_t id);
    /// Null for an absent id.
    VKBuffer* Find(uint32_t id) const;
    void Clear() { m_Buffers.clear(); }
    size_t GetSize() const { return m_Buffers.size(); }

private:
    std::map<uint32_t, VKBuffer*, std::less<uint32_t>, stl_allocator<std::pair<const uint32_t, VKBuffer*>, kMemGfxDevice>> m_Buffers;
};
