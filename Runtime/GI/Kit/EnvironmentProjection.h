#pragma once
// The environment the engine hands to the kit, a small cube of radiance, projected to the L2
// spherical harmonics the solve reads (every cluster's and probe's view of the sky is a set of 9
// weights against these coefficients).
//
// Cube: 6 faces x N x N texels of four floats (R, G, B, A; alpha is not read), face-major, then
// row-major: face f, row y, column x at float ((f * N + y) * N + x) * 4. Faces look along +X, -X,
// +Y, -Y, +Z and -Z; texel (x, y) of a face lies at s = 2 (x + 0.5) / N - 1, t = 2 (y + 0.5) / N - 1
// on the face's unit square, in the direction s * U + t * V + F with the face's (U, V, F):
//   +X ((0, 0, -1), (0, -1, 0), (1, 0, 0))    -X ((0, 0, 1), (0, -1, 0), (-1, 0, 0))
//   +Y ((1, 0, 0), (0, 0, 1), (0, 1, 0))      -Y ((1, 0, 0), (0, 0, -1), (0, -1, 0))
//   +Z ((1, 0, 0), (0, -1, 0), (0, 0, 1))     -Z ((-1, 0, 0), (0, -1, 0), (0, 0, -1))
// (U and V are the first two rows of the engine's face view rotation, F the way the face looks).
//
// Projection, per channel: c_i = sum over texels of L * Y_i(direction) * solid angle, with the
// texel's exact solid angle (the whole cube adds up to 4 pi) and the orthonormal real basis in
// the order 1, y, z, x, xy, yz, 3z^2 - 1, xz, x^2 - y^2:
//   Y_0 = 0.2820948, Y_1..3 = 0.4886025 * (y, z, x), Y_4, Y_5, Y_7 = 1.0925484 * (xy, yz, xz),
//   Y_6 = 0.3153916 * (3z^2 - 1), Y_8 = 0.5462742 * (x^2 - y^2).
// A uniform sky of radiance L thus gives c_0 = L * 0.2820948 * 4 pi and nothing else; a cluster
// of normal n with an open view of the sky has the weights A_l / pi * Y_i(n), with A_l = pi, 2 pi / 3
// and pi / 4 for bands 0, 1 and 2, so that the uniform sky gives it S = L.
//
// Untrusted values: a non-finite or negative radiance counts as 0. Allocates nothing.
#include <cstdint>

class SphericalHarmonicsL2;

namespace Enlighten
{
/// The face size the engine captures the environment at.
constexpr int32_t kEnvironmentResolution = 8;
constexpr int32_t kMaxEnvironmentResolution = 1024;

/// Floats of a cube of face size `resolution`.
constexpr uint64_t EnvironmentCubeFloatCount(int32_t resolution)
{
    return uint64_t(6) * uint64_t(resolution) * uint64_t(resolution) * 4;
}

/// Projects the cube (EnvironmentCubeFloatCount(resolution) floats) into `out`; false, with `out`
/// unchanged, for a null cube or a resolution outside 1 to kMaxEnvironmentResolution.
bool ProjectEnvironmentToSH(const float* cube, int32_t resolution, SphericalHarmonicsL2& out);
} // namespace Enlighten
