#pragma once
// Test support of the compute shader tests: a tracing device that builds compute programs (a new
// handle per kernel with code, 0 for one without) and constant buffers, and keeps what a dispatch
// hands it (the constant buffers uploaded, the slot tables, the dispatches, plain uniform sets);
// a fixture that installs one such device of a chosen renderer kind and device level, makes and
// destroys compute shaders, and records the log; and builders of variants, kernels and buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestSupport/Tests/GpuCapabilitiesPresets.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Compute/ComputeShader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"

/// The compute bit of GpuCapabilities::shaderCaps.
constexpr uint32_t kComputeTestShaderCapsBit = 0x4000;

/// One constant buffer the device uploaded for a dispatch: its index and bytes.
struct ComputeTestUpload
{
    uint32_t index = 0;
    int32_t bindPoint = -1;
    std::vector<uint8_t> bytes;
};

/// One plain uniform set on a program.
struct ComputeTestUniformSet
{
    ComputeProgramHandle program = 0;
    int32_t nameID = -1;
    uint32_t byteCount = 0;
};

class ComputeShaderTestDevice : public TracingGfxDevice
{
public:
    using TracingGfxDevice::TracingGfxDevice;

    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override
    {
        TracingGfxDevice::CreateComputeProgram(code, codeSize);
        if (code == nullptr || codeSize == 0)
            return 0;
        ++m_LivePrograms;
        return ++m_LastProgram;
    }
    void DestroyComputeProgram(ComputeProgramHandle& program) override
    {
        TracingGfxDevice::DestroyComputeProgram(program);
        if (program != 0)
            --m_LivePrograms;
        program = 0;
    }
    void SetComputeProgramName(ComputeProgramHandle program, const char* name) override
    {
        TracingGfxDevice::SetComputeProgramName(program, name);
        m_ProgramNames.push_back(name);
    }
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
        ComputeShaderConstantBuffers& constantBuffers, ComputeShaderLooseValues* outLooseValues, bool keepExisting) override
    {
        TracingGfxDevice::ResolveComputeProgramResources(program, kernel, constantBuffers, outLooseValues, keepExisting);
        if (m_Resolve)
            m_Resolve(program, kernel, constantBuffers, outLooseValues, keepExisting);
    }
    void CreateComputeConstantBuffers(uint32_t count, const uint32_t* byteSizes, ConstantBufferHandle* outBuffers) override
    {
        TracingGfxDevice::CreateComputeConstantBuffers(count, byteSizes, outBuffers);
        m_CreatedBufferSizes.assign(byteSizes, byteSizes + count);
        for (uint32_t i = 0; i < count; ++i)
            outBuffers[i] = ConstantBufferHandle(1000 + ++m_LastBuffer);
        m_LiveBuffers += int(count);
    }
    void DestroyComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers) override
    {
        TracingGfxDevice::DestroyComputeConstantBuffers(count, buffers);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (buffers[i] != 0)
                --m_LiveBuffers;
            buffers[i] = 0;
        }
    }
    void SetComputeValueParam(ComputeProgramHandle program, const ComputeValueParam& param, uint32_t byteSize,
        const void* data) override
    {
        TracingGfxDevice::SetComputeValueParam(program, param, byteSize, data);
        m_UniformSets.push_back({program, param.m_NameID, byteSize});
    }
    void UpdateComputeConstantBuffers(uint32_t count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t cpuCopySize,
        const uint8_t* cpuCopy, const uint32_t* bufferSizes, const uint32_t* cpuOffsets, const int32_t* bindPoints) override
    {
        TracingGfxDevice::UpdateComputeConstantBuffers(count, buffers, dirtyMask, cpuCopySize, cpuCopy, bufferSizes, cpuOffsets,
            bindPoints);
        for (uint32_t i = 0; i < count; ++i)
        {
            if (bindPoints[i] < 0 || (dirtyMask & (1u << i)) == 0)
                continue;
            EXPECT_LE(uint64_t(cpuOffsets[i]) + bufferSizes[i], cpuCopySize) << "buffer " << i << " lies outside the copy";
            m_Uploads.push_back({i, bindPoints[i], std::vector<uint8_t>(cpuCopy + cpuOffsets[i], cpuCopy + cpuOffsets[i] + bufferSizes[i])});
        }
    }
    void UpdateComputeResources(const ComputeKernelResources& resources) override
    {
        TracingGfxDevice::UpdateComputeResources(resources);
        m_BoundResources.push_back(resources);
    }
    void DispatchComputeProgram(ComputeProgramHandle program, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) override
    {
        TracingGfxDevice::DispatchComputeProgram(program, groupsX, groupsY, groupsZ);
        m_Dispatches.push_back("dispatch " + std::to_string(program) + " " + std::to_string(groupsX) + " " +
            std::to_string(groupsY) + " " + std::to_string(groupsZ));
    }
    void DispatchComputeProgramIndirect(ComputeProgramHandle program, ComputeBufferID arguments, uint32_t offset) override
    {
        TracingGfxDevice::DispatchComputeProgramIndirect(program, arguments, offset);
        m_Dispatches.push_back("indirect " + std::to_string(program) + " " + std::to_string(arguments) + " " +
            std::to_string(offset));
    }

    /// Reports another renderer kind from now on (the objects it made stay its own).
    void SetRendererKind(GfxDeviceRenderer renderer) { m_Renderer = renderer; }

    /// Stands in for a device that inspects its compiled programs.
    std::function<void(ComputeProgramHandle, ComputeShaderKernel&, ComputeShaderConstantBuffers&, ComputeShaderLooseValues*, bool)>
        m_Resolve;
    ComputeProgramHandle m_LastProgram = 100;
    uintptr_t m_LastBuffer = 0;
    int m_LivePrograms = 0;
    int m_LiveBuffers = 0;
    std::vector<std::string> m_ProgramNames;
    std::vector<uint32_t> m_CreatedBufferSizes;
    std::vector<ComputeTestUniformSet> m_UniformSets;
    std::vector<ComputeTestUpload> m_Uploads;
    std::vector<ComputeKernelResources> m_BoundResources;
    std::vector<std::string> m_Dispatches;
};

