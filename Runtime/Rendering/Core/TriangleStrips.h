#pragma once
// Triangle strips and triangle lists: the triangles of a strip (triangle j is s[j], s[j+1],
// s[j+2], its first two indices swapped at odd j so that every triangle keeps the strip's
// winding; a triangle with two equal indices is degenerate and skipped), and the joining of a
// triangle list into one strip. Pure functions: any thread.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"

/// The strip's non-degenerate triangles; 0 for fewer than 3 indices.
size_t CountStripTriangles(const uint16_t* strip, size_t count);
/// Writes the strip's non-degenerate triangles in order into `out`, which has room for
/// 3 x CountStripTriangles; returns the number of indices written.
size_t StripToTriangleList(const uint16_t* strip, size_t count, uint16_t* out);
size_t StripToTriangleList(const uint16_t* strip, size_t count, uint32_t* out);
/// Appends the strip's triangles to `list`; false (and `list` unchanged) when it cannot grow.
bool AppendStripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint16_t>& list);
bool AppendStripToTriangleList(const uint16_t* strip, size_t count, dynamic_array<uint32_t>& list);

/// Splits a triangle list (count / 3 triangles) into strips that keep every triangle's winding;
/// each strip is appended to `strips` as its index count followed by its indices. Returns the
/// number of strips.
size_t StripifyTriangleList(const uint32_t* triangles, size_t count, dynamic_array<uint32_t>& strips);
/// Replaces `strip` with one strip holding the list's triangles (its capacity exactly its
/// length). False, with `strip` empty, for an empty list or one that does not form one strip.
bool TriangleListToStrip(const uint32_t* triangles, size_t count, dynamic_array<uint32_t>& strip);
