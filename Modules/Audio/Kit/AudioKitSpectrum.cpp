/*
 * Windows a block of real samples, runs a complex FFT in place on it and scales the lower half of
 * the bins to amplitudes. The caller supplies all working memory, so nothing is allocated and the
 * input samples stay untouched.
 */
#include "Modules/Audio/Kit/AudioKitSpectrum.h"

#include <cmath>
#include <utility>

double AudioKitSpectrumWindow(FMOD_DSP_FFT_WINDOW window, int j, int length)
{
    // A single point would divide by zero, so it takes t = 0.
    const double t = length > 1 ? static_cast<double>(j) / (length - 1) : 0.0;
    switch (window)
    {
        case FMOD_DSP_FFT_WINDOW_TRIANGLE:
            return 1.0 - std::fabs(2.0 * t - 1.0);
        case FMOD_DSP_FFT_WINDOW_HAMMING:
            return 0.54 - 0.46 * std::cos(2.0 * M_PI * t);
        case FMOD_DSP_FFT_WINDOW_HANNING:
            return 0.5 - 0.5 * std::cos(2.0 * M_PI * t);
        case FMOD_DSP_FFT_WINDOW_BLACKMAN:
            return 0.42 - 0.5 * std::cos(2.0 * M_PI * t) + 0.08 * std::cos(4.0 * M_PI * t);
        case FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS:
            return 0.35875 - 0.48829 * std::cos(2.0 * M_PI * t) + 0.14128 * std::cos(4.0 * M_PI * t) -
                0.01168 * std::cos(6.0 * M_PI * t);
        case FMOD_DSP_FFT_WINDOW_RECT:
        default:
            return 1.0;
    }
}

void ComputeAudioKitSpectrum(const float* samples, int values, FMOD_DSP_FFT_WINDOW window, double* scratch, float* out)
{
    const int length = 2 * values;
    // The first half of scratch holds the real parts, the second half the imaginary parts.
    double* re = scratch;
    double* im = scratch + length;
    double windowSum = 0.0;
    for (int j = 0; j < length; ++j)
    {
        const double w = AudioKitSpectrumWindow(window, j, length);
        windowSum += w;
        re[j] = w * samples[j];
        im[j] = 0.0;
    }
    // In place, iterative: the bit-reversed order first, then the butterflies.
    for (int i = 1, j = 0; i < length; ++i)
    {
        // Adds one to j from its top bit downward, which keeps j the bit reversal of i. With
        // length 8, i = 1, 2, 3 gives j = 4, 2, 6. This needs a power-of-two length.
        int bit = length >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once; a second swap would undo the first.
        if (i < j)
        {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int size = 2; size <= length; size <<= 1)
    {
        const double angle = -2.0 * M_PI / size;
        for (int start = 0; start < length; start += size)
        {
            for (int k = 0; k < size / 2; ++k)
            {
                const double wr = std::cos(angle * k);
                const double wi = std::sin(angle * k);
                const int a = start + k;
                const int b = a + size / 2;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                // The b half is written first because it needs the old a values.
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
    // A real sine splits evenly between bin k and its mirror, hence the 2. With 128 samples and
    // the rectangle window, amplitude 1 gives a magnitude of 64, and 64 x 2 / 128 = 1.
    const double scale = windowSum > 0.0 ? 2.0 / windowSum : 0.0;
    for (int k = 0; k < values; ++k)
        out[k] = static_cast<float>(std::sqrt(re[k] * re[k] + im[k] * im[k]) * scale);
}
