#pragma once
// What building a program variant needs of the shader that owns it: the name its messages and
// device programs carry, the instance ID its messages are reported against, and the unpacked
// program blob its variants take their code from. The shader's builder fills it from the shader
// (object name, else its reported name); without a shader the defaults stand. Plain data.
#include <cstdint>

class ShaderProgramBlob;

/// The name messages use when no shader owns the variants.
constexpr const char* kUnknownShaderName = "<unknown shader>";

struct ShaderProgramOwner
{
    const char* name = kUnknownShaderName;
    int32_t instanceID = 0;
    /// Null when the shader has no blob: every blob lookup fails.
    const ShaderProgramBlob* blob = nullptr;
};
