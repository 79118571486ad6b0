/*
 * Packs a rectangle of bits into 32-bit words and fills one from an image's alpha. The builder
 * thresholds the pixels into a temporary mask, optionally grows that mask, then marks the four
 * corners of each mask pixel in a grid one larger each way. Bit access is bounds-checked, which
 * keeps the unused tail bits of the last word clear; the whole-word search and count depend on
 * that. A failed storage allocation leaves a 0 x 0 grid, on which reads give false and writes do
 * nothing.
 */
#include "Runtime/Math/Polygons/CornerGrid.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Runtime/Memory/Allocation.h"

CornerGrid::CornerGrid(MemLabelIdentifier label) : m_Words(label)
{
}

void CornerGrid::Reset(int32_t width, int32_t height)
{
    m_Width = std::max(width, 0);
    m_Height = std::max(height, 0);
    // Widened before multiplying, since the product of two 32-bit sizes can exceed 32 bits.
    m_BitCount = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    // Rounds up to whole words: 33 bits take 2 words, 0 bits take none.
    const size_t wordCount = (m_BitCount + 31) / 32;
    // Emptied first so that the resize writes zero to every word, not just to added ones.
    m_Words.clear();
    m_Words.resize_initialized(wordCount, 0u);
    if (m_Words.size() != wordCount)
    {
        // Out of memory (already reported by the manager): an empty grid is the only honest state.
        m_Words.clear();
        m_Width = 0;
        m_Height = 0;
        m_BitCount = 0;
    }
}

bool CornerGrid::Get(int32_t x, int32_t y) const
{
    if (!IsInside(x, y))
        return false;
    // With width 10, (5, 3) is index 35: word 1, bit 3.
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    return (m_Words[index / 32] >> (index % 32) & 1u) != 0;
}

void CornerGrid::Set(int32_t x, int32_t y)
{
    if (!IsInside(x, y))
        return;
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    m_Words[index / 32] |= 1u << (index % 32);
}

void CornerGrid::Clear(int32_t x, int32_t y)
{
    if (!IsInside(x, y))
        return;
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    m_Words[index / 32] &= ~(1u << (index % 32));
}

void CornerGrid::Toggle(int32_t x, int32_t y)
{
    if (!IsInside(x, y))
        return;
    const size_t index = static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(m_Width);
    // Toggling twice restores the bit, which the outline tracer's parity erase relies on.
    m_Words[index / 32] ^= 1u << (index % 32);
}

int64_t CornerGrid::FindFirstSet() const
{
    // Bits past the bit count stay clear, so a whole-word scan never reports one of them.
    for (size_t w = 0; w < m_Words.size(); ++w)
    {
        // The zero test is required because __builtin_czt is undefined for 0. A first non-zero
        // word 1 holding 8 gives 32 + 3 = 35, the lowest row first, then the lowest x.
        if (m_Words[w] != 0)
            return static_cast<int64_t>(w * 32 + static_cast<size_t>(__builtin_ctz(m_Words[w])));
    }
    return -1;
}

size_t CornerGrid::CountSet() const
{
    size_t count = 0;
    for (uint32_t word : m_Words)
        count += static_cast<size_t>(__builtin_popcount(word));
    return count;
}

namespace
{
// Grows the opaque mask by `dilation` pixels of city-block distance with a two-pass distance transform.
void CornerGridDilateMask(CornerGrid& mask, int32_t width, int32_t height, uint32_t dilation)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The distances live only for this call, on this thread.
    uint32_t* distance = static_cast<uint32_t*>(AllocateMemory(count * sizeof(uint32_t), alignof(uint32_t),
        kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory));
    // Without scratch memory the mask keeps its thresholded pixels and is not grown.
    if (distance == nullptr)
        return;
    // Exceeds the largest distance inside the image, (width - 1) + (height - 1), and adding 1 to
    // it still fits in 32 bits.
    const uint32_t far = static_cast<uint32_t>(width) + static_cast<uint32_t>(height);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
            distance[static_cast<size_t>(x) + static_cast<size_t>(y) * width] = mask.Get(x, y) ? 0u : far;
    }
    auto at = [distance, width](int32_t x, int32_t y) -> uint32_t& {
        return distance[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(width)];
    };
    // Carries distances down and right; scan order matters, as the neighbours above and to the
    // left must already be updated. A single row 5 5 0 5 becomes 5 5 0 1.
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            uint32_t& d = at(x, y);
            if (d == 0)
                continue;
            if (y > 0)
                d = std::min(d, at(x, y - 1) + 1);
            if (x > 0)
                d = std::min(d, at(x - 1, y) + 1);
        }
    }
    // The reverse scan brings in distances from below and from the right, turning that row into 2
    // 1 0 1.
    for (int32_t y = height - 1; y >= 0; --y)
    {
        for (int32_t x = width - 1; x >= 0; --x)
        {
            uint32_t& d = at(x, y);
            if (y + 1 < height)
                d = std::min(d, at(x, y + 1) + 1);
            if (x + 1 < width)
                d = std::min(d, at(x + 1, y) + 1);
        }
    }
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            // A diagonal neighbour is at distance 2, so a dilation of 1 grows a pixel into a plus
            // shape, not a square.
            if (at(x, y) <= dilation)
                mask.Set(x, y);
        }
    }
    FreeMemory(distance, kMemTempAlloc);
}
} // namespace

void BuildCornerGrid(CornerGrid& grid, const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
                     uint32_t dilation)
{
    // The corner grid is one larger in each direction, which must still fit its 32-bit sizes.
    if (pixels == nullptr || width <= 0 || height <= 0 || width == INT32_MAX || height == INT32_MAX)
    {
        grid.Reset(0, 0);
        return;
    }
    CornerGrid mask(grid.GetMemoryLabel());
    mask.Reset(width, height);
    // Reset reports a failed allocation only through its size falling to 0.
    if (mask.GetWidth() != width)
    {
        grid.Reset(0, 0);
        return;
    }
    for (int32_t y = 0; y < height; ++y)
    {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
        for (int32_t x = 0; x < width; ++x)
        {
            // The comparison is strict: threshold 0 keeps alpha 1 and up, and 255 keeps nothing.
            if (row[static_cast<size_t>(x) * 4 + 3] > alphaThreshold)
                mask.Set(x, y);
        }
    }
    if (dilation != 0)
        CornerGridDilateMask(mask, width, height, dilation);

    grid.Reset(width + 1, height + 1);
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            if (!mask.Get(x, y))
                continue;
            // Adjacent pixels share corners, so two side by side set 6 bits, not 8.
            grid.Set(x, y);
            grid.Set(x + 1, y);
            grid.Set(x, y + 1);
            grid.Set(x + 1, y + 1);
        }
    }
}
