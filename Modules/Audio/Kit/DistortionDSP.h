#pragma once
// The kit's built-in distortion ("FMOD Distortion"): a memoryless waveshaper on every sample,
//
//     y = (1 + k) x / (1 + k |x|),   k = 2 L / (1 - L),
//
// with L the level (parameter 0 "Level", 0 to 1, 0.5). Level 0 passes the signal unchanged; the
// curve keeps the sign and the full-scale points (y(1) = 1) and flattens towards a square wave as L
// grows. L is held at 0.9999 so that k stays finite.
#include "Modules/Audio/Kit/DSP.h"

/// k of the waveshaper above for `level`.
double AudioKitDistortionDrive(double level);

const FMOD_DSP_DESCRIPTION& GetAudioKitDistortionDescription();
