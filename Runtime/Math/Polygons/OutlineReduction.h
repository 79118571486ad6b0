#pragma once

// Helpers of Outline::Reduce (declared in Outline.h): the span record of the farthest-point
// subdivision and its split search. Pure functions on the vertices given, any thread.
#include <cstdint>

#include "Runtime/Math/Polygons/Outline.h"

/// A stretch of outline vertices waiting to be split, ranked by its length.
struct OutlineSpan
{
    /// Position where the span starts.
    int32_t from = 0;
    /// Position where it ends.
    int32_t to = 0;
    /// Position of the vertex farthest from the chord, or -1.
    int32_t split = -1;
    /// Vertices walked from `from` (inclusive) to `to` (exclusive).
    int32_t length = 0;
};

/// The vertex between from and to (wrapped) farthest from the segment joining them (the last of equally
/// far ones); sets span.length to the number walked. -1 when from equals to.
int32_t FindSplitVertex(OutlineSpan& span, const OutlineVertexList& vertices, int32_t from, int32_t to);
