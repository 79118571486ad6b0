#pragma once
// What the compute dispatch benchmarks of both devices share: a compute shader of one kernel
// "BenchMain" adding the value "Offset" to every element of the buffer "Values", built for the
// running device, and the engine side's run of dispatches, each with its value and buffer set
// first. A checked round proves the kernel runs before anything is timed. Main thread.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

constexpr uint32_t kDispatchBenchElements = 1024;
constexpr uint32_t kDispatchBenchDispatches = 64;

/// Makes `device` the one the compute shader and buffers talk to. The two devices' pairs each set
/// theirs first: both live in one process, and each device's creation fills the process-wide
/// capabilities, so a pair runs wholly after the pair of the other device.
inline void UseDispatchBenchDevice(GfxDevice* device)
{
    SetGfxDevice(device);
    SetExecutingGfxDevice(device);
}

/// A loaded shader of one variant for `renderer` at `level` holding `code`; with `resolved` the
/// kernel's lists are stored as Vulkan binds them ("Values" output 0, "BenchParams" 1).
inline ComputeShader* MakeDispatchBenchShader(int32_t renderer, int32_t level, const void* code, size_t size, bool resolved)
{
    ComputeShaderVariant variant;
    variant.m_TargetRenderer = renderer;
    variant.m_TargetLevel = level;
    variant.m_ResourcesResolved = resolved;
    ComputeShaderKernel kernel;
    kernel.m_NameID = PropertyNameToId("BenchMain");
    kernel.m_Code.resize_uninitialized(size);
    std::memcpy(kernel.m_Code.data(), code, size);
    kernel.m_ThreadGroupSize[0] = 64;
    kernel.m_ThreadGroupSize[1] = 1;
    kernel.m_ThreadGroupSize[2] = 1;
    if (resolved)
    {
        ComputeShaderResource values;
        values.m_NameID = PropertyNameToId("Values");
        values.m_BindPoint = 0;
        kernel.m_OutBuffers.push_back(values);
        ComputeShaderResource params;
        params.m_NameID = PropertyNameToId("BenchParams");
        params.m_BindPoint = 1;
        kernel.m_ConstantBuffers.push_back(params);
        ComputeShaderCB buffer;
        buffer.m_NameID = params.m_NameID;
        buffer.m_ByteSize = 16;
        ComputeValueParam offset;
        offset.m_NameID = PropertyNameToId("Offset");
        offset.m_Type = 2;
        buffer.m_Params.push_back(offset);
        variant.m_ConstantBuffers.m_Buffers.push_back(std::move(buffer));
    }
    variant.m_Kernels.push_back(std::move(kernel));
    auto* shader = static_cast<ComputeShader*>(CreateObjectOfType(ComputeShader::GetClassTypeRecord()));
    shader->SetName("DispatchBench");
    shader->GetVariants().push_back(std::move(variant));
    shader->ApplyLoadedState(0);
    if (shader->GetKernelCount() != 1 || shader->GetKernelState(0)->m_Program == 0)
    {
        DestroyObjectInstance(shader);
        return nullptr;
    }
    return shader;
}

/// The timed engine side: per dispatch the value and the buffer are set, then the kernel runs.
inline void IssueDispatchBenchDispatches(ComputeShader& shader, ComputeBuffer& buffer)
{
    static const int32_t offsetName = PropertyNameToId("Offset");
    static const int32_t valuesName = PropertyNameToId("Values");
    for (uint32_t d = 0; d < kDispatchBenchDispatches; ++d)
    {
        const uint32_t offset = d + 1;
        shader.SetValueParam(offsetName, 4, &offset);
        shader.SetBufferParam(0, valuesName, buffer.GetBufferID());
        shader.Dispatch(0, kDispatchBenchElements / 64, 1, 1);
    }
}

/// One run from a zeroed buffer, read back: every element must hold 1 + 2 + ... + the count.
inline bool RunDispatchBenchRound(ComputeShader& shader, ComputeBuffer& buffer)
{
    std::vector<uint32_t> values(kDispatchBenchElements, 0);
    buffer.SetData(values.data(), values.size() * 4, 0);
    IssueDispatchBenchDispatches(shader, buffer);
    buffer.InternalGetData(values.data(), values.size() * 4, 0);
    const uint32_t expected = kDispatchBenchDispatches * (kDispatchBenchDispatches + 1) / 2;
    for (uint32_t value : values)
        if (value != expected)
            return false;
    return true;
}
