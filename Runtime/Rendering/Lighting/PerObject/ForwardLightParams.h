#pragma once
// The light built-ins and keywords a forward pass draws with: the main light or one additive light
// ("_WorldSpaceLightPos0", "_LightColor0", "quelt_WorldToLight", "_LightTexture0"), the four vertex
// lights ("quelt_4LightPosX0" ... "quelt_LightColor0".."3") and the eight-light arrays of vertex-lit
// passes ("quelt_LightPosition0".."7" ...), with the light-type keywords and "VERTEXLIGHT_ON".
//
// Values go into the device's built-in block through the loop's batcher (which draws its pending
// items first and queues the value for the next draws), through a ForwardLightBindings that leaves
// out a value the block already holds: objects that share their lights upload each value once.
// The thread of the batcher's loop.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID
#include "Runtime/Rendering/Lighting/PerObject/PerObjectLightingBuiltins.h" // the light indices and keywords

class GfxDevice;
class GlobalShaderState;
class Matrix4x4f;
class RenderBatcher;
struct ShaderKeywordBits;
struct ForwardLightSet;
struct RectInt;
struct Rectf;
struct LightShaderRecord;
struct SharedLightData;
struct Vector4f;

/// Lights of the eight-light arrays.
constexpr int32_t kForwardEightLightCount = 8;

/// Writes light built-ins through a batcher, skipping values the device's block already holds
/// (compared bit for bit, so NaN and -0 count as changes only when their bits differ).
class ForwardLightBindings
{
public:
    explicit ForwardLightBindings(RenderBatcher& batcher) : m_Batcher(batcher) {}

    void SetVector(int32_t index, const Vector4f& value);
    void SetMatrix(int32_t index, const Matrix4x4f& value);
    /// Values actually written since construction.
    uint32_t GetUploadCount() const { return m_UploadCount; }
    RenderBatcher& GetBatcher() const { return m_Batcher; }

private:
    RenderBatcher& m_Batcher;
    uint32_t m_UploadCount = 0;
};

/// What "_LightTexture0" takes for a light without a cookie of its own; an id of 0 binds nothing.
struct ForwardLightDefaultTextures
{
    TextureID spotCookie = 0;
    int32_t spotCookieDimension = 2;
    TextureID pointTexture = 0;
    int32_t pointTextureDimension = 2;
};

/// Clears the five light-type keywords: SPOT, DIRECTIONAL(_COOKIE), POINT(_COOKIE).
void ClearLightTypeKeywords(ShaderKeywordBits& keywords);
/// Clears the five light-type keywords, then sets the light's: SPOT, DIRECTIONAL(_COOKIE),
/// POINT(_COOKIE); none for an area light.
void SetLightTypeKeywords(GlobalShaderState& context, const SharedLightData& light);
/// "_LightColor0" = the light's shader colour times `multiplier`; "_LightTexture0" = its cookie, or
/// the default for its type (a directional light has none).
void SetupLightShaderColorAndCookie(const SharedLightData& light, ForwardLightBindings& bindings,
    GlobalShaderState& context, const ForwardLightDefaultTextures& defaults, float multiplier);
/// One additive light: position or direction, light matrix, keywords, colour and cookie.
void SetupForwardAddLight(const SharedLightData& light, ForwardLightBindings& bindings, GlobalShaderState& context,
    const ForwardLightDefaultTextures& defaults, float multiplier);
/// A set's vertex lights ("VERTEXLIGHT_ON" with at least one) and its main light (zero without).
void SetupVertexAndMainLights(const ForwardLightSet& set, ForwardLightBindings& bindings, GlobalShaderState& context,
    const ForwardLightDefaultTextures& defaults);
/// Vertex-lit mode: the set's first eight lights, their colours faded, into the eight-light arrays.
void SetupVertexLitLights(const ForwardLightSet& set, ForwardLightBindings& bindings, GlobalShaderState& context);
/// Up to eight light records into the eight-light arrays in view space ("quelt_MatrixV" of the
/// device's block); empty slots get colour 0. Keywords: SPOT with a spot light, else POINT with a
/// local light.
void SetupShaderLightParams(int32_t count, const LightShaderRecord* records, ForwardLightBindings& bindings,
    GlobalShaderState& context);

/// The device's scissor rectangle from a light's screen rectangles (per eye: x, y, width, height in
/// viewport units): the active eye's in stereo, else the first, scaled by the viewport's size and,
/// with `addViewportOrigin`, moved by its corner, rounded to whole pixels. Returns what was set.
RectInt SetupLightScissorRect(const float rects[2][4], bool stereo, const Rectf& viewport, bool addViewportOrigin,
    GfxDevice& device);
/// Sets `rect` as the scissor rectangle, or switches scissoring off.
void SetupLightScissorEnabled(bool enable, const RectInt& rect, GfxDevice& device);
