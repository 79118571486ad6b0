/*
 * Cleans up a rendered albedo or emission image: dilation spreads filled texels into empty
 * neighbours, then downsampling halves the size by averaging blocks of 2 x 2. The passes are
 * templates over a texel type that says how a channel is read, written and averaged, with one type
 * for bytes and one for half floats. PostProcessGIImage copies the image into a packed buffer,
 * runs all dilation passes before the first downsample, and writes the result to the destination.
 * Dilation reads one buffer, writes the other and swaps the two, while downsampling works in
 * place.
 */
#include "Runtime/GI/Enlighten/PostProcessing/GIImagePostProcessing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
// Four 8-bit channels: weights and colours in units of 1/255, written back truncated.
struct GIByteTexels
{
    using Channel = uint8_t;
    static bool Filled(const Channel* texel) { return texel[3] != 0; }
    static float Value(Channel channel) { return float(channel) / 255.0f; }
    static Channel Encode(float value)
    {
        // Clamps before the cast, so the value always fits a byte. A NaN fails both comparisons
        // and becomes 0.
        const float scaled = value * 255.0f;
        return scaled >= 255.0f ? 255 : scaled > 0.0f ? Channel(scaled) : 0;
    }
    static Channel Average(Channel a, Channel b, Channel c, Channel d)
    {
        // Summed in 32 bits, so four values of 255 do not overflow. The shift rounds down: 1, 2, 2
        // and 2 give 7 >> 2 = 1.
        return Channel((uint32_t(a) + b + c + d) >> 2);
    }
};

// Four half floats: weights are the alpha values themselves; NaN alpha counts as filled.
struct GIHalfTexels
{
    using Channel = uint16_t;
    // Written as a negated equality because NaN == 0 is false, which makes NaN filled. Negative
    // zero equals zero and counts as empty.
    static bool Filled(const Channel* texel) { return !(HalfToFloat(texel[3]) == 0.0f); }
    static float Value(Channel channel) { return HalfToFloat(channel); }
    static Channel Encode(float value) { return FloatToHalf(value); }
    static Channel Average(Channel a, Channel b, Channel c, Channel d)
    {
        return FloatToHalf((HalfToFloat(a) + HalfToFloat(b) + HalfToFloat(c) + HalfToFloat(d)) * 0.25f);
    }
};

// Runs one pass over the image and swaps the pointers, so current is the result afterwards.
// Reading and writing separate buffers limits the growth to one texel per pass; in place, a texel
// just filled would feed the next one.
template <class Texels>
void DilatePass(typename Texels::Channel*& current, typename Texels::Channel*& other, int32_t width, int32_t height,
    int32_t stride, const uint32_t* chartIds)
{
    using Channel = typename Texels::Channel;
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const int64_t index = int64_t(y) * stride + x;
            const Channel* texel = current + index * 4;
            Channel* out = other + index * 4;
            if (Texels::Filled(texel))
            {
                std::memcpy(out, texel, 4 * sizeof(Channel));
                continue;
            }
            // Chart IDs are packed by width, while the image rows are stride texels apart, hence
            // the two index forms.
            const uint32_t chart = chartIds != nullptr ? chartIds[int64_t(y) * width + x] : 0;
            float count = 0.0f;
            float weight = 0.0f;
            float colour[3] = {0.0f, 0.0f, 0.0f};
            // The 3 x 3 window is cut off at the image's edges, so a corner looks at 4 texels. The
            // centre is included but is empty, so it adds nothing.
            for (int32_t ny = std::max(0, y - 1); ny <= std::min(height - 1, y + 1); ++ny)
            {
                for (int32_t nx = std::max(0, x - 1); nx <= std::min(width - 1, x + 1); ++nx)
                {
                    if (chartIds != nullptr && chartIds[int64_t(ny) * width + nx] != chart)
                        continue;
                    const Channel* neighbour = current + (int64_t(ny) * stride + nx) * 4;
                    if (!Texels::Filled(neighbour))
                        continue;
                    const float alpha = Texels::Value(neighbour[3]);
                    count += 1.0f;
                    weight += alpha;
                    for (int c = 0; c < 3; ++c)
                        colour[c] += Texels::Value(neighbour[c]) * alpha;
                }
            }
            // With no filled neighbour nothing is written, and the texel keeps what the other
            // buffer held there. A caller has to give that buffer defined contents before the
            // first pass.
            if (count > 0.5f)
            {
                // Colour is weighted by alpha, and alpha is the plain mean of the filled
                // neighbours. Red 1 at alpha 1 beside red 0 at alpha 0.5 gives count 2, weight
                // 1.5, red 1 / 1.5 = 0.67 and alpha 0.75.
                for (int c = 0; c < 3; ++c)
                    out[c] = Texels::Encode(colour[c] / weight);
                out[3] = Texels::Encode(weight / count);
            }
        }
    }
    std::swap(current, other);
}

