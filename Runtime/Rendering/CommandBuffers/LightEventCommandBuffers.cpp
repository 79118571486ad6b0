/*
 * Edits and runs the command buffers attached to a light's shadow rendering, and builds the pass
 * masks that select them. The editing functions take the data pointer by reference, because they
 * first ask MakeSharedLightDataUnique for a record of the holder's own, which may replace the
 * pointer. Execution reads the lists in place and copies nothing. Both mask functions draw on one
 * table of first bit and pass count per light type.
 */
#include "Runtime/Rendering/CommandBuffers/LightEventCommandBuffers.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
constexpr int32_t kLightEventPointFaceCount = 6;
constexpr int32_t kLightEventCascadeCount = 4;
constexpr int32_t kLightEventFirstCascadeBit = 6;

// The passes' first bit and number for a light type; {0, 0} for a type without shadow passes.
struct LightEventPassBits
{
    int32_t firstBit;
    int32_t count;
};

LightEventPassBits GetLightEventPassBits(int32_t lightType)
{
    switch (lightType)
    {
    case kLightEventPointLight: return {0, kLightEventPointFaceCount};
    case kLightEventDirectionalLight: return {kLightEventFirstCascadeBit, kLightEventCascadeCount};
    case kLightEventSpotLight: return {10, 1};
    default: return {0, 0};
    }
}

RenderEventCommandBuffers* GetOwnLightLists(SharedLightData*& data)
{
    if (data == nullptr)
        return nullptr;
    // Has to come before the lists are read, since it may point data at another record with other
    // lists.
    MakeSharedLightDataUnique(data);
    return data->m_CommandBuffers;
}
} // namespace

int32_t GetShadowPassMask(int32_t lightType, int32_t pass)
{
    const LightEventPassBits bits = GetLightEventPassBits(lightType);
    if (pass < 0 || pass >= bits.count)
        return 0;
    // Cascade 2 of a directional light gives 1 << 8, which is 256.
    return 1 << (bits.firstBit + pass);
}

int32_t GetAllShadowPassesMask(int32_t lightType, int32_t passCount)
{
    const LightEventPassBits bits = GetLightEventPassBits(lightType);
    const int32_t count = passCount < 0 ? 0 : (passCount > bits.count ? bits.count : passCount);
    // Two directional cascades give 3 << 6, which is 192; a count of 9 is cut to 4 and gives 960.
    return ((1 << count) - 1) << bits.firstBit;
}

void MakeSharedLightDataUnique(SharedLightData*& data)
{
    if (data == nullptr || data->GetReferenceCount() <= 1)
        return;
    // The copy keeps the very buffers the scripts hold; the holders left on the old record get copies.
    SharedLightData* own = SharedLightData::CreateCopy(*data);
    if (own == nullptr)
        return;
    data->Release();
    data = own;
}

bool AddLightCommandBuffer(SharedLightData*& data, int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    // Checked first, so a rejected call does not split the shared record.
    if (buffer == nullptr)
    {
        ReportError("null CommandBuffer passed to Light.AddCommandBuffer");
        return false;
    }
    RenderEventCommandBuffers* lists = GetOwnLightLists(data);
    return lists != nullptr && lists->AddCommandBuffer(event, buffer, mask);
}

bool RemoveLightCommandBuffer(SharedLightData*& data, int32_t event, RenderingCommandBuffer* buffer)
{
    RenderEventCommandBuffers* lists = GetOwnLightLists(data);
    return lists != nullptr && lists->RemoveCommandBuffer(event, buffer);
}

bool RemoveLightCommandBuffers(SharedLightData*& data, int32_t event)
{
    RenderEventCommandBuffers* lists = GetOwnLightLists(data);
    return lists != nullptr && lists->RemoveCommandBuffers(event);
}

void RemoveAllLightCommandBuffers(SharedLightData*& data)
{
    if (RenderEventCommandBuffers* lists = GetOwnLightLists(data))
        lists->RemoveAll();
}

void ExecuteLightEventCommandBuffers(SharedLightData& data, int32_t event, int32_t mask, GlobalShaderState& context,
    RenderNodeQueue& queue)
{
    // A record without lists has nothing to run.
    if (data.m_CommandBuffers != nullptr)
        data.m_CommandBuffers->ExecuteForEvent(event, mask, context, queue);
}
