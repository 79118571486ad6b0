#pragma once
// The "Test/Unlit" pass the GL benchmarks draw with (colour (1, 0.5, 0.25, 1), identity matrices)
// and the 1 x 1 render target they draw into: made once on the benchmark device, then bound before
// each benchmark so that what is measured is the steady state. Header only: benchmark programs.
#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GpuProgramValueStream.h"
#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/ShaderParameterSheet.h"
#include "Runtime/GfxDevice/ShaderStagePrograms.h"
#include "Runtime/GfxDevice/opengles/GLContextLevel.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLSLTestVariants.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

struct GLUnlitBenchmarkPass
{
    GpuProgram* program = nullptr;
    GpuProgramCreationRecord record;
    RenderSurface* target = nullptr;
    ShaderStagePrograms stages;
    dynamic_array<uint8_t> values{kMemDynamicArray};
    PreparedShaderValues prepared;
};

/// Builds the pass and the target on `device`; false when the program is not supported.
inline bool MakeGLUnlitBenchmarkPass(GfxDeviceGLES& device, GLUnlitBenchmarkPass& pass)
{
    const GLSLTestVariant variant = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45);
    pass.record.m_ShaderName = variant.name;
    pass.program = device.CreateGpuProgram(6, variant.text.c_str(), variant.text.size(), pass.record);
    if (pass.program == nullptr || !pass.program->IsSupported() || pass.record.m_CreatedParameters == nullptr)
        return false;
    pass.target = device.CreateRenderColorSurface(device.CreateTextureID(), 1, 1, 1, 1, 2, 0, 0);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetProjectionMatrix(identity);
    device.UpdateViewProjectionMatrix();
    device.SetWorldMatrix(identity);
    int32_t color = -1;
    InternPropertyName(color, "_Color");
    ShaderParameterSheet sheet;
    sheet.SetVector(color, Vector4f(1, 0.5f, 0.25f, 1));
    WriteValues(*pass.record.m_CreatedParameters, &sheet, nullptr, pass.values, 0, nullptr, nullptr,
        &device.GetBuiltinParamValues());
    pass.stages.programs[1] = pass.program;
    pass.stages.parameters[1] = pass.record.m_CreatedParameters;
    pass.prepared.values[1] = pass.values.data();
    pass.prepared.sizes[1] = uint32_t(pass.values.size());
    return true;
}

/// Binds the target, its viewport and the pass.
inline void BindGLUnlitBenchmarkPass(GfxDeviceGLES& device, GLUnlitBenchmarkPass& pass)
{
    RenderTargetSetup setup;
    setup.color[0] = pass.target;
    setup.colorCount = 1;
    device.SetRenderTargets(setup);
    device.SetViewport(RectInt{0, 0, 1, 1});
    device.SetShadersThreadable(pass.stages, pass.prepared);
}
