#pragma once
// Reading one element of a table stored four elements to a block in lane form (one row of four
// values per component), as the 3D physics module keeps it. Any thread; no shared state.
#include <cstddef>
#include <cstdint>

/// A block of four elements: nine rows of four 32-bit values, one lane per element.
struct QuadBlock
{
    uint32_t rows[9][4];
};

/// One element of a QuadBlock table: its first eight rows, and whether its ninth row is non-zero.
struct QuadBlockElement
{
    uint32_t values[8];
    bool flag;
};

/// Copies element `index` (block index / 4, lane index % 4) of a table of `blockCount` blocks;
/// an index beyond the table leaves `element` untouched and returns false.
bool ReadQuadBlockElement(const QuadBlock* table, size_t blockCount, size_t index, QuadBlockElement& element);
