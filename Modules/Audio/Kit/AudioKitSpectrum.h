#pragma once
// The magnitude spectrum getSpectrum answers. For n values (a power of two, 64 to 8192) the newest
// N = 2n samples x[j] of a channel are weighted by the window w[j], transformed by a radix-2 FFT,
//
//     X_k = sum_j w[j] x[j] exp(-2 pi i j k / N),
//
// and bin k (0 to n-1, bin k centred on k Fs / N Hz) reads |X_k| x 2 / sum_j w[j], so that a sine
// of amplitude A on a bin's centre reads A there whatever the window. Windows, with t = j / (N-1):
//
//     0 rectangle        1
//     1 triangle         1 - |2t - 1|
//     2 Hamming          0.54 - 0.46 cos(2 pi t)
//     3 Hann             0.5 - 0.5 cos(2 pi t)
//     4 Blackman         0.42 - 0.5 cos(2 pi t) + 0.08 cos(4 pi t)
//     5 Blackman-Harris  0.35875 - 0.48829 cos(2 pi t) + 0.14128 cos(4 pi t) - 0.01168 cos(6 pi t)
#include "Modules/Audio/Kit/AudioKitTypes.h"

inline constexpr int kAudioKitSpectrumMinValues = 64;
inline constexpr int kAudioKitSpectrumMaxValues = 8192;

/// w[j] above for a window of `length` points.
double AudioKitSpectrumWindow(FMOD_DSP_FFT_WINDOW window, int j, int length);

/// The n = `values` magnitudes of `samples` (2 x values of them, oldest first) into `out`;
/// `scratch` holds 4 x values doubles.
void ComputeAudioKitSpectrum(const float* samples, int values, FMOD_DSP_FFT_WINDOW window, double* scratch, float* out);
