// The compute shader's life cycle: the variant for the running device, and the device programs,
// constant buffers and CPU copy built from it.
//
// Stored data is not trusted to fit the 16-entry tables: a variant's constant-buffer list and each
// kernel list are read whole, but only their first 16 entries are used, and every refusal is
// reported once per build. A constant-buffer parameter must lie inside its buffer and a buffer's
// size must be neither negative nor above 64 KiB; a parameter (or buffer) that is not is refused
// at the build and never written afterwards.
#include "Runtime/Rendering/Compute/ComputeShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/GfxDevice/Programs/DeviceComputeShader.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Compute/ComputeShaderParamLayout.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(ComputeShader, 72, &ComputeShader::InitializeClass, nullptr,
    &ComputeShader::CleanupClass)

namespace
{
constexpr int32_t kComputeUnboundDimension = 2; // 2D, until a texture is bound
constexpr int32_t kComputeLastESLevel = 4;
constexpr int32_t kComputeFirstCoreLevel = 5;
constexpr int32_t kComputeLastCoreLevel = 12;
// The largest constant buffer kept: 4,096 rows of 16 bytes, the most a stored shader's buffer is
// laid out for. The capabilities record holds no limit common to all devices; the GL devices lay
// their buffers out again from the compiled programs, within their own limit. Without a ceiling a
// few bytes of file could ask for a zeroed CPU copy of 2 GB.
constexpr int32_t kComputeMaxConstantBufferBytes = 64 * 1024;

bool IsComputeGLFamily(int32_t renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore;
}

// The level range a device level belongs to: ES levels 1 to 4, core levels 5 to 12.
bool ComputeLevelsShareRange(int32_t candidate, int32_t deviceLevel)
{
    if (deviceLevel <= kComputeLastESLevel)
        return candidate >= 1 && candidate <= kComputeLastESLevel;
    return candidate >= kComputeFirstCoreLevel && candidate <= kComputeLastCoreLevel;
}

// How many entries of a kernel's list fit the tables; a longer list is reported.
int32_t UsedComputeListEntries(const ComputeShader& shader, const ComputeShaderKernel& kernel, size_t count,
    const char* what)
{
    if (count <= size_t(kComputeShaderMaxEntries))
        return int32_t(count);
    shader.ReportError(FormatString("Compute shader '%s': kernel '%s' lists %zu %s; only %d are used",
        shader.GetName(), GetPropertyNameString(kernel.m_NameID), count, what, kComputeShaderMaxEntries).c_str());
    return kComputeShaderMaxEntries;
}
} // namespace

ComputeShader::ComputeShader(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// The device objects went with ReleaseBeforeDestroy: only memory is freed here. The device layer
// may keep this shader as the built-in one it found, and must look again.
ComputeShader::~ComputeShader()
{
    ForgetBuiltinComputeShaders();
}

ComputeShader* ComputeShader::Produce(MemLabelIdentifier label, ObjectCreationMode mode)
{
    return static_cast<ComputeShader*>(CreateInstance(label, mode));
}

void ComputeShader::ReleaseBeforeDestroy()
{
    DestroyGpuPrograms();
    Super::ReleaseBeforeDestroy();
}

void ComputeShader::ApplyLoadedState(int32_t mode)
{
    Super::ApplyLoadedState(mode);
    DestroyGpuPrograms();
    m_KernelStates.clear();
    m_KernelStates.shrink_to_fit();
    m_CBData.clear();
    m_CBData.shrink_to_fit();
    m_KernelCount = 0;
    m_CBDataSize = 0;
    m_CBDirtyMask = 0;
    m_CBCount = 0;
    CreateGpuPrograms();
}

ComputeShaderVariant& ComputeShader::GetCompatibleVariant()
{
    // Without a device the shader answers as on the null device.
    const GfxDevice* device = GetGfxDevice();
    const int32_t renderer = device != nullptr ? int32_t(device->GetRenderer()) : int32_t(kGfxRendererNull);
    const bool glFamily = IsComputeGLFamily(renderer);
    // The capabilities keep ES levels in glesLevel (0 on a core context) and the level of the
    // context really made, core or ES, in gles.contextLevel.
    const GpuCapabilities& caps = GetGpuCapabilities();
    const int32_t level = !glFamily ? 0 : caps.glesLevel != 0 ? caps.glesLevel : caps.gles.contextLevel;

    ComputeShaderVariant* best = nullptr;
    for (ComputeShaderVariant& variant : m_Variants)
    {
        if (variant.m_TargetRenderer != renderer)
            continue;
        if (!glFamily || variant.m_TargetLevel == level)
            return variant;
        if (ComputeLevelsShareRange(variant.m_TargetLevel, level) && variant.m_TargetLevel < level &&
            (best == nullptr || variant.m_TargetLevel > best->m_TargetLevel))
            best = &variant;
    }
    if (best != nullptr)
        return *best;

    ComputeShaderVariant* added = m_Variants.emplace_back();
    added->m_TargetRenderer = renderer;
    added->m_TargetLevel = level;
    return *added;
}

uint32_t ComputeShader::UsedConstantBufferCount(const ComputeShaderVariant& variant) const
{
    return uint32_t(std::min<size_t>(variant.m_ConstantBuffers.m_Buffers.size(), size_t(kComputeShaderMaxEntries)));
}

void ComputeShader::ReportError(const char* message) const
{
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceID());
}

