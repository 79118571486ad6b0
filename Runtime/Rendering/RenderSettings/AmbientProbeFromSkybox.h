#pragma once
// The ambient probe of a skybox: the skybox material is drawn into the six faces of a small cube
// (a 64 x 64 temporary render texture, one face after the other), each face is read back and
// integrated against the order-2 spherical-harmonic basis with the diffuse convolution folded in,
// so the result serves directly as the scene's ambient probe. The render settings' environment
// update calls it for the skybox ambient mode. Main thread; every draw and read-back goes through
// the calling thread's graphics device.
#include <cstdint>

class Material;
class SphericalHarmonicsL2;

/// Clears `output`, then projects `skybox` into it. False, with `output` left zero, for a null
/// material, a device in an invalid state or no render texture to draw into. No messages.
bool RenderSkyboxToAmbientProbe(Material* skybox, SphericalHarmonicsL2& output);

// The steps the projection is made of, apart so that they can be checked alone.

/// Each cube face is this many texels wide and high.
constexpr int32_t kAmbientProbeFaceSize = 64;
constexpr int32_t kAmbientProbeFaceCount = 6;

/// One face of the cube: its view matrix has `a`, `b` and `f` as rows; texel (i, j) of the
/// read-back looks along normalize(a * s + b * t - f) with s = (2i + 1) / 64 - 1 and
/// t = (2j + 1) / 64 - 1. `sixSidedPass` is the pass that draws the face when the skybox has six.
struct AmbientProbeFace
{
    float a[3];
    float b[3];
    float f[3];
    int32_t sixSidedPass;
};

/// Faces +X, -X, +Y, -Y, +Z, -Z for `face` 0..5.
const AmbientProbeFace& GetAmbientProbeFace(int32_t face);

/// Whether read-back values are sRGB and must be made linear: the render texture stores sRGB, or
/// the active colour space (GetActiveColorSpace) is gamma (0).
bool AmbientProbeNeedsLinearConversion(bool renderTextureIsSRGB, int32_t activeColorSpace);

/// Integrates one face's read-back into `output`: `pixels` holds kAmbientProbeFaceSize rows of
/// kAmbientProbeFaceSize texels, row j (t) after row j - 1, in texture format `format` (ARGB32:
/// colour in bytes 1, 2, 3 over 255; ARGBFloat: the floats at bytes 4, 8, 12). The face's
/// coefficients, convolved, are added with the weight 4 pi / (sum of texel solid angles) / 6.
/// Converting makes each channel linear as GammaToLinearSpace does (exactly 1 kept, v^2.2 above).
/// False, adding nothing, for a face outside 0..5 or another format.
bool AddAmbientProbeFace(int32_t face, const uint8_t* pixels, int32_t format, bool convertToLinear,
    SphericalHarmonicsL2& output);
