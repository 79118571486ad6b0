// Image format conversion through the built-in converters: for any texel bytes of any size and any
// pair of graphics formats (DXT1 into 8-bit RGBA most of the time, the four basic formats often),
// conversion reads no more than the source image's size and writes no more than the destination's;
// DXT1 decodes texel for texel as its 4x4 blocks do, opaque, with blocks over the image's edge cut;
// a format converts into itself as a copy; 8-bit RGBA or BGRA converted into another basic format
// and back comes back unchanged; and a pair without converter answers false with the destination
// zero-filled. One input in four instead gives any 32-bit width, height and depth, as a damaged
// texture header may: the size of rows, images and mip chains of any format is then checked
// against exact arithmetic, and nothing of that size is allocated (a size past a size_t answers
// SIZE_MAX, one that is not positive 0).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Formats/BuiltinImageConversion.h"
#include "Runtime/GfxDevice/Formats/GraphicsFormatSizes.h"
#include "Runtime/GfxDevice/Formats/ImageFormatConversion.h"

namespace
{
bool IsDXT1(GraphicsFormat format)
{
    return format == kFormatRGBA_DXT1_UNorm || format == kFormatRGBA_DXT1_SRGB;
}

bool IsRGBA8(GraphicsFormat format)
{
    return format == kFormatR8G8B8A8_UNorm || format == kFormatR8G8B8A8_SRGB;
}

bool IsEightBit(GraphicsFormat format)
{
    return IsRGBA8(format) || format == kFormatB8G8R8A8_UNorm || format == kFormatB8G8R8A8_SRGB;
}

bool IsBasic(GraphicsFormat format)
{
    return IsEightBit(format) || format == kFormatR16G16B16A16_SFloat || format == kFormatR32G32B32A32_SFloat;
}

const GraphicsFormat kBasicFormats[] = {kFormatR8G8B8A8_UNorm, kFormatR8G8B8A8_SRGB, kFormatB8G8R8A8_UNorm,
    kFormatB8G8R8A8_SRGB, kFormatR16G16B16A16_SFloat, kFormatR32G32B32A32_SFloat};

// Every texel of every slice against the decode of its own block.
void CheckDXT1Decode(const std::vector<uint8_t>& blocks, const std::vector<uint8_t>& texels, int32_t width, int32_t height, int32_t depth)
{
    const size_t blocksWide = (size_t(width) + 3) / 4;
    const size_t sliceBlocks = ComputeLevelSize(width, height, kFormatRGBA_DXT1_UNorm);
    uint8_t decoded[16 * 4];
    for (int32_t z = 0; z < depth; ++z)
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
            {
                const size_t block = size_t(z) * sliceBlocks + ((size_t(y) / 4) * blocksWide + size_t(x) / 4) * 8;
                DecodeDXT1Block(blocks.data() + block, decoded);
                const uint8_t* expected = decoded + ((y % 4) * 4 + x % 4) * 4;
                const uint8_t* actual = texels.data() + ((size_t(z) * size_t(height) + size_t(y)) * size_t(width) + size_t(x)) * 4;
                QUELT_FUZZ_CHECK(std::memcmp(expected, actual, 4) == 0, "a DXT1 texel differs from the decode of its block");
                QUELT_FUZZ_CHECK(actual[3] == 255, "a DXT1 texel is not opaque");
            }
}
// The sizes of a header's dimensions, worked out in 128 bits.
void CheckSizeArithmetic(const uint8_t* data, size_t size)
{
    if (size < 17)
        return;
    int32_t dimensions[3];
    std::memcpy(dimensions, data + 5, sizeof(dimensions));
    const int32_t width = dimensions[0], height = dimensions[1], depth = dimensions[2];
    const GraphicsFormat format = GraphicsFormat(data[4] % kGraphicsFormatCount);
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    using Wide = unsigned __int128;
    const auto clamp = [](Wide value) { return value > Wide(SIZE_MAX) ? SIZE_MAX : size_t(value); };
    const auto blocks = [](int32_t texels, uint8_t extent) { return (Wide(uint32_t(texels)) + extent - 1) / extent; };

    const bool sized = desc.blockWidth != 0 && desc.blockHeight != 0;
    const size_t row = width > 0 && desc.blockWidth != 0 ? clamp(blocks(width, desc.blockWidth) * desc.blockSize) : 0;
    QUELT_FUZZ_CHECK(RowByteSizeOfFormat(width, format) == row, "a row's byte size is not its blocks' bytes");
    const size_t level = width > 0 && height > 0 && sized
        ? clamp(blocks(width, desc.blockWidth) * blocks(height, desc.blockHeight) * desc.blockSize)
        : 0;
    QUELT_FUZZ_CHECK(ComputeLevelSize(width, height, format) == level, "an image's byte size is not its blocks' bytes, saturated");
    const size_t image = depth > 0 ? clamp(Wide(uint32_t(depth)) * level) : 0;
    QUELT_FUZZ_CHECK(ComputeImageSize(width, height, depth, format) == image, "a volume's byte size is not its images' bytes, saturated");

    int32_t largest = std::max(width, std::max(height, depth));
    int32_t levels = 1;
    while (largest > 1)
    {
        largest /= 2;
        ++levels;
    }
    QUELT_FUZZ_CHECK(CountMipLevels(width, height, depth) == levels, "a mip chain does not halve its largest side down to one");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    if ((data[3] & 0x30) == 0x30)
    {
        CheckSizeArithmetic(data, size);
        return 0;
    }
    // Sizes below 64 x 64 x 4 keep every run quick; odd ones leave blocks over the edges.
    const int32_t width = 1 + data[0] % 64;
    const int32_t height = 1 + data[1] % 64;
    const int32_t depth = 1 + data[2] % 4;
    GraphicsFormat source = kFormatRGBA_DXT1_UNorm;
    GraphicsFormat destination = kFormatR8G8B8A8_UNorm;
    if ((data[3] & 3) == 1)
    {
        source = kBasicFormats[data[4] % 6];
        destination = kBasicFormats[data[5] % 6];
    }
    else if ((data[3] & 3) != 0)
    {
        source = (data[3] & 4) != 0 ? kFormatRGBA_DXT1_SRGB : kFormatRGBA_DXT1_UNorm;
        destination = (data[3] & 8) != 0 ? kFormatR8G8B8A8_SRGB : kFormatR8G8B8A8_UNorm;
    }
    else
    {
        source = GraphicsFormat(data[4] % kGraphicsFormatCount);
        destination = (data[3] & 4) != 0 ? source : GraphicsFormat(data[5] % kGraphicsFormatCount);
    }
    // Buffers of exactly the two image sizes, so that a read or write past either is caught; the
    // input's remaining bytes repeat over the source. Formats without a size have nothing to convert.
    const size_t sourceSize = ComputeImageSize(width, height, depth, source);
    const size_t destinationSize = ComputeImageSize(width, height, depth, destination);
    if (sourceSize == 0 || destinationSize == 0)
        return 0;
    const uint8_t* payload = data + 6;
    const size_t payloadSize = size - 6;
    std::vector<uint8_t> texels(sourceSize, 0);
    for (size_t i = 0; i < texels.size() && payloadSize > 0; ++i)
        texels[i] = payload[i % payloadSize];
    std::vector<uint8_t> converted(destinationSize, 0xCD);

    const bool done = ConvertImageFormat(source, texels.data(), destination, converted.data(), width, height, depth);
    if (source == destination)
    {
        QUELT_FUZZ_CHECK(done, "a format did not convert into itself");
        QUELT_FUZZ_CHECK(converted == texels, "a format converted into itself is not a copy");
    }
    else if (IsDXT1(source) && IsRGBA8(destination))
    {
        QUELT_FUZZ_CHECK(done, "DXT1 did not convert into 8-bit RGBA");
        CheckDXT1Decode(texels, converted, width, height, depth);
    }
    else if (IsBasic(source) && IsBasic(destination))
    {
        QUELT_FUZZ_CHECK(done, "a pair of basic formats did not convert");
        if (IsEightBit(source))
        {
            // Every 8-bit step survives halves and floats: it comes back as it was.
            std::vector<uint8_t> back(sourceSize, 0xCD);
            QUELT_FUZZ_CHECK(ConvertImageFormat(destination, converted.data(), source, back.data(), width, height, depth),
                "a pair of basic formats did not convert back");
            QUELT_FUZZ_CHECK(back == texels, "8-bit texels converted and back changed");
        }
    }
    else
    {
        QUELT_FUZZ_CHECK(!done, "a pair without converter answered true");
        for (uint8_t byte : converted)
            QUELT_FUZZ_CHECK(byte == 0, "a pair without converter left the destination unfilled");
    }
    return 0;
}
