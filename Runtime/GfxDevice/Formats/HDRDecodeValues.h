#pragma once
// The decode vector of a texture that keeps high-range colour in an 8-bit encoding: shaders
// multiply the sampled value by it (its "_HDR" companion vector, lightmaps, reflection probes).
// Pure functions of the encoding kind (a texture's lightmap format) and the colour situation;
// any thread.
#include <cstdint>

struct Vector4f;

/// Encoding kinds with a decode of their own; every other kind decodes as (1, 1, 0, 0).
enum HDREncodingKind : int32_t
{
    kHDREncodingNone = 0,
    kHDREncodingRGBM2 = 1, // also 7
    kHDREncodingRGBM5 = 2, // also 5
    kHDREncodingDoubleLDR = 4,
};

/// Fills `out` with the decode vector of `kind`. `linearise` is set when the active colour space is
/// linear and the texture's data are gamma-encoded: the range factor is then raised to 2.2.
void GetHDRDecodeValues(Vector4f& out, int32_t kind, bool linearise);
/// The same scaled by an intensity (reflection probes, the default reflection). The intensity is
/// converted from gamma when `activeColorSpace` is 1 (linear); returns the intensity as used.
float GetHDRDecodeValuesWithIntensity(Vector4f& out, int32_t kind, bool linearise, int32_t activeColorSpace, float intensity);
