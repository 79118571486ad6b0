/*
 * Resizes images with wide filters, choosing between stb_image_resize and a resampler of its own.
 * ResizeImageInto first brings both views into a layout the resamplers accept, calling itself on
 * packed copies where needed, then picks a filter per axis. ResampleFloatImage decodes the source,
 * filters it horizontally into an intermediate image and then vertically into the destination,
 * with per-pixel weights that Contributions prepares once for each axis.
 */
#include "Runtime/Rendering/Textures/ImageResize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <stb_image_resize.h>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
struct ChannelSetup
{
    int channels;
    int alpha; // -1: none
    bool isFloat;
};

// Describes the channel layout the resamplers need. False means the format cannot be resized here;
// `setup` is then left unset and must not be read.
bool SetupOf(int32_t format, ChannelSetup& setup)
{
    switch (format)
    {
        case kTexFormatAlpha8: setup = {1, 0, false}; return true;
        case kTexFormatRGB24:
        case kTexFormatBGR24: setup = {3, -1, false}; return true;
        case kTexFormatRGBA32:
        case kTexFormatBGRA32: setup = {4, 3, false}; return true;
        case kTexFormatARGB32: setup = {4, 0, false}; return true;
        case kTexFormatARGBFloat: setup = {4, 0, true}; return true;
        case kTexFormatRGBAFloat: setup = {4, 3, true}; return true;
        case kTexFormatRGBFloat: setup = {3, -1, true}; return true;
        default: return false;
    }
}

float SRGBToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float LinearToSRGB(float v)
{
    // Negative values take the linear branch, so pow never sees a negative base. Nothing is
    // clamped, and values above 1 continue along the same curve.
    return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}

// Contributions of source pixels to one output pixel.
struct Contribution
{
    int32_t first;
    std::vector<float> weights;
};

// When shrinking, the kernel is stretched to cover 2 / scale source pixels on each side. From 8
// pixels to 4, scale is 0.5 and the radius 4; output 0 has its center at 1.0 and collects pixels
// -3 to 5, the last with weight 0 because (5.5 - 1) x 0.5 is beyond 2. Indices may lie outside the
// image, and the caller clamps them.
std::vector<Contribution> Contributions(ResampleKernel kernel, int32_t sourceSize, int32_t destinationSize)
{
    const double scale = double(destinationSize) / double(sourceSize);
    const double radius = scale < 1.0 ? 2.0 / scale : 2.0;
    const double kernelScale = scale < 1.0 ? scale : 1.0;
    std::vector<Contribution> result(static_cast<size_t>(destinationSize));
    for (int32_t o = 0; o < destinationSize; ++o)
    {
        const double center = (o + 0.5) / scale; // in source pixel units, pixel i spans [i, i + 1)
        const int32_t first = int32_t(std::floor(center - radius));
        const int32_t last = int32_t(std::ceil(center + radius));
        Contribution& c = result[size_t(o)];
        c.first = first;
        double total = 0;
        for (int32_t i = first; i <= last; ++i)
        {
            const float w = EvaluateResampleKernel(kernel, float((i + 0.5 - center) * kernelScale));
            c.weights.push_back(w);
            total += w;
        }
        // Kernel samples rarely add up to exactly 1; dividing by their sum keeps a flat area at
        // its value.
        if (total != 0)
            for (float& w : c.weights)
                w = float(w / total);
    }
    return result;
}
} // namespace

float EvaluateResampleKernel(ResampleKernel kernel, float t)
{
    const float x = std::fabs(t);
    // This cut-off must come before the switch: the lifted kernel below would otherwise be
    // non-zero at any distance.
    if (x >= 2.0f)
        return 0.0f;
    switch (kernel)
    {
        case kResampleCubicBSpline:
            return x < 1.0f ? (4.0f + x * x * (3.0f * x - 6.0f)) / 6.0f : (8.0f + x * (-12.0f + x * (6.0f - x))) / 6.0f;
        case kResampleMitchell:
            return x < 1.0f ? (16.0f + x * x * (21.0f * x - 36.0f)) / 18.0f
                            : (32.0f + x * (-60.0f + x * (36.0f - 7.0f * x))) / 18.0f;
        case kResampleNonNegativeMitchell:
        default:
            // Mitchell dips to about -0.036 near 1.43. Adding 2/27 over the support of width 4
            // lifts it above zero and raises its integral from 1 to 35/27, which the factor 27/35
            // brings back to 1.
            return (EvaluateResampleKernel(kResampleMitchell, x) + 2.0f / 27.0f) * (27.0f / 35.0f);
    }
}

