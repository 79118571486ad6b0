/*
 * Maps ids to buffers it does not own, so an entry should be unregistered before its buffer is
 * destroyed.
 */
#include "Runtime/GfxDevice/vulkan/Memory/VKComputeBufferTable.h"

void VKComputeBufferTable::Register(uint32_t id, VKBuffer* buffer)
{
    if (buffer != nullptr)
        m_Buffers.emplace(id, buffer);
}

void VKComputeBufferTable::Unregister(uint32_t id)
{
    m_Buffers.erase(id);
}

VKBuffer* VKComputeBufferTable::Find(uint32_t id) const
{
    const auto found = m_Buffers.find(id);
    return found == m_Buffers.end() ? nullptr : found->second;
}
