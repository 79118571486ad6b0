#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"

#include <cstdio>
#include <utility>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"

RenderEventCommandBuffers::RenderEventCommandBuffers(MemLabelIdentifier label, int32_t eventCount)
    : m_Buffers(label), m_Masks(label), m_EventCount(eventCount > 0 ? eventCount : 0)
{
    // Every list starts empty; a failed reservation leaves fewer lists and the events past them
    // out of range, so no entry ever goes to a list that does not exist.
    if (!m_Buffers.resize_initialized(m_EventCount, dynamic_array<RenderingCommandBuffer*>(kMemDynamicArray)) ||
        !m_Masks.resize_initialized(m_EventCount, dynamic_array<int32_t>(kMemDynamicArray)))
    {
        m_EventCount = static_cast<int32_t>(m_Buffers.size() < m_Masks.size() ? m_Buffers.size() : m_Masks.size());
    }
}

RenderEventCommandBuffers::~RenderEventCommandBuffers()
{
    RemoveAll();
}

bool RenderEventCommandBuffers::IsValidEvent(int32_t event) const
{
    if (event >= 0 && event < m_EventCount)
        return true;
    char message[96];
    std::snprintf(message, sizeof(message), "Invalid command buffer event %d (the valid events are 0 to %d)", event,
        m_EventCount - 1);
    ReportError(message);
    return false;
}

bool RenderEventCommandBuffers::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (buffer == nullptr || !IsValidEvent(event))
        return false;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<int32_t>& masks = m_Masks[event];
    if (!buffers.push_back(buffer))
        return false;
    if (!masks.push_back(mask))
    {
        buffers.pop_back();
        return false;
    }
    buffer->AddRef();
    return true;
}

bool RenderEventCommandBuffers::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsValidEvent(event))
        return false;
    dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    dynamic_array<int32_t>& masks = m_Masks[event];
    // The matches come out of the lists before any reference drops, so a destroyed buffer is never
    // found in them again.
    size_t removed = 0;
    for (size_t index = 0; index < buffers.size();)
    {
        if (buffers[index] == buffer)
        {
            EraseArrayElement(buffers, index);
            EraseArrayElement(masks, index);
            ++removed;
        }
        else
        {
            ++index;
        }
    }
    for (size_t count = 0; count < removed; ++count)
        buffer->Release();
    return true;
}

bool RenderEventCommandBuffers::RemoveCommandBuffers(int32_t event)
{
    if (!IsValidEvent(event))
        return false;
    // Both lists leave their blocks behind first: a buffer destroyed by its release is no longer
    // listed anywhere.
    dynamic_array<RenderingCommandBuffer*> buffers(std::move(m_Buffers[event]));
    {
        dynamic_array<int32_t> masks(std::move(m_Masks[event]));
    }
    for (RenderingCommandBuffer* buffer : buffers)
        buffer->Release();
    return true;
}

void RenderEventCommandBuffers::RemoveAll()
{
    for (int32_t event = 0; event < m_EventCount; ++event)
        RemoveCommandBuffers(event);
}

const dynamic_array<RenderingCommandBuffer*>* RenderEventCommandBuffers::GetCommandBuffers(int32_t event) const
{
    return event >= 0 && event < m_EventCount ? &m_Buffers[event] : nullptr;
}

const dynamic_array<int32_t>* RenderEventCommandBuffers::GetCommandBufferMasks(int32_t event) const
{
    return event >= 0 && event < m_EventCount ? &m_Masks[event] : nullptr;
}

int32_t RenderEventCommandBuffers::Count() const
{
    size_t count = 0;
    for (const dynamic_array<RenderingCommandBuffer*>& buffers : m_Buffers)
        count += buffers.size();
    return static_cast<int32_t>(count);
}

void RenderEventCommandBuffers::ExecuteForEvent(int32_t event, int32_t mask, GlobalShaderState& context,
    RenderNodeQueue& queue)
{
    if (event < 0 || event >= m_EventCount)
        return;
    const dynamic_array<RenderingCommandBuffer*>& buffers = m_Buffers[event];
    const dynamic_array<int32_t>& masks = m_Masks[event];
    // Execution runs no script, so the lists cannot change during the walk.
    for (size_t index = 0; index < buffers.size(); ++index)
    {
        if ((masks[index] & mask) != 0)
            buffers[index]->Execute(context, queue, 0, nullptr);
    }
}

void RenderEventCommandBuffers::CleanupAll()
{
    for (const dynamic_array<RenderingCommandBuffer*>& buffers : m_Buffers)
    {
        for (RenderingCommandBuffer* buffer : buffers)
            buffer->CleanupAfterExecution();
    }
}

void RenderEventCommandBuffers::CopyFrom(RenderEventCommandBuffers& source)
{
    RemoveAll();
    const int32_t eventCount = m_EventCount < source.m_EventCount ? m_EventCount : source.m_EventCount;
    for (int32_t event = 0; event < eventCount; ++event)
    {
        dynamic_array<RenderingCommandBuffer*>& held = source.m_Buffers[event];
        // A copy that cannot be made leaves its entry with the source: each held buffer stays in
        // exactly one of the two sides, so no reference is lost or counted twice.
        for (size_t index = 0; index < held.size(); ++index)
        {
            RenderingCommandBuffer* copy = RenderingCommandBuffer::CreateCopy(*held[index]);
            if (copy == nullptr || !m_Buffers[event].push_back(held[index]) ||
                !m_Masks[event].push_back(source.m_Masks[event][index]))
            {
                if (copy != nullptr)
                {
                    if (m_Buffers[event].size() > m_Masks[event].size())
                        m_Buffers[event].pop_back();
                    copy->Release();
                }
                continue;
            }
            held[index] = copy;
        }
    }
}
