#pragma once
// Overlap of boxes with four boxes stored in lane form (one row of four values per component), as
// the 3D physics module keeps them. Any thread; no shared state.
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
