#pragma once
// The step that warms one shader variant up: the pass is applied with the variant's keywords and
// one invisible triangle of zeroed vertices is drawn with it, so the device builds the program
// (and pipeline state) it would otherwise build at first use. Also the conversion of a list of
// keyword names into a keyword set. Thread of the device the caller draws on.
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"
#include "Runtime/GfxDevice/Geometry/TransientGeometryChunk.h"
#include "Runtime/Rendering/Core/DeviceMatrices.h"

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

/// What both warm-ups do around their draws: on the calling thread's device, a frame begun when
/// none is open (ended again by the destructor), nothing on the null device or a device in an
/// invalid state, the warm-up chunk written once, and the device matrices saved with the
/// full-screen orthographic projection (near -1, far 100) loaded, restored by the destructor.
class WarmupSession
{
public:
    WarmupSession();
    ~WarmupSession();
    WarmupSession(const WarmupSession&) = delete;
    WarmupSession& operator=(const WarmupSession&) = delete;

    /// The device can be drawn on and the chunk is written.
    bool CanDraw() const { return m_CanDraw; }
    const WarmupGeometry& GetGeometry() const { return m_Geometry; }

private:
    GfxDevice* m_Device = nullptr;
    bool m_BeganFrame = false;
    bool m_CanDraw = false;
    WarmupGeometry m_Geometry;
    SavedDeviceMatrices m_Matrices;
};

/// Sets `context`'s keywords to `keywords`, applies `pass` with the shader's default properties (none
/// for a null shader) and, unless nothing was applied, draws the chunk once. True when the pass was
/// applied.
bool WarmUpVariant(Shader* shader, ShaderPass& pass, const ShaderKeywordBits& keywords, const WarmupGeometry& geometry,
    GlobalShaderState& context);

/// Warms up every loaded shader's programs, each pass and program once even when shaders share
/// them, and prints "Shader warmup: %i shaders %i combinations %.3fs\n"; nothing (no message) on
/// the null device or when the device cannot draw.
void WarmupAllShaders();

/// The set of the named keywords: each name trimmed of blanks and tabs at both ends, empty ones
/// skipped, new names registered. Null `names` (or count 0) gives the empty set.
ShaderKeywordBits KeywordNamesToBits(const char* const* names, int32_t count);
