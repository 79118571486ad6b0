/*
 * Chooses a four-float decode vector by encoding kind, either plain or scaled by an intensity.
 * Both functions sort kinds through the same two predicates, so a kind added there changes both.
 * The scaled one falls back on the plain one for kinds it has no branch for.
 */
#include "Runtime/GfxDevice/Formats/HDRDecodeValues.h"

#include <bit>

#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector4.h"

namespace
{
// 2^2.2 and 5^2.2 with the exponent as the single-precision 2.2, and that 2.2 itself: shaders and
// baked data were tuned against these exact floats, so they are fixed by bit pattern rather than
// left to the platform's pow.
const float kHDRRangeTwoLinear = std::bit_cast<float>(0x4093088Du);
const float kHDRRangeFiveLinear = std::bit_cast<float>(0x4209F915u);
const float kHDRGammaExponent = std::bit_cast<float>(0x400CCCCDu);

bool IsRangeTwoKind(int32_t kind) { return kind == 1 || kind == 7; }
bool IsRangeFiveKind(int32_t kind) { return kind == 2 || kind == 5; }
} // namespace

// Linearising moves the range-two factor from 2 to about 4.59 and the range-five factor from 5 to
// about 34.49, where y also becomes 2.2. The other vectors ignore the flag.
void GetHDRDecodeValues(Vector4f& out, int32_t kind, bool linearise)
{
    if (IsRangeTwoKind(kind))
        out = linearise ? Vector4f(kHDRRangeTwoLinear, 1.0f, 0.0f, 0.0f) : Vector4f(2.0f, 1.0f, 0.0f, 0.0f);
    else if (IsRangeFiveKind(kind))
        out = linearise ? Vector4f(kHDRRangeFiveLinear, kHDRGammaExponent, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    else if (kind == kHDREncodingDoubleLDR)
        out = Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    else
        out = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

float GetHDRDecodeValuesWithIntensity(Vector4f& out, int32_t kind, bool linearise, int32_t activeColorSpace, float intensity)
{
    const float used = activeColorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    // Kind 2 at intensity 2, with linearise false and colour space 0, gives (10, 1, 0, 1). Kinds
    // reaching the last branch get an unscaled vector, so their intensity reaches the caller only
    // through the return value.
    if (kind == kHDREncodingNone)
        out = Vector4f(used, 1.0f, 0.0f, 0.0f);
    else if (IsRangeTwoKind(kind))
        out = Vector4f(linearise ? GammaToLinearSpace(2.0f * intensity) : 2.0f * intensity, 1.0f, 0.0f, 0.0f);
    else if (IsRangeFiveKind(kind))
        out = linearise ? Vector4f(kHDRRangeFiveLinear * GammaToLinearSpace(intensity), kHDRGammaExponent, 0.0f, 1.0f)
                        : Vector4f(5.0f * used, 1.0f, 0.0f, 1.0f);
    else
        GetHDRDecodeValues(out, kind, linearise);
    return used;
}
