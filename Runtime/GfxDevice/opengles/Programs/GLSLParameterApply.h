#pragma once
// Sending one program's values when it is bound: default-block values through glUniform*, skipped
// when the program's value cache says they were sent already (up to 64 words), uniform-block
// values into the uniform buffer cache, which compares bytes itself. The three senders each take
// one value-stream record. Device thread, the program current.
#include <cstddef>
#include <cstdint>

class ConstantBufferManagerGLES;
class GLApiWrapper;
class GpuProgramValueCache;
struct ValueParameter;

/// What one walk over a value list sends through.
struct UniformApplyContext
{
    GLApiWrapper* gl = nullptr;
    /// The program's cache; null sends every value.
    GpuProgramValueCache* cache = nullptr;
    /// Index in the cache's offsets of the walked list's first entry (the default block's is 0).
    size_t firstOffsetIndex = 0;
    /// -1 for the default block, else the record in `buffers`.
    int32_t uniformBuffer = -1;
    ConstantBufferManagerGLES* buffers = nullptr;
};

/// The longest value (in words) the cache compares; longer ones are sent every time.
constexpr uint32_t kMaxCachedUniformWords = 64;

/// Entries with one column: `count` elements of 4 bytes.
void SetScalarUniforms(UniformApplyContext& context, const ValueParameter& entry, size_t position, const uint8_t* data, int32_t count);
/// Entries with 2 to 4 columns: `count` elements of 16 bytes.
void SetVectorUniforms(UniformApplyContext& context, const ValueParameter& entry, size_t position, const uint8_t* data, int32_t count);
/// Matrices: `count` column-major 4x4 float matrices; 4x4 and 3x3 shapes are sent, others not.
void SetMatrixUniforms(UniformApplyContext& context, const ValueParameter& entry, const uint8_t* data, int32_t count);

/// Float to a 32-bit integer by truncation toward zero (NaN gives 0, out-of-range values the limit).
int32_t TruncateUniformValue(float value);
