#pragma once
// The weights of a point in an outer cell of the light-probe tetrahedralization: a hull face whose
// three probes are pushed outwards along their hull rays. Any thread.
#include <cstdint>

struct Tetrahedron;
struct Vector3f;
struct Vector4f;

/// For outer cell `cell` (indices[3] < 0): finds the smallest t >= `minimumT` for which `position`
/// lies in the plane of the face moved to P_i + t * R_i, and the weights of the position in that
/// moved face (x, y, z for indices 0-2, summing to `weightSum`; w = 0). A position on the inner side
/// of the face gets t = 0, weights (0, 0, 0, h) with h < 0 its height below the face, so that a walk
/// crosses face 3 back into the hull. `hullRays` null counts as rays of zero.
void SolveLightProbeOuterCell(const Vector3f& position, const Vector3f* positions, const Vector3f* hullRays,
    const Tetrahedron& cell, float weightSum, float minimumT, Vector4f& weights, float& t);

/// The real roots of t^3 + a2 t^2 + a1 t + a0 (Cardano, double precision): answers 1 (roots[0]
/// only) or 3 (a triple root three times). Any thread.
int SolveCubic(double a2, double a1, double a0, double roots[3]);
/// The smallest real root at or above `lower` of c3 t^3 + c2 t^2 + c1 t + c0 (a vanishing leading
/// term falls back to the quadratic or linear form); with none above it, the largest root. False
/// when the polynomial has no real root or no coefficient.
bool LightProbeSmallestCubicRoot(double c3, double c2, double c1, double c0, double lower, double& root);
