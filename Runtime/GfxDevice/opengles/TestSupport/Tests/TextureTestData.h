#pragma once
// Texel data of the GL texture tests and the scene harness's textures scene: RGBA8 patterns that
// differ per image, level and texel, a DXT1 block writer, and a small RGB DXT1 decoder of the
// tests' own, independent of the device's converter. Header only; any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace TextureTestData
{
/// RGBA8 texels of one image of one level (`depth` slices), distinct per image, level and position.
inline std::vector<uint8_t> Pattern(int32_t width, int32_t height, int32_t depth, int32_t image, int32_t level)
{
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * size_t(depth) * 4);
    for (size_t i = 0; i < texels.size() / 4; ++i)
    {
        texels[i * 4 + 0] = uint8_t(i * 7 + 3);
        texels[i * 4 + 1] = uint8_t(image * 40 + 11);
        texels[i * 4 + 2] = uint8_t(level * 50 + 5);
        texels[i * 4 + 3] = uint8_t(255 - i);
    }
    return texels;
}

/// Appends the RGBA8 chain of `mipCount` levels of one image.
inline void AppendChain(std::vector<uint8_t>& out, int32_t width, int32_t height, int32_t depth, int32_t image, int32_t mipCount)
{
    for (int32_t level = 0; level < mipCount; ++level)
    {
        const int32_t w = width >> level > 0 ? width >> level : 1;
        const int32_t h = height >> level > 0 ? height >> level : 1;
        const int32_t d = depth >> level > 0 ? depth >> level : 1;
        const std::vector<uint8_t> texels = Pattern(w, h, d, image, level);
        out.insert(out.end(), texels.begin(), texels.end());
    }
}

/// One DXT1 block: two RGB565 end points and sixteen 2-bit indices, little-endian.
inline void AppendDXT1Block(std::vector<uint8_t>& out, uint16_t color0, uint16_t color1, uint32_t indices)
{
    const uint8_t bytes[8] = {uint8_t(color0), uint8_t(color0 >> 8), uint8_t(color1), uint8_t(color1 >> 8),
        uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    out.insert(out.end(), bytes, bytes + 8);
}

/// An 8x8 DXT1 image: four blocks in both colour modes. Decoders may round the thirds of the
/// four-colour mode differently; they agree from a full end point down to a zero one, so those
/// blocks use only such channels. The three-colour blocks' halves are whole (0 and 132, 0 and 48).
inline std::vector<uint8_t> MakeDXT1Image()
{
    std::vector<uint8_t> blocks;
    const uint16_t red132 = 16 << 11, green48 = 12 << 5, blue132 = 16;
    AppendDXT1Block(blocks, 0xFFFF, 0, 0xE4E4E4E4);                                    // white to black in thirds
    AppendDXT1Block(blocks, red132, uint16_t(red132 | green48 | blue132), 0x1B1B1B1B); // three colours and black
    AppendDXT1Block(blocks, 0xFFFF, 0x001F, 0x00FF55AA);                               // white to blue in thirds
    AppendDXT1Block(blocks, blue132, uint16_t(blue132 | green48), 0xFFAA5500);
    return blocks;
}

/// Decodes a whole RGB DXT1 image (width and height multiples of 4) into RGBA8.
inline std::vector<uint8_t> DecodeDXT1(const uint8_t* blocks, int32_t width, int32_t height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    auto expand = [](uint16_t c, uint8_t out[3]) {
        const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        out[0] = uint8_t((r << 3) | (r >> 2));
        out[1] = uint8_t((g << 2) | (g >> 4));
        out[2] = uint8_t((b << 3) | (b >> 2));
    };
    for (int32_t by = 0; by < height / 4; ++by)
        for (int32_t bx = 0; bx < width / 4; ++bx)
        {
            const uint8_t* block = blocks + (size_t(by) * size_t(width / 4) + size_t(bx)) * 8;
            const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
            const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
            uint8_t colors[4][4] = {};
            expand(c0, colors[0]);
            expand(c1, colors[1]);
            for (int k = 0; k < 3; ++k)
            {
                colors[2][k] = uint8_t(c0 > c1 ? (2 * colors[0][k] + colors[1][k]) / 3 : (colors[0][k] + colors[1][k]) / 2);
                colors[3][k] = uint8_t(c0 > c1 ? (colors[0][k] + 2 * colors[1][k]) / 3 : 0);
            }
            // RGB DXT1: the three-colour mode's last entry is opaque black.
            colors[0][3] = colors[1][3] = colors[2][3] = colors[3][3] = 255;
            for (int texel = 0; texel < 16; ++texel)
            {
                const int index = (block[4 + texel / 4] >> ((texel % 4) * 2)) & 3;
                uint8_t* out = &rgba[((size_t(by) * 4 + size_t(texel / 4)) * size_t(width) + size_t(bx) * 4 + size_t(texel % 4)) * 4];
                for (int k = 0; k < 4; ++k)
                    out[k] = colors[index][k];
            }
        }
    return rgba;
}
} // namespace TextureTestData
