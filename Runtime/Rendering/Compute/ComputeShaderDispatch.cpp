// Dispatching a compute kernel: the constant buffers it reads are uploaded when dirty, its slot
// tables are bound, then the device runs it. Group counts come from scripts and command buffers:
// a count above what the device can run is refused before anything reaches the device, and a
// count of 0 (a script's ceil(n / 64) groups for n = 0) is an empty dispatch that runs nothing.
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"

namespace
{
constexpr uint32_t kComputeShaderCapsBit = 0x4000;

bool ReportUnsupportedCompute(const ComputeShader& shader)
{
    if ((GetGpuCapabilities().shaderCaps & kComputeShaderCapsBit) != 0)
        return false;
    shader.ReportError("Platform does not support compute shaders");
    return true;
}

bool ComputeGroupCountsFit(const ComputeShader& shader, uint32_t kernel, const uint32_t (&groups)[3])
{
    const uint32_t* limits = GetGpuCapabilities().maxComputeWorkGroupCount;
    bool fits = true;
    for (int axis = 0; axis < 3; ++axis)
        fits = fits && (limits[axis] == 0 || groups[axis] <= limits[axis]);
    if (fits)
        return true;
    shader.ReportError(FormatString(
        "Compute shader '%s': thread group count (%u, %u, %u) of kernel %i is outside what the device can dispatch (%u, %u, %u)",
        shader.GetName(), groups[0], groups[1], groups[2], int32_t(kernel), limits[0], limits[1], limits[2]).c_str());
    return false;
}
} // namespace

bool ComputeShader::CheckDispatchKernel(uint32_t kernel)
{
    const ComputeShaderVariant& variant = GetCompatibleVariant();
    if (!CheckKernelIndex(kernel, variant))
        return false;
    if (m_KernelStates[kernel].m_Program == 0 || GetGfxDevice() == nullptr)
    {
        ReportError(FormatString("Kernel at index (%i) is invalid", int32_t(kernel)).c_str());
        return false;
    }
    return true;
}

bool ComputeShader::PrepareDispatch(uint32_t kernel)
{
    if (!CheckDispatchKernel(kernel))
        return false;
    ComputeKernelState& state = m_KernelStates[kernel];
    GfxDevice* device = GetGfxDevice();
    device->UpdateComputeConstantBuffers(m_CBCount, m_CBHandles, m_CBDirtyMask, size_t(m_CBDataSize), m_CBData.data(),
        reinterpret_cast<const uint32_t*>(m_CBSizes), reinterpret_cast<const uint32_t*>(m_CBOffsets),
        state.m_CBBindPoints);
    device->UpdateComputeResources(state.m_Resources);
    return true;
}

bool ComputeShader::Dispatch(uint32_t kernel, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ)
{
    if (ReportUnsupportedCompute(*this))
        return false;
    if (!ComputeGroupCountsFit(*this, kernel, {groupsX, groupsY, groupsZ}))
        return false;
    if (groupsX == 0 || groupsY == 0 || groupsZ == 0)
        return CheckDispatchKernel(kernel);
    if (!PrepareDispatch(kernel))
        return false;
    ComputeKernelState& state = m_KernelStates[kernel];
    GetGfxDevice()->DispatchComputeProgram(state.m_Program, groupsX, groupsY, groupsZ);
    MarkUsedBuffersCurrent(kernel);
    return true;
}

bool ComputeShader::DispatchIndirect(uint32_t kernel, ComputeBufferID arguments, uint32_t argumentsOffset)
{
    if (ReportUnsupportedCompute(*this))
        return false;
    if (!PrepareDispatch(kernel))
        return false;
    ComputeKernelState& state = m_KernelStates[kernel];
    GetGfxDevice()->DispatchComputeProgramIndirect(state.m_Program, arguments, argumentsOffset);
    MarkUsedBuffersCurrent(kernel);
    return true;
}
