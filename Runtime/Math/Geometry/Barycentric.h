#pragma once
// The barycentric weights of a point with respect to a triangle in 3D, as light-probe
// interpolation uses them. The point need not lie in the triangle's plane: it is projected along
// the axis on which the triangle's normal is largest, so the weights are those of that projection,
// not of the orthogonal one. Pure function: any thread.
struct Vector3f;

/// The weights (wA, wB, wC) of `point` for the triangle A, B, C; they sum to 1. A point whose
/// projection lies outside the triangle gets at least one negative weight. The triangle is not
/// checked: a degenerate one gives weights that are not finite.
Vector3f ComputeBarycentricCoordinates(const Vector3f triangle[3], const Vector3f& point);
