// Values, textures and buffers of a compute shader: values land in the CPU copy of the constant
// buffers (or, for a device that keeps plain uniforms, go to every kernel program that has one of
// that name); textures and buffers fill the kernel's slot tables that the next dispatch hands over.
#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Compute/ComputeShaderParamLayout.h"
#include "Runtime/Rendering/Textures/Texture.h"

namespace
{
// The slots of a table that a kernel list names. The tables were built from the variant in use,
// whose lists they never outnumber; the bound keeps a variant chosen since (another device) inside
// its own lists.
int32_t ComputeSlotsOf(int32_t tableCount, const dynamic_array<ComputeShaderResource>& list)
{
    return std::min<int32_t>(tableCount, int32_t(std::min<size_t>(list.size(), size_t(kComputeShaderMaxEntries))));
}
} // namespace

bool ComputeShader::SetValueParam(int32_t nameID, int32_t byteCount, const void* bytes)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    const size_t given = bytes != nullptr && byteCount > 0 ? size_t(byteCount) : 0;
    const uint32_t built = std::min<uint32_t>(m_CBCount, uint32_t(variant.m_ConstantBuffers.m_Buffers.size()));
    for (uint32_t i = 0; i < built; ++i)
    {
        for (const ComputeValueParam& param : variant.m_ConstantBuffers.m_Buffers[i].m_Params)
        {
            if (param.m_NameID != nameID)
                continue;
            // A parameter outside its buffer was refused when the buffers were laid out.
            if (!ComputeParamFitsBuffer(param, m_CBSizes[i]))
                continue;
            m_CBDirtyMask |= 1u << i;
            const size_t count = std::min<size_t>(given, size_t(ComputeParamSlotBytes(param)));
            if (count != 0)
                std::memcpy(m_CBData.data() + m_CBOffsets[i] + param.m_Offset, bytes, count);
            return true;
        }
    }

    if (given == 0)
        return true;
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return true;
    for (const ComputeKernelState& state : m_KernelStates)
    {
        for (const ComputeValueParam& uniform : state.m_Uniforms.m_Values)
        {
            if (uniform.m_NameID == nameID)
                device->SetComputeValueParam(state.m_Program, uniform, uint32_t(given), bytes);
        }
    }
    return true;
}

bool ComputeShader::SetTextureParam(uint32_t kernel, int32_t nameID, TextureID texture, int32_t dimension)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    if (kernel >= uint32_t(m_KernelCount) || kernel >= variant.m_Kernels.size() || kernel >= m_KernelStates.size())
        return false;
    if (texture != 0)
    {
        // A memoryless render texture has no storage a kernel could use.
        const Texture* found = Texture::LookupByTextureID(texture);
        if (found != nullptr && found->GetMemorylessMode() != 0)
            return true;
    }
    const ComputeShaderKernel& record = variant.m_Kernels[kernel];
    ComputeKernelResources& tables = m_KernelStates[kernel].m_Resources;
    for (int32_t j = 0; j < ComputeSlotsOf(tables.m_TextureCount, record.m_Textures); ++j)
    {
        if (record.m_Textures[size_t(j)].m_NameID != nameID)
            continue;
        tables.m_TextureIDs[j] = texture;
        tables.m_TextureDimensions[j] = dimension;
    }
    for (int32_t j = 0; j < ComputeSlotsOf(tables.m_OutCount, record.m_OutBuffers); ++j)
    {
        if (record.m_OutBuffers[size_t(j)].m_NameID != nameID)
            continue;
        tables.m_OutTextureIDs[j] = texture;
        tables.m_OutBindPoints[j] |= kComputeOutputTextureBit;
        tables.m_OutTextureDimensions[j] = dimension;
        break;
    }
    return true;
}

bool ComputeShader::SetBufferParam(uint32_t kernel, int32_t nameID, ComputeBufferID buffer)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    if (!CheckKernelIndex(kernel, variant))
        return false;
    const ComputeShaderKernel& record = variant.m_Kernels[kernel];
    ComputeKernelResources& tables = m_KernelStates[kernel].m_Resources;
    for (int32_t j = 0; j < ComputeSlotsOf(tables.m_InBufferCount, record.m_InBuffers); ++j)
    {
        if (record.m_InBuffers[size_t(j)].m_NameID == nameID)
        {
            tables.m_InBufferIDs[j] = buffer;
            break;
        }
    }
    for (int32_t j = 0; j < ComputeSlotsOf(tables.m_OutCount, record.m_OutBuffers); ++j)
    {
        if (record.m_OutBuffers[size_t(j)].m_NameID == nameID)
        {
            tables.m_OutBufferIDs[j] = buffer;
            tables.m_OutBindPoints[j] &= ~kComputeOutputTextureBit;
            break;
        }
    }
    return true;
}
