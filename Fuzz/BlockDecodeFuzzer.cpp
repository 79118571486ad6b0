// Block decoding of any blocks at any level size: every write of a decoder lands inside the
// block-rounded destination (guard bytes around it stay as they were), decoding twice gives the
// same pixels, and the device layer's decode entry, whose destination is exactly the level's
// size, writes nothing past it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/GfxDevice/Services/ImageConversionServices.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Runtime/Rendering/Textures/TextureImageConversion.h"

namespace
{
constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

struct Choice
{
    int32_t source;
    int32_t destination;
    size_t blockBytes;
    size_t pixelBytes;
};

constexpr Choice kChoices[] = {
    {kTexFormatDXT1, kTexFormatRGBA32, 8, 4}, {kTexFormatDXT3, kTexFormatRGBA32, 16, 4},
    {kTexFormatDXT5, kTexFormatRGBA32, 16, 4}, {kTexFormatBC4, kTexFormatRGBA32, 8, 4},
    {kTexFormatBC5, kTexFormatRGBA32, 16, 4}, {kTexFormatBC7, kTexFormatRGBA32, 16, 4},
    {kTexFormatBC6H, kTexFormatRGBA32, 16, 4}, {kTexFormatBC6H, kTexFormatRGBAHalf, 16, 8},
    {kTexFormatBC6H, kTexFormatRGBAFloat, 16, 16},
};

void CheckGuards(const std::vector<uint8_t>& buffer, size_t payload)
{
    for (size_t i = 0; i < kGuard; ++i)
    {
        QUELT_FUZZ_CHECK(buffer[i] == kGuardByte, "a decoder wrote before its destination");
        QUELT_FUZZ_CHECK(buffer[kGuard + payload + i] == kGuardByte, "a decoder wrote past its destination");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    static const bool tables = (InitHalfConversionTables(), true);
    (void)tables;
    const Choice& choice = kChoices[data[0] % (sizeof(kChoices) / sizeof(kChoices[0]))];
    const int32_t width = 1 + data[1] % 70;
    const int32_t height = 1 + data[2] % 70;
    const int32_t extraRow = data[3] % 3; // destination rows may be longer than the blocks
    data += 4;
    size -= 4;

    const size_t across = (size_t(width) + 3) / 4, down = (size_t(height) + 3) / 4;
    std::vector<uint8_t> blocks(across * down * choice.blockBytes, 0);
    std::memcpy(blocks.data(), data, std::min(size, blocks.size()));

    const int32_t rowPixels = int32_t(across * 4) + extraRow * 4;
    const size_t payload = size_t(rowPixels) * down * 4 * choice.pixelBytes;
    std::vector<uint8_t> first(payload + 2 * kGuard, kGuardByte);
    std::vector<uint8_t> second(first);
    QUELT_FUZZ_CHECK(DecodeCompressedBlocksToPixels(choice.source, choice.destination, width, height, blocks.data(),
                         rowPixels, int32_t(down * 4), first.data() + kGuard),
        "a decodable format was refused");
    CheckGuards(first, payload);
    DecodeCompressedBlocksToPixels(choice.source, choice.destination, width, height, blocks.data(), rowPixels,
        int32_t(down * 4), second.data() + kGuard);
    QUELT_FUZZ_CHECK(first == second, "decoding twice gave different pixels");

    // The device entry writes width x height pixels only.
    const ImageConversionServices& services = GetTextureImageConversionServices();
    const size_t exact = size_t(width) * size_t(height) * choice.pixelBytes;
    std::vector<uint8_t> cut(exact + 2 * kGuard, kGuardByte);
    QUELT_FUZZ_CHECK(services.decodeCompressedBlocksToRGBA(choice.source, choice.destination, width, height,
                         blocks.data(), width, height, cut.data() + kGuard),
        "the device entry refused a decodable pair");
    CheckGuards(cut, exact);
    // The device entry shows DXT1 opaque, as the format reads where a device holds it.
    if (choice.source == kTexFormatDXT1)
        for (size_t i = 3; i < payload; i += 4)
            first[kGuard + i] = 255;
    for (int32_t y = 0; y < height; ++y)
        QUELT_FUZZ_CHECK(std::memcmp(cut.data() + kGuard + size_t(y) * size_t(width) * choice.pixelBytes,
                             first.data() + kGuard + size_t(y) * size_t(rowPixels) * choice.pixelBytes,
                             size_t(width) * choice.pixelBytes) == 0,
            "the cut level differs from the whole-block decode");
    return 0;
}
