/*
 * Halves the length of the edge cross product, zero for collinear corners.
 */
#include "Runtime/Math/TriangleArea.h"

#include "Runtime/Math/Vector3.h"

#include <cmath>

float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return 0.5f * std::sqrt(SqrMagnitude(Cross(b - a, c - a)));
}
