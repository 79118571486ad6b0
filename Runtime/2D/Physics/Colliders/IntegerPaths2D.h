#pragma once
// Collider geometry in the integer space of the polygon union library: one world unit is
// 10,000,000 integer units, a float coordinate becomes c × 10,000,000 computed in single precision
// and truncated toward zero, an integer becomes float(X) × scale. Every path is closed. Used by the
// polygon, composite and tilemap colliders. Any thread (no shared state).
#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"

class Polygon2D;

/// One closed integer path and a set of them (the union library's own types).
using IntPath2D = std::vector<ClipperLib::IntPoint>;
using IntPaths2D = std::vector<IntPath2D>;

/// Integer units per world unit, and back.
constexpr float kIntPathScale = 10000000.0f;
constexpr float kIntPathInverseScale = 1e-7f;
/// The largest mapped coordinate a path may hold: the union library refuses integers beyond
/// 2^62 - 1, and past 9.2e11 the 64-bit conversion itself overflows.
constexpr float kIntPathMaxCoordinate = 4.6e11f;

/// The integer of float coordinate c (c × 10,000,000 in single precision, truncated toward zero).
int64_t FloatToIntPathCoordinate(float c);

/// Appends one integer path per path of `paths`, each point moved by `offset` and mapped by
/// `matrix` (x and y rows); an empty path gives an empty path. A path with a mapped coordinate that
/// is not finite or lies beyond kIntPathMaxCoordinate is left out whole.
void ConvertPathsToIntPaths(const Polygon2D& paths, const Matrix4x4f& matrix, const Vector2f& offset, IntPaths2D& out);
/// Makes `out` hold one float path per integer path, every point (float(X) × scale, float(Y) × scale).
void ConvertIntPathsToPaths(const IntPaths2D& paths, Polygon2D& out, float scale);
/// The non-zero union of `in` into `out` (replacing it), cleaned of points within 1.415 integer
/// units of their neighbours and of collinear ones.
void UnitePathsAndClean(const IntPaths2D& in, IntPaths2D& out);
