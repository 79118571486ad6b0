#pragma once
// The small conversions the 2D queries share between the engine's vectors and the solver's.
#include <cmath>

#include "Runtime/2D/Solver/Common/SolverMath.h"
#include "Runtime/Math/Vector2.h"

namespace Physics2DQueries
{
constexpr float kRadiansPerDegree = 0.017453292f;

inline bool IsFiniteVector(const Vector2f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}
inline solver2d::b2Vec2 ToSolver(const Vector2f& v)
{
    return {v.x, v.y};
}
inline Vector2f ToEngine(const solver2d::b2Vec2& v)
{
    return Vector2f(v.x, v.y);
}
/// Zero stays zero; anything else becomes unit length (the solver's Normalize keeps tiny vectors).
inline Vector2f UnitOrZero(const Vector2f& v)
{
    const float lengthSquared = v.x * v.x + v.y * v.y;
    if (lengthSquared == 0.0f)
        return Vector2f(0.0f, 0.0f);
    const float length = std::sqrt(lengthSquared);
    return Vector2f(v.x / length, v.y / length);
}
} // namespace Physics2DQueries
