#pragma once
// The program parameters the shader-value benchmarks measure: 20 of them (6 floats, 10 vectors and
// 4 matrices), each with its value in a sheet, so that every one is found and copied.
#include <cstddef>
#include <cstdio>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

/// Adds the 20 parameters, named `prefix` and their index, to `params` (then made ready) and their
/// values to `sheet`; returns the bytes of those values.
inline size_t AddBenchmarkShaderParameters(const char* prefix, GpuProgramParameters& params, ShaderParameterSheet& sheet)
{
    char name[64];
    float values[16] = {};
    size_t valueBytes = 0;
    for (int i = 0; i < 20; ++i)
    {
        const ShaderParamType type = i < 6 ? kShaderParamFloat : (i < 16 ? kShaderParamVector : kShaderParamMatrix);
        std::snprintf(name, sizeof(name), "%s%d", prefix, i);
        if (type == kShaderParamMatrix)
            params.AddMatrixParam(name, i * 64, 0, kShaderParamDataFloat, 4, 4, -1, nullptr);
        else
            params.AddVectorParam(name, i * 16, 0, kShaderParamDataFloat, type == kShaderParamFloat ? 1 : 4, -1, nullptr);
        int32_t id = -1;
        InternPropertyName(id, name);
        values[0] = float(i);
        sheet.AddArrayProperty(id, type, values, 1);
        valueBytes += GetShaderParamElementSize(type);
    }
    params.MakeReady();
    return valueBytes;
}
