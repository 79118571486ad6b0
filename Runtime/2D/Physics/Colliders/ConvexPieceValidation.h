#pragma once
// The check every convex collider piece passes before it becomes a solver polygon: 3 to 8 points
// that stay distinct after welding, whose hull closes within 8 points, has no vanishing edge and
// encloses a finite, non-negligible area. The solver's own polygon set-up falls back to a fixed
// box for degenerate input, so anything it would mangle is refused here first. Any thread.
#include <cstdint>

#include "Runtime/Math/Vector2.h"

/// The most points a piece may have (the solver polygon's limit).
constexpr int32_t kConvexPieceMaxPoints = 8;

/// Whether `points` make a usable convex piece (a point that is not finite refuses it); points closer than √weldDistanceSquared to an
/// earlier kept point are welded away. When accepted and `welded` is given, the kept points are
/// written there (at most kConvexPieceMaxPoints) with their number in `weldedCount`.
bool ValidateConvexPiece(const Vector2f* points, int32_t count, float weldDistanceSquared, Vector2f* welded = nullptr,
    int32_t* weldedCount = nullptr);
