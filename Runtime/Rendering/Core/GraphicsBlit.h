#pragma once
// Blitting: drawing a source texture into a destination render texture (null = the back buffer)
// as one screen-filling quad with the passes of a material. Blit copies with a built-in copy
// material; BlitMaterial draws with a caller's material and one or all of its passes;
// Graphics::BlitMultiTap draws with one offset texture coordinate per tap, for blurs. Every
// operation leaves the device's matrices, the wireframe state and the keyword words of the given
// shader state as it found them, except the stereo keywords a two-eye destination sets. The
// keyword state is the GlobalShaderState whose keywords pass application ORs in (normally
// GetGlobalShaderState()). Main thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

class GlobalShaderState;
class Material;
class MaterialSharedState;
class RenderTexture;
class Shader;
class Texture;

/// The built-in blit materials, by kind.
enum BlitMaterialKind : int32_t
{
    /// "Hidden/BlitCopy": colour sources.
    kBlitMaterialCopy = 0,
    /// "Hidden/VR/BlitTexArraySlice": one slice of a texture array.
    kBlitMaterialTexArraySlice = 1,
    /// "Hidden/BlitCopyDepth": depth sources.
    kBlitMaterialCopyDepth = 2,
    /// "Hidden/ConvertTexture": texture conversion.
    kBlitMaterialConvertTexture = 3,
    kBlitMaterialKindCount = 4,
};

/// Bits of the flags word of BlitMaterial and BlitWithPasses.
enum BlitFlags : uint32_t
{
    /// Make the destination the active render target before drawing.
    kBlitFlagSetRenderTarget = 1,
    /// Bind the source as "_MainTex" (with its scale-offset) in the draw's sheet.
    kBlitFlagBindMainTexture = 2,
    /// Keep the current viewport when the destination is activated.
    kBlitFlagKeepViewport = 4,
};

/// The texcoord units a multi-tap draw may use; taps beyond it are dropped.
constexpr int32_t kBlitMultiTapMaxTaps = 8;

/// The built-in material of `kind`, made on first use on the shader found by name (hide flags
/// 61). Null with "Unable to blit. Shader is not yet initialized!" when the shader is not found
/// (the next call tries again); null without a message for a kind out of range.
Material* GetBlitMaterial(int32_t kind);
/// Forgets the built-in materials without destroying them (runtime clean-up, test fixtures).
void ForgetBlitMaterials();

/// Copies `source` into `destination` with the copy material (the depth copy for a depth
/// texture), every pass. A null source with a destination copies the active target's current
/// region into it; equal source and destination (both null included) do nothing.
void Blit(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    Vector2f scale = Vector2f(1.0f, 1.0f), Vector2f offset = Vector2f(0.0f, 0.0f), bool keepViewport = false);

/// Draws the quad with `material`'s pass `pass` (-1 = every pass); `flags` are BlitFlags
/// ("_MainTex" binding added when the material has that property), `cubeFace` -1 = none.
void BlitMaterial(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    Material& material, int32_t pass, uint32_t flags, int32_t cubeFace, Vector2f scale = Vector2f(1.0f, 1.0f),
    Vector2f offset = Vector2f(0.0f, 0.0f));

/// The worker of Blit and BlitMaterial, over a material's shared state (built), its name (for
/// messages) and its shader. A pass outside -1 .. count - 1 reports "Invalid pass number (%d) for
/// Graphics.Blit (Material \"%s\" with %d passes)" and touches nothing.
void BlitWithPasses(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    MaterialSharedState& shared, const char* materialName, Shader& shader, int32_t pass, uint32_t flags, int32_t cubeFace,
    Vector2f scale, Vector2f offset);

namespace Graphics
{
/// Draws every pass of `material` into `destination` (always made active) in immediate mode,
/// texcoord unit j carrying corner + taps[j] x the source's texel step. "_BlurOffsets" is left at
/// (tap 0, 0, v at the bottom) on the material and its "_MainTex" emptied. At most
/// kBlitMultiTapMaxTaps taps are used.
void BlitMultiTap(GlobalShaderState& keywords, Texture* source, RenderTexture* destination, int32_t depthSlice,
    Material& material, int32_t tapCount, const Vector2f* taps, int32_t cubeFace);
} // namespace Graphics
