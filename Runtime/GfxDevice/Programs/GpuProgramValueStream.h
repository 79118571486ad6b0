#pragma once
// The parameter value stream: the compact bytes a program's tables make of property sheets, which
// the recording device puts into its command stream and devices walk once when they apply a
// program. Little-endian, every entry 4-byte aligned, in this order:
//   1. global value block: entries (16-bit position in the sorted table, 16-bit count n, n values
//      of 4, 16 or 64 bytes), ended by (-1, 0);
//   2. one such block per constant buffer, in table order, positions within that buffer's table;
//   3. texture block: 32-bit count, then 12-byte entries (texture index, sampler index, texture);
//   4. buffer block: (32-bit parameter position, 32-bit handle) pairs ended by a single -1;
//   5. sampler block: 32-bit count, then 8-byte entries (bind point, sampler state).
// Both writers (PrepareValues for one sheet, WriteValues with the full lookup) and the device-side
// readers live here, so that the format has one definition.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GpuProgramParameters;
class ShaderParameterSheet;
struct BuiltinShaderParamValues;

/// One entry of the texture block, as SetTextures receives it.
struct GfxTextureBinding
{
    int32_t textureIndex = 0;
    int32_t samplerIndex = -1;
    TextureID texture = 0;
};
static_assert(sizeof(GfxTextureBinding) == 12);

/// One entry of the sampler block, as SetSamplers receives it.
struct GfxSamplerBinding
{
    uint32_t bindPoint = 0;
    uint32_t samplerState = 0;
};
static_assert(sizeof(GfxSamplerBinding) == 8);

/// Position and count of a value block's end entry.
constexpr int16_t kValueStreamEndPosition = -1;
/// The buffer block's end.
constexpr int32_t kValueStreamBufferEnd = -1;

/// Where a value came from during WriteValues.
enum ShaderValueSource : int32_t
{
    kShaderValueFromLocal = 0,
    kShaderValueFromGlobal = 1,
    kShaderValueFromBuiltin = 2,
    kShaderValueNoName = 3,
    kShaderValueNotFound = 4,
};

/// A value, texture or buffer of a recorded stream that must be refreshed when the block replays
/// (its source may change between recording and replay).
struct GpuProgramPatchRecord
{
    /// Base offset plus the position in the stream of the patched data.
    uint64_t streamPosition = 0;
    int32_t nameID = -1;
    uint32_t sourceOffset = 0;
    /// Values 0; textures the texture index.
    int32_t index = 0;
    /// Textures the sampler index; values and buffers 0.
    int16_t samplerIndex = 0;
    uint16_t availableCount = 0;
    uint16_t declaredCount = 0;
};

enum GpuProgramPatchList : int32_t
{
    kPatchFloats = 0,
    kPatchVectors = 1,
    kPatchMatrices = 2,
    kPatchTextures = 3,
    kPatchBuffers = 4,
    kPatchListCount = 5,
};

/// The recording context's patch lists.
struct GpuProgramPatchLists
{
    dynamic_array<GpuProgramPatchRecord> records[kPatchListCount];
    /// Per value list, the sum of declared counts.
    uint32_t declaredTotals[3] = {};
    uint32_t textureCount = 0;
    uint32_t bufferCount = 0;

    void Clear();
};

/// Appends the stream of one sheet's values to `out`: entries the sheet lacks are left out.
void PrepareValues(const GpuProgramParameters& params, const ShaderParameterSheet& sheet, dynamic_array<uint8_t>& out);

/// Appends the stream of a shader pass with the full lookup (local sheet, global sheet, device
/// built-ins) to `out`, which grows once. With `patches`, values, textures and buffers that did
/// not come from the local sheet are recorded there (positions counted from `baseOffset`), and
/// `missingTexture` (when given) tells whether some texture was not found at all. `builtins` null
/// means the values of the calling thread's device (zeros without one). Either sheet may be null.
void WriteValues(const GpuProgramParameters& params, const ShaderParameterSheet* local, const ShaderParameterSheet* global,
    dynamic_array<uint8_t>& out, uint64_t baseOffset, GpuProgramPatchLists* patches, bool* missingTexture,
    const BuiltinShaderParamValues* builtins = nullptr);

// Device-side readers. Each takes the position of its block, checks that it lies within `end`,
// and returns the position after it, or null when the block runs past `end`.

/// Calls `visit(position, count, values)` per entry of a value block.
template<typename Visit>
const uint8_t* ReadValueBlock(const uint8_t* position, const uint8_t* end, const GpuProgramParameters& params,
    int32_t constantBuffer, Visit&& visit);
/// The position after a value block without visiting it.
const uint8_t* SkipValueBlock(const uint8_t* position, const uint8_t* end, const GpuProgramParameters& params,
    int32_t constantBuffer);
/// Reads the texture block and hands a non-empty one to the device's SetTextures.
const uint8_t* ApplyTextureBlock(const uint8_t* position, const uint8_t* end, GfxDevice& device, int32_t shaderStage);
/// Calls `visit(parameter position, handle)` per buffer entry.
template<typename Visit>
const uint8_t* ReadBufferBlock(const uint8_t* position, const uint8_t* end, Visit&& visit);
/// Reads the sampler block and hands a non-empty one to the device's SetSamplers.
const uint8_t* ApplySamplerBlock(const uint8_t* position, const uint8_t* end, GfxDevice& device, int32_t shaderStage);

#include "Runtime/GfxDevice/Programs/GpuProgramValueStream.inl"
