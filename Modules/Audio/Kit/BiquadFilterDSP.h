#pragma once
// The kit's built-in low-pass ("FMOD Lowpass") and high-pass ("FMOD Highpass") units: one
// second-order section per channel in direct form I,
//
//     y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2],
//
// its coefficients the bilinear transform of the analogue second-order prototype, with the cutoff
// f0 pre-warped so that the digital response has its corner exactly at f0. With the mix rate Fs,
// K = tan(pi f0 / Fs), Q = resonance x 0.70710678 (resonance 1 is the Butterworth response) and
// n = 1 / (1 + K/Q + K^2):
//
//     low-pass:  b0 = K^2 n,  b1 = 2 b0,  b2 = b0
//     high-pass: b0 = n,      b1 = -2 b0, b2 = b0
//     both:      a1 = 2 (K^2 - 1) n,  a2 = (1 - K/Q + K^2) n
//
// The coefficients are worked out in double when a parameter changes and the filter runs in float.
// Parameters: 0 "Cutoff freq" (Hz, 10 to 22000, 5000), 1 "Resonance" (1 to 10, 1). A cutoff at or
// above half the mix rate would fold the pre-warp past its pole: it is held at 0.49 Fs.
#include "Modules/Audio/Kit/DSP.h"

struct AudioKitBiquadCoefficients
{
    double b0;
    double b1;
    double b2;
    double a1;
    double a2;
};

/// The coefficients above for `highPass` or the low-pass, at `rate` Hz.
AudioKitBiquadCoefficients ComputeAudioKitBiquad(bool highPass, double cutoff, double resonance, double rate);

const FMOD_DSP_DESCRIPTION& GetAudioKitLowPassDescription();
const FMOD_DSP_DESCRIPTION& GetAudioKitHighPassDescription();
