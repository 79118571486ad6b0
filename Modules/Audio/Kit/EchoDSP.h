#pragma once
// The kit's built-in echo ("FMOD Echo"): a delay line per channel whose output is mixed back into
// the input at the decay level. Parameters: 0 "Delay" (ms, 10 to 5000, 500), 1 "Decay" (%, 0 to 1,
// 0.5), 2 "Max channels" (kept, the line always serves the mixer's channels), 3 "Dry" (0 to 1, 1),
// 4 "Wet" (0 to 1, 1). The delay line is sized for the longest delay
// when the unit is made, so a change of delay never allocates on the mixer thread.
#include "Modules/Audio/Kit/DSP.h"

const FMOD_DSP_DESCRIPTION& GetAudioKitEchoDescription();
