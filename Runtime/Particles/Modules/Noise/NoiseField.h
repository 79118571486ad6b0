#pragma once
// The gradient noise behind the noise module: a 256-cell lattice that repeats, sampled in one,
// two or three dimensions with the exact partial derivatives along the first two coordinates,
// and the octave sum of such samples. The module combines three samples into the curl of a
// vector potential. Pure functions over constant tables; any thread.
#include <cstdint>

/// Partial derivatives of one sample along its first (d0) and second (d1) coordinate, already
/// scaled by the frequency (and the dimension's own factor: 2 in 1D, sqrt 2 in 2D).
struct NoiseDerivatives
{
    float d0 = 0.0f;
    float d1 = 0.0f;
};

/// The lattice cell of a scaled coordinate, wrapped into 0..255. Coordinates too large for an
/// integer and NaN take the cell the vector conversion gives them (0x80000000, so cell 0).
int32_t NoiseLatticeCell(float flooredCoordinate);

/// One sample at frequency f; the 1D form reads c[0], the 2D form c[0..1], the 3D form c[0..2].
NoiseDerivatives NoiseDerivatives1D(const float c[3], float f);
NoiseDerivatives NoiseDerivatives2D(const float c[3], float f);
NoiseDerivatives NoiseDerivatives3D(const float c[3], float f);

/// The octave sum: the base sample, then while the octave number is below `octaves` the next one
/// at frequency × `frequencyMultiplier` and amplitude × `amplitudeMultiplier`, all divided by the
/// summed amplitudes. `dimensions` is 1, 2 or 3.
NoiseDerivatives FractalNoiseDerivatives(int dimensions, const float c[3], float f, int32_t octaves, float frequencyMultiplier,
    float amplitudeMultiplier);
