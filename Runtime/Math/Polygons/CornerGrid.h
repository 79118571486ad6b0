#pragma once

// The corner grid of the outline tracer: one bit per pixel corner, set where an opaque pixel touches
// the corner, and BuildCornerGrid, which thresholds and dilates an image's alpha into it. A grid is a
// plain value: one thread at a time, any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// A width x height rectangle of bits; bit (x, y) is bit x + y * width, least significant bit first.
class CornerGrid
{
public:
    /// An empty 0 x 0 grid whose storage is charged to the given label.
    explicit CornerGrid(MemLabelIdentifier label = kMemDefault);

    /// Becomes width x height, every bit clear (negative sizes count as 0).
    void Reset(int32_t width, int32_t height);

    /// Width in bits.
    int32_t GetWidth() const { return m_Width; }
    /// Height in bits.
    int32_t GetHeight() const { return m_Height; }
    /// Number of bits, width x height.
    size_t GetBitCount() const { return m_BitCount; }
    /// Number of 32-bit storage words.
    size_t GetWordCount() const { return m_Words.size(); }
    /// Room in the storage, in words.
    size_t GetWordCapacity() const { return m_Words.capacity(); }
    /// The storage label.
    MemLabelIdentifier GetMemoryLabel() const { return m_Words.GetMemoryLabel(); }

    /// True when 0 <= x < width and 0 <= y < height.
    bool IsInside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_Width && y < m_Height; }
    /// Bit (x, y); false outside the grid.
    bool Get(int32_t x, int32_t y) const;
    /// Sets bit (x, y); nothing outside the grid.
    void Set(int32_t x, int32_t y);
    /// Clears bit (x, y); nothing outside the grid.
    void Clear(int32_t x, int32_t y);
    /// Flips bit (x, y); nothing outside the grid.
    void Toggle(int32_t x, int32_t y);
    /// Index of the first set bit, or -1 when every bit is clear.
    int64_t FindFirstSet() const;
    /// Number of set bits.
    size_t CountSet() const;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    size_t m_BitCount = 0;
    dynamic_array<uint32_t> m_Words;
};

/// Fills `grid` with (width + 1) x (height + 1) corners: the four corners of every pixel whose alpha
/// (fourth byte of each 4-byte RGBA pixel, rows one after another) is above alphaThreshold, after the
/// opaque pixels are grown by `dilation` pixels of city-block distance.
void BuildCornerGrid(CornerGrid& grid, const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaThreshold,
                     uint32_t dilation);
