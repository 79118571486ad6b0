#pragma once
// Which mesh vertex channel feeds which vertex input of one compiled program, and the mask of
// the mesh channels the program reads at all. Loaded shaders read it from their stored
// sub-programs; the blob-entry reader fills it binding by binding. Plain data: one writer at a
// time, any thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// Mesh vertex channels a binding may name as its source: 0 "vertex" ... 7 "tangent".
constexpr int32_t kShaderBindSourceCount = 8;
/// The largest vertex input a binding may feed (12 to 27 are the general-purpose inputs); -1 feeds none.
constexpr int32_t kShaderBindLastTarget = 27;
constexpr int32_t kShaderBindNoTarget = -1;

struct ShaderBindChannel
{
    int32_t source = -1;
    int32_t target = -1;
};

/// True when a pair read from program data names a mesh channel and a vertex input (or none).
/// Bind itself takes any pair: its callers are the stored records, which keep what they read.
constexpr bool IsValidShaderBindChannel(int32_t source, int32_t target)
{
    return source >= 0 && source < kShaderBindSourceCount && target >= kShaderBindNoTarget && target <= kShaderBindLastTarget;
}

class ParserBindChannels
{
public:
    ParserBindChannels() : m_Channels(kMemShader) {}

    /// Records that `source` feeds `target`: one entry per target, a later source replacing an
    /// earlier one in place; target -1 adds none. The source's bit (source mod 32) is set in
    /// every case and stays set when its binding is replaced.
    void Bind(int32_t source, int32_t target);

    dynamic_array<ShaderBindChannel> m_Channels;
    uint32_t m_SourceMap = 0;
};