template <class Texels>
void DownsamplePass(typename Texels::Channel* buffer, int32_t width, int32_t height, int32_t stride)
{
    using Channel = typename Texels::Channel;
    // Odd sizes round down and the last column or row is dropped: 5 x 3 becomes 2 x 1. The stride
    // is halved as well, so the output rows move closer together.
    const int32_t outWidth = width / 2;
    const int32_t outHeight = height / 2;
    const int32_t outStride = stride / 2;
    // Output texel (x, y) lies at or before the first input texel it reads, so in place is safe.
    for (int32_t y = 0; y < outHeight; ++y)
    {
        const Channel* row0 = buffer + int64_t(2 * y) * stride * 4;
        const Channel* row1 = row0 + int64_t(stride) * 4;
        Channel* out = buffer + int64_t(y) * outStride * 4;
        for (int32_t x = 0; x < outWidth; ++x)
        {
            // One output texel covers two input texels of four channels in each row, hence the
            // step of 8.
            const Channel* a = row0 + 8 * x;
            const Channel* b = row1 + 8 * x;
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] = Texels::Average(a[c], a[4 + c], b[c], b[4 + c]);
        }
    }
}

template <class Texels>
bool PostProcessGIImage(const ImageView& image, int32_t downsamplePasses, int32_t dilationPasses, void* destination,
    const GIChartMap* chartMap)
{
    using Channel = typename Texels::Channel;
    constexpr int64_t kTexelBytes = 4 * sizeof(Channel);
    int32_t width = image.width;
    int32_t height = image.height;
    // Rows may be padded but not shorter than their texels, or the copy below would read beyond a
    // row.
    if (width <= 0 || height <= 0 || image.data == nullptr || destination == nullptr || image.rowBytes < width * kTexelBytes)
        return false;
    const size_t bytes = size_t(int64_t(width) * height * kTexelBytes);
    Channel* current = static_cast<Channel*>(AllocateMemory(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    Channel* other = static_cast<Channel*>(AllocateMemory(bytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // Dilation swaps current and other, so the original addresses are kept here for freeing, in
    // reverse order of allocation.
    Channel* const blocks[2] = {current, other};
    // Gives defined contents to the texels the first dilation pass does not write.
    std::memset(other, 0, bytes);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(reinterpret_cast<uint8_t*>(current) + int64_t(y) * width * kTexelBytes,
            static_cast<const uint8_t*>(image.data) + int64_t(y) * image.rowBytes, size_t(width * kTexelBytes));
    // A map of another size would be read out of its bounds: it is not this image's.
    const uint32_t* chartIds = chartMap != nullptr && chartMap->Matches(width, height) ? chartMap->m_ChartIds : nullptr;
    for (int32_t pass = 0; pass < dilationPasses; ++pass)
        DilatePass<Texels>(current, other, width, height, width, chartIds);
    // Every pass halves the size, down to nothing: the destination holds the halved size, so an
    // image too small for its passes must not write more than that.
    for (int32_t pass = 0; pass < downsamplePasses; ++pass)
    {
        // The width serves as the stride because the buffer is packed, and it stays packed: a
        // width of 5 gives rows of 2 texels, 2 apart.
        DownsamplePass<Texels>(current, width, height, width);
        width /= 2;
        height /= 2;
    }
    // Copies the final size only: 8 x 8 after one downsample is 16 texels, 64 bytes for albedo or
    // 128 for emission. If a side has reached 0, nothing is copied.
    std::memcpy(destination, current, size_t(int64_t(width) * height * kTexelBytes));
    FreeMemory(blocks[1], kMemTempAlloc);
    FreeMemory(blocks[0], kMemTempAlloc);
    return true;
}
} // namespace

// The pointers are taken by reference because the pass swaps them: the caller finds the result in
// current and must not rely on the addresses it passed in.
void DilateGIImage(uint8_t*& current, uint8_t*& other, int32_t width, int32_t height, int32_t stride,
    const uint32_t* chartIds)
{
    DilatePass<GIByteTexels>(current, other, width, height, stride, chartIds);
}

void DilateGIImage(uint16_t*& current, uint16_t*& other, int32_t width, int32_t height, int32_t stride,
    const uint32_t* chartIds)
{
    DilatePass<GIHalfTexels>(current, other, width, height, stride, chartIds);
}

// Overwrites the front of the buffer with the smaller image, whose rows are stride / 2 texels
// apart.
void DownsampleGIImage(uint8_t* buffer, int32_t width, int32_t height, int32_t stride)
{
    DownsamplePass<GIByteTexels>(buffer, width, height, stride);
}

void DownsampleGIImage(uint16_t* buffer, int32_t width, int32_t height, int32_t stride)
{
    DownsamplePass<GIHalfTexels>(buffer, width, height, stride);
}

// For images of four 8-bit channels; returns false, with the destination untouched, when the image
// or destination is unusable.
bool PostProcessGIAlbedoImage(const ImageView& image, int32_t downsamplePasses, int32_t dilationPasses,
    void* destination, const GIChartMap* chartMap)
{
    return PostProcessGIImage<GIByteTexels>(image, downsamplePasses, dilationPasses, destination, chartMap);
}

// The same steps for four half floats, so the destination needs 8 bytes for each remaining texel.
bool PostProcessGIEmissionImage(const ImageView& image, int32_t downsamplePasses, int32_t dilationPasses,
    void* destination, const GIChartMap* chartMap)
{
    return PostProcessGIImage<GIHalfTexels>(image, downsamplePasses, dilationPasses, destination, chartMap);
}