bool ComputeShader::CheckKernelIndex(uint32_t kernel, const ComputeShaderVariant& variant) const
{
    if (kernel < uint32_t(m_KernelCount) && kernel < variant.m_Kernels.size() && kernel < m_KernelStates.size())
        return true;
    ReportError(FormatString("Kernel index (%i) out of range", int32_t(kernel)).c_str());
    return false;
}

void ComputeShader::MarkUsedBuffersCurrent(uint32_t kernel)
{
    const ComputeKernelState& state = m_KernelStates[kernel];
    for (uint32_t i = 0; i < m_CBCount; ++i)
    {
        if (state.m_CBBindPoints[i] >= 0)
            m_CBDirtyMask &= ~(1u << i);
    }
}

const ComputeKernelState* ComputeShader::GetKernelState(uint32_t kernel) const
{
    return kernel < m_KernelStates.size() ? &m_KernelStates[kernel] : nullptr;
}

void ComputeShader::CreateGpuPrograms()
{
    GfxDevice* device = GetGfxDevice();
    ComputeShaderVariant& variant = GetCompatibleVariant();
    dynamic_array<ComputeShaderCB>& buffers = variant.m_ConstantBuffers.m_Buffers;
    // The GL devices lay the constant buffers out again from the compiled programs.
    if (device != nullptr && IsComputeGLFamily(int32_t(device->GetRenderer())))
        buffers.clear();

    m_KernelCount = int32_t(variant.m_Kernels.size());
    m_KernelStates.clear();
    m_KernelStates.resize_initialized(variant.m_Kernels.size());

    for (size_t i = 0; i < variant.m_Kernels.size(); ++i)
    {
        ComputeShaderKernel& kernel = variant.m_Kernels[i];
        ComputeKernelState& state = m_KernelStates[i];
        if (device != nullptr)
        {
            state.m_Program = device->CreateComputeProgram(kernel.m_Code.data(), kernel.m_Code.size());
            const core::string label = FormatString("%s.%s", GetName(), GetPropertyNameString(kernel.m_NameID));
            device->SetComputeProgramName(state.m_Program, label.c_str());
            device->ResolveComputeProgramResources(state.m_Program, kernel, variant.m_ConstantBuffers, &state.m_Uniforms,
                variant.m_ResourcesResolved);
        }

        // Only the first 16 constant buffers get bind points, so a kernel naming a later one reads none.
        const uint32_t usedBuffers = UsedConstantBufferCount(variant);
        std::fill(std::begin(state.m_CBBindPoints), std::end(state.m_CBBindPoints), -1);
        const int32_t cbCount = UsedComputeListEntries(*this, kernel, kernel.m_ConstantBuffers.size(), "constant buffers");
        for (int32_t entry = 0; entry < cbCount; ++entry)
        {
            const ComputeShaderResource& resource = kernel.m_ConstantBuffers[size_t(entry)];
            for (uint32_t b = 0; b < usedBuffers; ++b)
            {
                if (buffers[b].m_NameID == resource.m_NameID)
                {
                    state.m_CBBindPoints[b] = resource.m_BindPoint;
                    break;
                }
            }
        }

        ComputeKernelResources& tables = state.m_Resources;
        tables = ComputeKernelResources();
        tables.m_TextureCount = UsedComputeListEntries(*this, kernel, kernel.m_Textures.size(), "textures");
        for (int32_t j = 0; j < tables.m_TextureCount; ++j)
        {
            tables.m_TextureBindPoints[j] = kernel.m_Textures[size_t(j)].m_BindPoint;
            tables.m_TextureDimensions[j] = kComputeUnboundDimension;
        }
        tables.m_BuiltinSamplerCount =
            UsedComputeListEntries(*this, kernel, kernel.m_BuiltinSamplers.size(), "built-in samplers");
        for (int32_t j = 0; j < tables.m_BuiltinSamplerCount; ++j)
        {
            const ComputeShaderBuiltinSampler& sampler = kernel.m_BuiltinSamplers[size_t(j)];
            tables.m_BuiltinSamplerSlots[j] = (sampler.m_Sampler << 16) | uint32_t(sampler.m_BindPoint);
        }
        tables.m_InBufferCount = UsedComputeListEntries(*this, kernel, kernel.m_InBuffers.size(), "input buffers");
        for (int32_t j = 0; j < tables.m_InBufferCount; ++j)
        {
            tables.m_InBufferBindPoints[j] = kernel.m_InBuffers[size_t(j)].m_BindPoint;
            tables.m_InBufferCounters[j] = kernel.m_InBuffers[size_t(j)].m_Counter;
        }
        tables.m_OutCount = UsedComputeListEntries(*this, kernel, kernel.m_OutBuffers.size(), "output buffers");
        for (int32_t j = 0; j < tables.m_OutCount; ++j)
        {
            tables.m_OutBindPoints[j] = uint32_t(kernel.m_OutBuffers[size_t(j)].m_BindPoint);
            tables.m_OutCounters[j] = kernel.m_OutBuffers[size_t(j)].m_Counter;
            tables.m_OutTextureDimensions[j] = kComputeUnboundDimension;
        }
    }

    // The constant buffers end to end, as they stand after the devices rewrote them.
    m_CBDirtyMask = 0;
    m_CBCount = UsedConstantBufferCount(variant);
    if (buffers.size() > size_t(kComputeShaderMaxEntries))
    {
        ReportError(FormatString("Compute shader '%s': %zu constant buffers; only %d are used",
            GetName(), buffers.size(), kComputeShaderMaxEntries).c_str());
    }
    int32_t total = 0;
    for (uint32_t i = 0; i < m_CBCount; ++i)
    {
        const ComputeShaderCB& buffer = buffers[i];
        int32_t size = buffer.m_ByteSize;
        if (size < 0)
        {
            ReportError(FormatString("Compute shader '%s': constant buffer '%s' has a negative size (%d); it is not used",
                GetName(), GetPropertyNameString(buffer.m_NameID), size).c_str());
            size = 0;
        }
        else if (size > kComputeMaxConstantBufferBytes)
        {
            // Its parameters go with it: none of them is looked at, none is written.
            ReportError(FormatString(
                "Compute shader '%s': constant buffer '%s' takes %d bytes, more than the %d a constant buffer may take; it is not used",
                GetName(), GetPropertyNameString(buffer.m_NameID), size, kComputeMaxConstantBufferBytes).c_str());
            m_CBOffsets[i] = total;
            m_CBSizes[i] = 0;
            for (ComputeKernelState& state : m_KernelStates)
                state.m_CBBindPoints[i] = -1;
            continue;
        }
        for (const ComputeValueParam& param : buffer.m_Params)
        {
            if (!ComputeParamFitsBuffer(param, size))
            {
                ReportError(FormatString(
                    "Compute shader '%s': parameter '%s' (offset %d, %lld bytes) reaches past constant buffer '%s' (%d bytes); it is not used",
                    GetName(), GetPropertyNameString(param.m_NameID), param.m_Offset,
                    static_cast<long long>(ComputeParamSlotBytes(param)), GetPropertyNameString(buffer.m_NameID), size).c_str());
            }
        }
        m_CBOffsets[i] = total;
        m_CBSizes[i] = size;
        // At most 16 buffers of at most 64 KiB: the total stays far inside 32 bits.
        total += size;
    }
    for (uint32_t i = m_CBCount; i < uint32_t(kComputeShaderMaxEntries); ++i)
        m_CBOffsets[i] = m_CBSizes[i] = 0;
    m_CBDataSize = total;
    m_CBData.clear();
    m_CBData.resize_initialized(size_t(total));

    if (device != nullptr)
        device->CreateComputeConstantBuffers(m_CBCount, reinterpret_cast<const uint32_t*>(m_CBSizes), m_CBHandles);
}

