#pragma once
// The high-quality resize of copy mode 3: Mitchell filtering on an axis that shrinks (the
// non-negative Mitchell kernel for high-range sources, so that no output overshoots below zero),
// cubic B-spline on an axis that grows or keeps its size, edges clamped, alpha taken as
// premultiplied, in linear or sRGB colour space. 8-bit and float images of the formats
// HighQuality copies work in. Any thread.
#include <cstdint>

struct ImageView;

/// Resizes `source` into `destination` (same format); colour space 0 linear, otherwise sRGB.
void ResizeImageInto(const ImageView& source, const ImageView& destination, int32_t colorSpace);

/// Resampling kernels of the project's own resampler.
enum ResampleKernel : int32_t
{
    kResampleCubicBSpline = 0,
    kResampleMitchell = 1,
    kResampleNonNegativeMitchell = 2,
};

/// The kernel's value at t (support 2).
float EvaluateResampleKernel(ResampleKernel kernel, float t);

/// The project's separable resampler over float pixels of `channels` components (alpha at
/// `alphaChannel`, or -1), rows `sourceStride` and `destinationStride` bytes apart; edges clamped.
/// sRGB colour space decodes colour channels before filtering and encodes them after.
void ResampleFloatImage(const float* source, int32_t sourceWidth, int32_t sourceHeight, int64_t sourceStride,
    float* destination, int32_t destinationWidth, int32_t destinationHeight, int64_t destinationStride,
    int32_t channels, int32_t alphaChannel, ResampleKernel horizontal, ResampleKernel vertical, bool sRGB);
