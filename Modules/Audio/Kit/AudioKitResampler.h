#pragma once
// The kit's resampler: linear interpolation between neighbouring frames of a sound, at the ratio
// sound rate × pitch / output rate. The read position is a 32.32 fixed-point phase (whole frames
// above, the fraction below) advanced by a fixed step per output frame, so a channel's output
// frame n (counted from its start clock) is exactly
//     phase = n × step,   i = phase >> 32,   f = (phase & 0xFFFFFFFF) × 2^-32 (as a float),
//     out = a[i] + (a[i + 1] − a[i]) × f   (float arithmetic; f = 0 gives a[i] itself),
// with step = round(frequency / output rate × 2^32): no drift accumulates, however long it plays.
#include <cmath>
#include <cstdint>

constexpr uint64_t kAudioKitPhaseOne = 1ull << 32;
constexpr uint64_t kAudioKitPhaseFraction = kAudioKitPhaseOne - 1;

/// The phase step of a channel at `frequency` Hz on an output of `outputRate` Hz (0 for none).
inline uint64_t AudioKitResampleStep(float frequency, int outputRate)
{
    if (!(frequency > 0.0f) || outputRate <= 0)
        return 0;
    const double step = std::round(static_cast<double>(frequency) / static_cast<double>(outputRate) * 4294967296.0);
    // A step of more than 256 frames per output frame reads nothing a listener could hear.
    return step >= 1099511627776.0 ? (1ull << 40) : static_cast<uint64_t>(step);
}

inline float AudioKitPhaseFraction(uint64_t phase)
{
    return static_cast<float>(phase & kAudioKitPhaseFraction) * (1.0f / 4294967296.0f);
}

inline float AudioKitInterpolate(float a, float b, float fraction)
{
    return a + (b - a) * fraction;
}