/// A resource entry of a kernel list.
inline ComputeShaderResource MakeComputeTestResource(const char* name, int32_t bindPoint)
{
    ComputeShaderResource resource;
    resource.m_NameID = PropertyNameToId(name);
    resource.m_BindPoint = bindPoint;
    return resource;
}

/// A constant-buffer parameter at `offset`: a plain value unless `rows` is above 1.
inline ComputeValueParam MakeComputeTestParam(const char* name, int32_t offset, int32_t rows = 1, int32_t columns = 1,
    int32_t arraySize = 0)
{
    ComputeValueParam param;
    param.m_NameID = PropertyNameToId(name);
    param.m_Offset = offset;
    param.m_RowCount = rows;
    param.m_ColCount = columns;
    param.m_ArraySize = arraySize;
    return param;
}

inline ComputeShaderCB MakeComputeTestBuffer(const char* name, int32_t byteSize, std::initializer_list<ComputeValueParam> params = {})
{
    ComputeShaderCB buffer;
    buffer.m_NameID = PropertyNameToId(name);
    buffer.m_ByteSize = byteSize;
    for (const ComputeValueParam& param : params)
        buffer.m_Params.push_back(param);
    return buffer;
}

/// A kernel named `name` with program code (none when `code` is empty) reading the constant
/// buffers `cbs` (name, bind point).
inline ComputeShaderKernel MakeComputeTestKernel(const char* name, const char* code = "void main() {}",
    std::initializer_list<ComputeShaderResource> cbs = {})
{
    ComputeShaderKernel kernel;
    kernel.m_NameID = PropertyNameToId(name);
    const size_t length = std::strlen(code);
    kernel.m_Code.resize_uninitialized(length);
    if (length != 0)
        std::memcpy(kernel.m_Code.data(), code, length);
    for (const ComputeShaderResource& resource : cbs)
        kernel.m_ConstantBuffers.push_back(resource);
    kernel.m_ThreadGroupSize[0] = 64;
    kernel.m_ThreadGroupSize[1] = 1;
    kernel.m_ThreadGroupSize[2] = 1;
    return kernel;
}

inline ComputeShaderVariant MakeComputeTestVariant(int32_t renderer, int32_t level)
{
    ComputeShaderVariant variant;
    variant.m_TargetRenderer = renderer;
    variant.m_TargetLevel = level;
    return variant;
}

class ComputeShaderTestFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_PreviousDevice = GetMainGfxDevice();
        m_PreviousExecuting = GetExecutingGfxDevice();
        UseDevice(kGfxRendererVulkan, 0);
    }
    void TearDown() override
    {
        for (ComputeShader* shader : m_Shaders)
            DestroyObjectInstance(shader);
        m_Shaders.clear();
        if (m_Device != nullptr)
        {
            EXPECT_EQ(m_Device->m_LivePrograms, 0) << "a compute program outlived its shader";
            EXPECT_EQ(m_Device->m_LiveBuffers, 0) << "a constant buffer outlived its shader";
        }
        SetGfxDevice(m_PreviousDevice);
        SetExecutingGfxDevice(m_PreviousExecuting);
        m_Device.reset();
    }

    /// Replaces the device by a new one of `renderer` at device level `level`, with compute
    /// support unless `compute` is false. Shaders made before keep what they built.
    ComputeShaderTestDevice& UseDevice(GfxDeviceRenderer renderer, int32_t level, bool compute = true)
    {
        SetGfxDevice(nullptr);
        m_Device.reset();
        m_Device = std::make_unique<ComputeShaderTestDevice>(renderer);
        GpuCapabilities caps;
        MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
        caps.glesLevel = level;
        caps.shaderCaps = compute ? (caps.shaderCaps | kComputeTestShaderCapsBit) : (caps.shaderCaps & ~kComputeTestShaderCapsBit);
        m_Device->SetCaps(caps);
        SetGfxDevice(m_Device.get());
        SetExecutingGfxDevice(m_Device.get());
        return *m_Device;
    }

    /// A new compute shader named `name` holding `variants`, not yet applied.
    ComputeShader& MakeShader(std::vector<ComputeShaderVariant> variants = {}, const char* name = "Fill")
    {
        auto* shader = static_cast<ComputeShader*>(CreateObjectOfType(ComputeShader::GetClassTypeRecord()));
        shader->SetName(name);
        for (ComputeShaderVariant& variant : variants)
            shader->GetVariants().push_back(std::move(variant));
        m_Shaders.push_back(shader);
        return *shader;
    }
    /// MakeShader, then the loaded state applied as a load does.
    ComputeShader& MakeLoadedShader(std::vector<ComputeShaderVariant> variants = {}, const char* name = "Fill")
    {
        ComputeShader& shader = MakeShader(std::move(variants), name);
        shader.ApplyLoadedState(0);
        return shader;
    }

    std::unique_ptr<ComputeShaderTestDevice> m_Device;
    std::vector<ComputeShader*> m_Shaders;
    LogCapture m_Log;

private:
    GfxDevice* m_PreviousDevice = nullptr;
    GfxDevice* m_PreviousExecuting = nullptr;
};
