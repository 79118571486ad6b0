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

namespace ShaderValueLookupDetail
{
/// The answer of `sheet` (may be null), tagged `source`; false when it lacks the name.
[[gnu::always_inline]] inline bool LookupInSheet(const ShaderParameterSheet* sheet, int32_t nameID, ShaderParamType type, ShaderValueSource source,
    ShaderValueLookup& result)
{
    if (sheet == nullptr)
        return false;
    const int32_t index = sheet->Find(type, nameID);
    if (index < 0)
        return false;
    const uint32_t packed = sheet->GetPackedWord(index);
    result.sourceOffset = GetShaderParamOffset(packed);
    result.data = sheet->GetValueBytes() + result.sourceOffset;
    result.availableCount = int32_t(GetShaderParamCount(packed));
    result.source = source;
    return true;
}

/// LookupShaderValue for every case but an ordinary id the local sheet holds.
ShaderValueLookup LookupBeyondLocal(int32_t nameID, ShaderParamType type, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins);
} // namespace ShaderValueLookupDetail

/// The value of `nameID` as a float (kShaderParamFloat), vector or matrix: a built-in id from
/// `builtins`, any other from the local sheet, then the global one. A name not found yields one
/// zero element (the identity for a matrix); the id -1 yields none. Either sheet and `builtins`
/// may be null.
///
/// Every parameter of every pass applied asks this, and most are ordinary names the material's
/// own sheet holds: that case is answered inline at the call, where the caller's use of the
/// result lets the compiler drop the fields it does not read; the rest go out of line.
[[gnu::always_inline]] inline ShaderValueLookup LookupShaderValue(int32_t nameID, ShaderParamType type, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins)
{
    // Top bits 00: neither -1 (all bits set) nor a built-in id, which the device's store answers first.
    if ((uint32_t(nameID) >> 30) == 0 && local != nullptr)
    {
        ShaderValueLookup result;
        if (ShaderValueLookupDetail::LookupInSheet(local, nameID, type, kShaderValueFromLocal, result))
            return result;
        // Searched: the rest need not look again.
        local = nullptr;
    }
    return ShaderValueLookupDetail::LookupBeyondLocal(nameID, type, local, global, builtins);
}
/// The texture of `nameID` for a parameter of `dimension` (1 accepts any): built-in, local,
/// global, taking the first value that has a texture of a fitting dimension. Failing that, the
/// first value found without a texture gives the default texture of its own dimension; nothing
/// found gives the default texture value of `dimension`.
ShaderTextureLookup LookupShaderTexture(int32_t nameID, int32_t dimension, const ShaderParameterSheet* local,
    const ShaderParameterSheet* global, const BuiltinShaderParamValues* builtins);
/// The buffer of `nameID`: local, then global, skipping a property that holds no buffer; 0 when
/// neither has one.
ShaderBufferLookup LookupShaderBuffer(int32_t nameID, const ShaderParameterSheet* local, const ShaderParameterSheet* global);
