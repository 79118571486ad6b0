#pragma once

// The read-out side of traced outlines: collinear-vertex removal and the point-to-segment distance it
// rests on. The OutlineBuilder members that use them (GetSimplifiedOutline, Triangulate, GetBounds)
// are defined in OutlineTriangulation.cpp. Pure functions on values; any thread.
#include "Runtime/Math/Polygons/Outline.h"
#include "Runtime/Math/Vector2.h"

/// Distance below which a vertex counts as lying on the segment of its neighbours.
constexpr float kOutlineCollinearTolerance = 1e-4f;

/// Distance from p to the segment a-b (to the nearer end point outside its span).
float PointSegmentDistance2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
/// True when p lies within kOutlineCollinearTolerance (inclusive) of the segment a-b.
bool IsPointOnSegment2D(const Vector2f& p, const Vector2f& a, const Vector2f& b);
/// Removes, in place, every vertex within kOutlineCollinearTolerance of the segment joining its two
/// neighbours, the closing vertices (first, then last) checked once across the wrap.
void RemoveCollinearVertices(OutlineVertexList& vertices);
