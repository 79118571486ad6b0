#pragma once
// Where a program's parameter finds its value when a pass is applied: the pass's own (local)
// sheet, then the global sheet, then the device's built-in values; the id -1 and names nobody set
// get neutral values. Read-only over its inputs: any thread that may read them.
#include <cstdint>

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.h" // ShaderValueSource
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"

struct BuiltinShaderParamValues;

struct ShaderValueLookup
{
    const uint8_t* data = nullptr;
    /// Elements at `data`.
    int32_t availableCount = 0;
    ShaderValueSource source = kShaderValueNotFound;
    /// Byte offset of `data` within its source (the sheet's value bytes or the built-in block).
    uint32_t sourceOffset = 0;
};

struct ShaderTextureLookup
{
    ShaderTextureValue value;
    ShaderValueSource source = kShaderValueNotFound;
    uint32_t sourceOffset = 0;
};

struct ShaderBufferLookup
{
    ComputeBufferID buffer = 0;
    ShaderValueSource source = kShaderValueNotFound;
    uint32_t sourceOffset = 0;
};

/// The value of `nameID` as a float (kShaderParamFloat), vector or matrix: a built-in id from
/// `builtins`, any other from the local sheet, then the global one. A name not found yields one
/// zero element (the identity for a matrix); the id -1 yields none. Either sheet and `builtins`
/// may be null.
ShaderValueLookup LookupShaderValue(int32_t nameID, ShaderParamType type, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins);
/// The texture of `nameID` for a parameter of `dimension` (1 accepts any): built-in, local,
/// global, taking the first value that has a texture of a fitting dimension. Failing that, the
/// first value found without a texture gives the default texture of its own dimension; nothing
/// found gives the default texture value of `dimension`.
ShaderTextureLookup LookupShaderTexture(int32_t nameID, int32_t dimension, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins);
/// The buffer of `nameID`: local, then global, skipping a property that holds no buffer; 0 when
/// neither has one.
ShaderBufferLookup LookupShaderBuffer(int32_t nameID, const ShaderParameterSheet* local, const ShaderParameterSheet* global);
