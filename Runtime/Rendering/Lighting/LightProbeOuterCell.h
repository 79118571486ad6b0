#pragma once
// The weights of a point in an outer cell of the light-probe tetrahedralization: a hull face whose
// three probes are pushed outwards along their hull rays. Any thread.
#include <cstdint>

struct Tetrahedron;
struct Vector3f;
struct Vector4f;

/// For outer cell `cell` (indices[3] < 0): a position on the inner side of the face (the face's
/// winding makes (P2 - P0) x (P1 - P0) point outwards) gets weights (0, 0, 0, -1), so that a walk
/// crosses face 3 back into the hull, and `t` its (negative) side value. Otherwise the baked rows
/// of the cell's matrix, each applied to (position, 1), give the coefficients of the equation of t
/// (a cubic for marker -1, a quadratic for any other negative marker), and the weights are those
/// of the position in the face moved to P_i + t * R_i (x, y, z for indices 0-2; w = 0).
/// `hullRays` null counts as rays of zero.
void SolveLightProbeOuterCell(const Vector3f& position, const Vector3f* positions, const Vector3f* hullRays,
    const Tetrahedron& cell, Vector4f& weights, float& t);

/// The real roots of t^3 + a2 t^2 + a1 t + a0 (Cardano, double precision): answers 1 (roots[0]
/// only) or 3 (a triple root three times). Any thread.
int SolveCubic(double a2, double a1, double a0, double roots[3]);
/// The smallest real root at or above `lower` of c3 t^3 + c2 t^2 + c1 t + c0 (a vanishing leading
/// term falls back to the quadratic or linear form); with none above it, the largest root. False
/// when the polynomial has no real root or no coefficient.
bool LightProbeSmallestCubicRoot(double c3, double c2, double c1, double c0, double lower, double& root);
