#pragma once
// The benchmarks' peer of a pass application: the device calls an application of the pass with
// those sheets makes, issued directly. Made once from one application (its programs and its
// device states for the key); Issue then binds the programs with their values prepared from the
// two sheets into a buffer of its own, as every draw must, and sets the four states. Header only:
// the benchmark programs that pair pass applications with it are its only users.
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/Programs/ShaderStagePrograms.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/Programs/ShaderProgram.h"

class Shader;

class DirectPassDeviceCalls
{
public:
    DirectPassDeviceCalls(ShaderPass& pass, int32_t key, const ShaderParameterSheet* material, GlobalShaderState& context,
        Shader* shader)
        : m_Material(material), m_Global(&context.GetGlobalSheet())
    {
        ShaderProgram* programs[kShaderStateStageCount] = {};
        pass.ApplyPass(key, material, context, shader, nullptr, programs, nullptr);
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
        {
            if (programs[slot] != nullptr)
            {
                m_Stages.programs[slot] = programs[slot]->GetGpuProgramAtomic();
                m_Stages.parameters[slot] = programs[slot]->GetParameters();
            }
        }
        m_Entry = *pass.GetState().GetDeviceStates().Find(key);
    }

    void Issue(NullGfxDevice& device)
    {
        device.IncrementSetPassCalls();
        dynamic_array<uint8_t> values(kMemTempAlloc);
        values.assign_external(m_ValueBytes, sizeof(m_ValueBytes));
        values.resize_uninitialized(0);
        size_t starts[kShaderStateStageCount] = {};
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
        {
            starts[slot] = values.size();
            if (m_Stages.programs[slot] != nullptr && m_Stages.parameters[slot] != nullptr)
                WriteValues(*m_Stages.parameters[slot], m_Material, m_Global, values, 0, nullptr, nullptr, &device.GetBuiltinParamValues());
        }
        PreparedShaderValues prepared;
        for (int32_t slot = 0; slot < kShaderStateStageCount; ++slot)
        {
            const size_t end = slot + 1 < kShaderStateStageCount ? starts[slot + 1] : values.size();
            if (end != starts[slot])
            {
                prepared.values[slot] = values.data() + starts[slot];
                prepared.sizes[slot] = uint32_t(end - starts[slot]);
            }
        }
        device.SetShadersThreadable(m_Stages, prepared);
        device.ClearTransformChangedBits();
        device.SetBlendState(m_Entry.m_Blend);
        device.SetDepthState(m_Entry.m_Depth);
        device.SetRasterState(m_Entry.m_Raster);
        device.SetStencilState(m_Entry.m_Stencil, 0);
    }

private:
    const ShaderParameterSheet* m_Material;
    const ShaderParameterSheet* m_Global;
    ShaderStagePrograms m_Stages;
    DeviceStateSet m_Entry;
    alignas(16) uint8_t m_ValueBytes[2048];
};
