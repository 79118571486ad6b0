#pragma once
// What a shader pass binds per stage (vertex, fragment, hull, domain, geometry, ray tracing): the
// program and its parameter tables, null for a stage without a program; and, for a device that
// applies them off the main thread, each stage's value stream written beforehand.
#include <cstdint>

class GpuProgram;
class GpuProgramParameters;

constexpr int32_t kShaderStageCount = 6;

struct ShaderStagePrograms
{
    GpuProgram* programs[kShaderStageCount] = {};
    const GpuProgramParameters* parameters[kShaderStageCount] = {};
};
static_assert(sizeof(ShaderStagePrograms) == 96, "the stream carries the twelve pointers as one 96-byte record");

/// Each stage's value stream (WriteValues) and its size; null and 0 for a stage without a program.
struct PreparedShaderValues
{
    const uint8_t* values[kShaderStageCount] = {};
    uint32_t sizes[kShaderStageCount] = {};
};
