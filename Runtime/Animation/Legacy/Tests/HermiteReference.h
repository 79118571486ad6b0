#pragma once
// Test support: the cubic Hermite evaluation of curve keys in double precision, written from the
// formula and independent of the engine's curve code, for tests that compare sampled poses.
#include <vector>

struct HermiteKey
{
    double time;
    double value;
    double inSlope;
    double outSlope;
};

/// The cubic Hermite segment through two keys, evaluated at `t` inside it.
inline double Hermite(const HermiteKey& a, const HermiteKey& b, double t)
{
    const double dt = b.time - a.time;
    const double s = (t - a.time) / dt;
    const double s2 = s * s;
    const double s3 = s2 * s;
    return (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.outSlope + (-2 * s3 + 3 * s2) * b.value +
           (s3 - s2) * dt * b.inSlope;
}

/// Clamped outside the keys.
inline double EvaluateKeys(const std::vector<HermiteKey>& keys, double t)
{
    if (t <= keys.front().time)
        return keys.front().value;
    if (t >= keys.back().time)
        return keys.back().value;
    size_t i = 0;
    while (keys[i + 1].time < t)
        ++i;
    return Hermite(keys[i], keys[i + 1], t);
}
