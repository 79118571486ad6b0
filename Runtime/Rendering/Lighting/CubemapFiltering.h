#pragma once
// The cube render texture filters of reflection probes: blending two cubemaps into a third and
// turning a freshly rendered cubemap into a chain of increasingly blurred mips, at once or spread
// over several calls. Both draw each face of each mip with one immediate-mode quad whose texture
// coordinates are the face's corner directions. The three materials ("Hidden/CubeBlend",
// "Hidden/CubeBlur", "Hidden/CubeCopy") are made on first use and kept for the run. Main thread.
#include <cstdint>

class GfxDevice;
class Material;
class RenderTexture;
class ShaderParameterSheet;
class Texture;

/// What one call draws with: the material whose pass 0 is set, the vertex channels that pass
/// returned (-1 before), the per-draw properties applied after the pass (emptied after each draw)
/// and the device.
struct CubemapDrawContext
{
    Material* material = nullptr;
    int32_t reserved = 0;
    int32_t channels = -1;
    ShaderParameterSheet* sheet = nullptr;
    GfxDevice* device = nullptr;

    /// Makes `newMaterial` current with its pass 0 set (nothing when it already is).
    void SetMaterial(Material* newMaterial);
};

/// Draws face `face` (0..5) of mip `mip` of `target` at depth `z`: the face becomes the active
/// target, the sheet is applied to the current program and emptied, then one quad.
void DrawCubeFace(GfxDevice& device, CubemapDrawContext& context, RenderTexture& target, int32_t mip, int32_t face,
    float z);

/// Blends `a` and `b` (either may be null) by `weight` clamped to [0, 1] into every face of every
/// mip of `destination` (mip 0 only when it has no mips or generates them itself). The three
/// values stay on the blend material. False when the blend shader is missing or `destination` is
/// null.
bool BlendReflectionCubemaps(Texture* a, Texture* b, RenderTexture* destination, float weight);

/// Blurs the mip chain of `a` with `b` as scratch, mips `firstMip`..`lastMip` (0xFFFFFFFF: all) of
/// the faces in `faceMask`; with `finish` a completed chain is resampled into `a`'s mips.
/// -1 for a null texture or a missing shader; 1 when the call completed the chain for face 5,
/// else 0.
int32_t ConvolveCubemapMips(RenderTexture* a, RenderTexture* b, bool skipPrepCopy, int32_t faceMask, uint32_t firstMip,
    uint32_t lastMip, bool finish);

/// The mip level read when mip `mip` (1 or more) of a `width`-wide cube is resampled from the
/// blurred chain; 7 for its 1 x 1 mip and past the chain.
float GetCubemapResampleLevel(int32_t width, int32_t mip);

/// The blend material with the values the last blend left on it, made first when needed; null
/// when "Hidden/CubeBlend" is missing.
Material* GetCubemapBlendMaterial();

/// Destroys the three kept materials (runtime clean-up and test fixtures); the next call makes
/// them again.
void DestroyCubemapFilterMaterials();
