#pragma once
// Test stand-in for a light: its type, the passes its shadow map has, and the shared light data it
// holds (copy on write: lights made from one another share the record until one of them changes
// its command buffers). RenderShadows fires the light events as shadow rendering does: the map's
// events around every pass with the mask of all passes, each pass's events with its own bit, and
// the screen-space mask's events (directional lights) with every bit.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

class CommandBufferTestLight
{
public:
    CommandBufferTestLight(int32_t lightType, int32_t passCount)
        : m_Type(lightType), m_PassCount(passCount), m_Data(SharedLightData::Create(kMemDefault))
    {
    }
    /// A light sharing `source`'s record.
    explicit CommandBufferTestLight(const CommandBufferTestLight& source)
        : m_Type(source.m_Type), m_PassCount(source.m_PassCount), m_Data(source.m_Data)
    {
        m_Data->AddReference();
    }
    CommandBufferTestLight& operator=(const CommandBufferTestLight&) = delete;
    ~CommandBufferTestLight() { m_Data->Release(); }

    bool AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
    {
        return AddLightCommandBuffer(m_Data, event, buffer, mask);
    }
    bool RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
    {
        return RemoveLightCommandBuffer(m_Data, event, buffer);
    }
    int32_t GetCommandBufferCount() const { return m_Data->m_CommandBuffers->Count(); }
    SharedLightData* GetData() const { return m_Data; }

    void RenderShadows(GlobalShaderState& context)
    {
        RenderNodeQueue queue;
        const int32_t all = GetAllShadowPassesMask(m_Type, m_PassCount);
        ExecuteLightEventCommandBuffers(*m_Data, 0, all, context, queue);
        for (int32_t pass = 0; pass < m_PassCount; ++pass)
        {
            const int32_t bit = GetShadowPassMask(m_Type, pass);
            ExecuteLightEventCommandBuffers(*m_Data, 4, bit, context, queue);
            ExecuteLightEventCommandBuffers(*m_Data, 5, bit, context, queue);
        }
        ExecuteLightEventCommandBuffers(*m_Data, 1, all, context, queue);
        if (m_Type == kLightEventDirectionalLight)
        {
            ExecuteLightEventCommandBuffers(*m_Data, 2, -1, context, queue);
            ExecuteLightEventCommandBuffers(*m_Data, 3, -1, context, queue);
        }
        queue.Cleanup();
        m_Data->m_CommandBuffers->CleanupAll();
    }

private:
    int32_t m_Type;
    int32_t m_PassCount;
    SharedLightData* m_Data;
};
