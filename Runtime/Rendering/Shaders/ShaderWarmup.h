#pragma once
// The step that warms one shader variant up: the pass is applied with the variant's keywords and
// one invisible triangle of zeroed vertices is drawn with it, so the device builds the program
// (and pipeline state) it would otherwise build at first use. Also the conversion of a list of
// keyword names into a keyword set. Thread of the device the caller draws on.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/TransientGeometryChunk.h"

class GfxDevice;
class GlobalShaderState;
class Shader;
class ShaderPass;
class TransientGeometryBuffer;

/// Channels of the warm-up vertex: position, normal, colour, two texture coordinates, tangent.
constexpr uint32_t kWarmupVertexChannels = 0x9F;
/// Bytes of one warm-up vertex of those channels.
constexpr uint32_t kWarmupVertexStride = 60;
constexpr uint32_t kWarmupVertexCount = 3;

/// One chunk of zeroed warm-up vertices on a device's transient geometry buffer, drawn once per
/// warmed pass.
struct WarmupGeometry
{
    TransientGeometryBuffer* buffer = nullptr;
    TransientGeometryChunk chunk;
};

/// Writes the chunk; false (draw nothing) when the buffer cannot give one.
bool PrepareWarmupGeometry(GfxDevice& device, WarmupGeometry& geometry);

/// Sets `context`'s keywords to `keywords`, applies `pass` with the shader's default properties and,
/// unless nothing was applied, draws the chunk once. True when the pass was applied.
bool WarmUpVariant(Shader& shader, ShaderPass& pass, const ShaderKeywordBits& keywords, const WarmupGeometry& geometry,
    GlobalShaderState& context);

/// The set of the named keywords: each name trimmed of blanks and tabs at both ends, empty ones
/// skipped, new names registered. Null `names` (or count 0) gives the empty set.
ShaderKeywordBits KeywordNamesToBits(const char* const* names, int32_t count);
