#pragma once
// Two small routines over data stored four elements to a block in lane form (one row of four
// values per component), used by the 3D physics module. Any thread; no shared state.
#include <cstddef>
#include <cstdint>

/// Four 3D vectors in lane form: x of all four, then y, then z.
struct QuadLanes3
{
    float x[4];
    float y[4];
    float z[4];
};

/// An axis-aligned box as centre and extent (half size).
struct CentreExtentBox
{
    float centre[3];
    float extent[3];
};

/// True when one of `count` boxes overlaps one of the four boxes given by quadCentres and
/// quadExtents: on every axis the centres are at most the sum of the extents apart (touching
/// counts). False for count 0 or a null array.
bool AnyBoxOverlapsBoxQuad(const QuadLanes3& quadCentres, const QuadLanes3& quadExtents, const CentreExtentBox* boxes,
    size_t count);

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
