#pragma once

// Helpers of the vertex removal and bounds clipping of Outline (declared in Outline.h): segment
// tests and the side codes of the clipping passes. Pure functions, any thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

struct OutlineBounds;

/// Clip side: inside when x >= xMin.
constexpr int32_t kClipSideLeft = 1;
/// Clip side: inside when x <= xMax.
constexpr int32_t kClipSideRight = 2;
/// Clip side: inside when y <= yMax.
constexpr int32_t kClipSideTop = 4;
/// Clip side: inside when y >= yMin.
constexpr int32_t kClipSideBottom = 8;

/// True when segment p1-p2 meets segment p3-p4 (ends included); parallel and collinear ones never do.
bool SegmentsIntersect2D(const Vector2f& p1, const Vector2f& p2, const Vector2f& p3, const Vector2f& p4);
/// Where the edge from inside point p to outside point q meets the line of `side`; (0, 0) for an
/// unknown side code.
Vector2f ClipSideIntersection(const Vector2f& p, const Vector2f& q, int32_t side, const OutlineBounds& bounds);
/// True when the point lies inside `side` of the bounds; false for an unknown side code.
bool IsInsideClipSide(const Vector2f& point, int32_t side, const OutlineBounds& bounds);