void ResampleFloatImage(const float* source, int32_t sourceWidth, int32_t sourceHeight, int64_t sourceStride,
    float* destination, int32_t destinationWidth, int32_t destinationHeight, int64_t destinationStride,
    int32_t channels, int32_t alphaChannel, ResampleKernel horizontal, ResampleKernel vertical, bool sRGB)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0 || channels <= 0)
        return;
    // Rows may start at any byte (padded rows): pixels are read and written bytewise.
    const auto rowOf = [](const void* base, int64_t stride, int64_t y) {
        return static_cast<const uint8_t*>(base) + y * stride;
    };
    const auto load = [](const uint8_t* row, int64_t i) {
        float f;
        std::memcpy(&f, row + i * 4, 4);
        return f;
    };
    // Source rows in working form (colour decoded), then filtered horizontally.
    std::vector<float> decoded(size_t(sourceWidth) * size_t(sourceHeight) * size_t(channels));
    // The whole source is read here before the destination is first written, so the two may share
    // memory.
    for (int32_t y = 0; y < sourceHeight; ++y)
    {
        const uint8_t* in = rowOf(source, sourceStride, y);
        float* out = &decoded[size_t(y) * size_t(sourceWidth) * size_t(channels)];
        // i % channels is the component index. With alphaChannel -1 nothing matches, so all
        // components are decoded.
        for (int64_t i = 0; i < int64_t(sourceWidth) * channels; ++i)
            out[i] = sRGB && int32_t(i % channels) != alphaChannel ? SRGBToLinear(load(in, i)) : load(in, i);
    }
    const std::vector<Contribution> across = Contributions(horizontal, sourceWidth, destinationWidth);
    const std::vector<Contribution> down = Contributions(vertical, sourceHeight, destinationHeight);
    std::vector<float> wide(size_t(destinationWidth) * size_t(sourceHeight) * size_t(channels), 0.0f);
    for (int32_t y = 0; y < sourceHeight; ++y)
        for (int32_t x = 0; x < destinationWidth; ++x)
        {
            const Contribution& c = across[size_t(x)];
            float* out = &wide[(size_t(y) * size_t(destinationWidth) + size_t(x)) * size_t(channels)];
            for (size_t k = 0; k < c.weights.size(); ++k)
            {
                // Clamping repeats the edge pixel for weights that reach past the border.
                const int32_t sx = std::clamp(c.first + int32_t(k), 0, sourceWidth - 1);
                const float* in = &decoded[(size_t(y) * size_t(sourceWidth) + size_t(sx)) * size_t(channels)];
                for (int32_t ch = 0; ch < channels; ++ch)
                    out[ch] += in[ch] * c.weights[k];
            }
        }
    for (int32_t y = 0; y < destinationHeight; ++y)
    {
        uint8_t* out = const_cast<uint8_t*>(rowOf(destination, destinationStride, y));
        const Contribution& c = down[size_t(y)];
        for (int32_t x = 0; x < destinationWidth; ++x)
            for (int32_t ch = 0; ch < channels; ++ch)
            {
                float sum = 0.0f;
                for (size_t k = 0; k < c.weights.size(); ++k)
                {
                    const int32_t sy = std::clamp(c.first + int32_t(k), 0, sourceHeight - 1);
                    sum += wide[(size_t(sy) * size_t(destinationWidth) + size_t(x)) * size_t(channels) + size_t(ch)] * c.weights[k];
                }
                // Encoding waits until both filter passes are done, so that they add up linear
                // light. Alpha was never decoded and is written as filtered.
                const float value = sRGB && ch != alphaChannel ? LinearToSRGB(sum) : sum;
                std::memcpy(out + (int64_t(x) * channels + ch) * 4, &value, 4);
            }
    }
}

void ResizeImageInto(const ImageView& source, const ImageView& destination, int32_t colorSpace)
{
    ChannelSetup setup;
    if (source.data == nullptr || destination.data == nullptr || source.format != destination.format ||
        !SetupOf(source.format, setup))
        return;
    // The resamplers take rows that run downwards and, for float pixels, start at float
    // boundaries: other views go through packed images of their own.
    const auto packed = [&](const ImageView& view) {
        return view.rowBytes > 0 && (!setup.isFloat || view.rowBytes % 4 == 0);
    };
    // If both views need repacking, the source is handled first and the nested call then handles
    // the destination. CopyConverted follows negative row bytes, so an upside-down view is read
    // and written in its own row order.
    if (!packed(source))
    {
        Image copy(source.width, source.height, source.format);
        CopyConverted(source, copy, kImageCopyNoScale);
        ResizeImageInto(copy, destination, colorSpace);
        return;
    }
    if (!packed(destination))
    {
        Image resized(destination.width, destination.height, destination.format);
        ResizeImageInto(source, resized, colorSpace);
        CopyConverted(resized, destination, kImageCopyNoScale);
        return;
    }
    // An axis that keeps its size counts as growing. It is still filtered, and slightly softened:
    // the B-spline weighs a pixel 2/3 and each neighbour 1/6.
    const bool shrinkX = destination.width < source.width;
    const bool shrinkY = destination.height < source.height;
    const bool highRange = FormatIsHighRange(source.format);
    // The float casts below rely on the high-range formats that SetupOf accepts being float
    // formats.
    if (highRange && (shrinkX || shrinkY))
    {
        // The library has no non-negative Mitchell filter: high-range images that shrink go
        // through the project's own resampler.
        ResampleFloatImage(static_cast<const float*>(source.data), source.width, source.height, source.rowBytes,
            static_cast<float*>(destination.data), destination.width, destination.height, destination.rowBytes,
            setup.channels, setup.alpha, shrinkX ? kResampleNonNegativeMitchell : kResampleCubicBSpline,
            shrinkY ? kResampleNonNegativeMitchell : kResampleCubicBSpline, colorSpace != 0);
        return;
    }
    // The premultiplied flag stops the library from weighting colour by alpha itself. An alpha
    // index of -1 is its value for no alpha channel.
    stbir_resize(source.data, source.width, source.height, source.rowBytes, destination.data, destination.width,
        destination.height, destination.rowBytes, setup.isFloat ? STBIR_TYPE_FLOAT : STBIR_TYPE_UINT8, setup.channels,
        setup.alpha, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP,
        shrinkX ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE, shrinkY ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE,
        colorSpace != 0 ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr);
}
