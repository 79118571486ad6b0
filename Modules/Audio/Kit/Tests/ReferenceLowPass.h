#pragma once
// The tests' own account of the kit's low-pass, worked out in double from the bilinear transform of
// the second-order prototype: K = tan(pi f0 / Fs), Q = 0.70710678 r, n = 1 / (1 + K/Q + K^2),
// b = (K^2 n, 2 K^2 n, K^2 n), a = (2 (K^2 - 1) n, (1 - K/Q + K^2) n), direct form I.
#include <cmath>
#include <cstddef>
#include <vector>

/// `length` output samples of `in` (zeros past its end) through the low-pass at `cutoff` Hz.
inline std::vector<double> LowPassInDouble(const std::vector<float>& in, size_t length, double cutoff, double resonance, double rate)
{
    const double k = std::tan(M_PI * cutoff / rate);
    const double q = resonance * 0.70710678;
    const double n = 1.0 / (1.0 + k / q + k * k);
    const double b0 = k * k * n;
    const double b1 = 2.0 * b0;
    const double a1 = 2.0 * (k * k - 1.0) * n;
    const double a2 = (1.0 - k / q + k * k) * n;
    std::vector<double> out(length);
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (size_t index = 0; index < length; ++index)
    {
        const double x = index < in.size() ? in[index] : 0.0;
        const double y = b0 * x + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        out[index] = y;
    }
    return out;
}
