#pragma once
// Test-only. Small RGBA images for the outline tests, drawn as text: one string per row, '#' opaque
// (alpha 255), '.' transparent (alpha 0), 'o' half-transparent (alpha 100). Colour bytes are junk on
// purpose, so only the alpha byte can matter.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

/// An RGBA pixel block with its size.
struct OutlineTestImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* Data() const { return pixels.data(); }
};

/// The image drawn by `rows` (all of equal length).
inline OutlineTestImage MakeOutlineTestImage(std::initializer_list<const char*> rows)
{
    OutlineTestImage image;
    image.height = static_cast<int32_t>(rows.size());
    for (const char* row : rows)
    {
        const std::string text(row);
        image.width = static_cast<int32_t>(text.size());
        for (char c : text)
        {
            const uint8_t alpha = c == '#' ? 255 : (c == 'o' ? 100 : 0);
            image.pixels.push_back(0xAB);
            image.pixels.push_back(0xCD);
            image.pixels.push_back(0xEF);
            image.pixels.push_back(alpha);
        }
    }
    return image;
}

/// A width x height opaque image with a transparent holeSize x holeSize square at (holeX, holeY).
inline OutlineTestImage MakeOutlineTestImageWithHole(int32_t width, int32_t height, int32_t holeX, int32_t holeY,
                                                     int32_t holeSize)
{
    OutlineTestImage image;
    image.width = width;
    image.height = height;
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const bool inHole = x >= holeX && x < holeX + holeSize && y >= holeY && y < holeY + holeSize;
            image.pixels.insert(image.pixels.end(), {0x12, 0x34, 0x56, static_cast<uint8_t>(inHole ? 0 : 255)});
        }
    }
    return image;
}
