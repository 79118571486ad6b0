/*
 * Implements the base operations of a drawable on its renderer data block: packed type and sorting
 * words, lightmap indices, the custom-properties reference and the placement. The setters change
 * only their own bits of a shared word. Flattening later copies the block into a node, so a change
 * made after that does not reach the node.
 */
#include "Runtime/Rendering/Core/RendererInterface.h"

#include <cstdio>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/GfxDevice/Batching/InstancingProps.h"
#include "Runtime/GfxDevice/RenderNodes/RenderNodeQueue.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

namespace
{
constexpr int32_t kLightmapIndexLimit = 65535;
}

RendererInterface::RendererInterface(uint32_t type)
{
    m_Data.m_TypeByte = static_cast<uint8_t>((type & kRendererTypeMask) | (1u << kRendererShadowCastingShift));
}

uint32_t RendererInterface::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeFlattenContext& context)
{
    return FlattenRendererToRenderNode(queue, context);
}

void RendererInterface::InvokeRendererTypeCallbacks()
{
    const uint32_t type = GetRendererType();
    // Only component types have an entry in the callback table, so this check also keeps the index
    // in range.
    if (type > kRendererTypeLastComponent)
        return;
    // No camera type exists yet to give culling parameters: the lists see none and the identity.
    RendererInterface* const renderers[1] = {this};
    GetCallbackRegistry().shadowCasterCulling[type].Invoke(renderers, 1, nullptr, Matrix4x4f::identity);
}

uint32_t RendererInterface::GetSortingGroupID(int32_t) const
{
    return m_Data.m_SortingGroupWord >> kSortingGroupIDShift;
}

void RendererInterface::SetSortingGroupID(uint32_t id, int32_t)
{
    m_Data.m_SortingGroupWord = (m_Data.m_SortingGroupWord & kSortingGroupOrderMask) | (id << kSortingGroupIDShift);
}

uint32_t RendererInterface::GetSortingGroupOrder(int32_t) const
{
    return m_Data.m_SortingGroupWord & kSortingGroupOrderMask;
}

void RendererInterface::SetSortingGroupOrder(uint32_t order, int32_t)
{
    // The group ID above bit 12 stays intact.
    m_Data.m_SortingGroupWord = (m_Data.m_SortingGroupWord & ~kSortingGroupOrderMask) | (order & kSortingGroupOrderMask);
}

uint64_t RendererInterface::GetSortingData(int32_t) const
{
    // The group word fills the high half: group word 0x5003 with sorting value 7 gives
    // 0x0000500300000007. Compared as integers, the group therefore decides before the value.
    return (static_cast<uint64_t>(m_Data.m_SortingGroupWord) << 32) | m_Data.m_SortingValue;
}

void RendererInterface::SetSortingData(uint64_t value, int32_t)
{
    m_Data.m_SortingValue = static_cast<uint32_t>(value);
    m_Data.m_SortingGroupWord = static_cast<uint32_t>(value >> 32);
}

void RendererInterface::SetShadowCastingMode(uint32_t mode)
{
    m_Data.m_TypeByte = static_cast<uint8_t>((m_Data.m_TypeByte & kRendererTypeMask) | ((mode & 3u) << kRendererShadowCastingShift));
}

int32_t RendererInterface::GetLightmapIndex(int32_t which) const
{
    // Only the lowest bit of which counts, so any argument stays inside the two-element array.
    const uint16_t index = m_Data.m_LightmapIndex[which & 1];
    return index == kLightmapIndexNone ? -1 : index;
}

void RendererInterface::SetLightmapIndex(int32_t value, int32_t which)
{
    if (value == -1 || (value >= 0 && value <= kLightmapIndexLimit))
    {
        // The cast turns -1 into 65535, the stored form of none, so both inputs read back as -1.
        m_Data.m_LightmapIndex[which & 1] = static_cast<uint16_t>(value);
        return;
    }
    m_Data.m_LightmapIndex[which & 1] = kLightmapIndexNone;
    char message[64];
    std::snprintf(message, sizeof(message), "Lightmap index must be less than %d", kLightmapIndexLimit);
    ReportError(message);
}

void RendererInterface::SetCustomProperties(ShaderParameterSheet* sheet)
{
    if (sheet == m_Data.m_CustomProperties)
        return;
    // The new reference is taken before the old one is dropped. Setting the sheet already held
    // returns above and leaves its count unchanged.
    if (sheet != nullptr)
        sheet->AddRef();
    ReleaseSharedParameterSheet(m_Data.m_CustomProperties);
    m_Data.m_CustomProperties = sheet;
}

void RendererInterface::ReleaseCustomProperties()
{
    ReleaseSharedParameterSheet(m_Data.m_CustomProperties);
    m_Data.m_CustomProperties = nullptr;
}

void RendererInterface::SetTransformInfo(int32_t stamp, const Matrix4x4f& matrix, uint32_t transformType,
    const AABB& worldBounds)
{
    if (stamp != m_TransformStamp)
    {
        // The previous matrix moves once per stamp. Starting at -1, stamp 5 with A gives previous
        // A; stamp 5 again with B keeps previous A; stamp 6 with C gives previous B. The copy must
        // come before the world matrix is overwritten.
        m_Data.m_PreviousWorldMatrix = m_TransformStamp == -1 ? matrix : m_Data.m_WorldMatrix;
        m_TransformStamp = stamp;
    }
    m_Data.m_WorldMatrix = matrix;
    m_Data.m_TransformType = transformType;
    m_Data.m_WorldBounds = worldBounds;
}