void ComputeShader::DestroyGpuPrograms()
{
    GfxDevice* device = GetGfxDevice();
    for (ComputeKernelState& state : m_KernelStates)
    {
        if (device != nullptr)
            device->DestroyComputeProgram(state.m_Program);
        state.m_Uniforms.m_Values.clear();
    }
    if (device != nullptr)
        device->DestroyComputeConstantBuffers(m_CBCount, m_CBHandles);
}

int32_t ComputeShader::FindKernel(int32_t nameID)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    for (size_t i = 0; i < variant.m_Kernels.size(); ++i)
    {
        if (variant.m_Kernels[i].m_NameID == nameID)
            return int32_t(i);
    }
    ReportError(FormatString("Kernel '%s' not found", GetPropertyNameString(nameID)).c_str());
    return -1;
}

bool ComputeShader::HasKernel(int32_t nameID)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    return std::any_of(variant.m_Kernels.begin(), variant.m_Kernels.end(),
        [nameID](const ComputeShaderKernel& kernel) { return kernel.m_NameID == nameID; });
}

bool ComputeShader::GetKernelThreadGroupSizes(uint32_t kernel, uint32_t& x, uint32_t& y, uint32_t& z)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    if (kernel >= variant.m_Kernels.size())
        return false;
    const uint32_t* size = variant.m_Kernels[kernel].m_ThreadGroupSize;
    x = size[0];
    y = size[1];
    z = size[2];
    return true;
}
