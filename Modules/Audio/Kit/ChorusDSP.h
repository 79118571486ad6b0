#pragma once
// The kit's built-in chorus ("FMOD Chorus"): a delay line per channel read by three taps whose
// delays swing around the base delay, a third of a cycle apart. With the base delay D (frames), the
// depth m, the rate r (Hz), the mix rate Fs and the phase p[n] = 2 pi r n / Fs, tap i (0 to 2) reads
// the line at
//
//     d_i[n] = D (1 + m sin(p[n] + 2 pi i / 3))
//
// frames behind the newest input (never less than one frame), interpolating linearly between the
// two frames around it. Then
//
//     y[n] = dry x[n] + wet1 t_0[n] + wet2 t_1[n] + wet3 t_2[n],
//     line[n] = x[n] + feedback t_0[n].
//
// Parameters: 0 "Dry mix" (0 to 1, 0.5), 1 to 3 "Wet mix tap 1" to "3" (0 to 1, 0.5), 4 "Delay"
// (ms, 0.1 to 100, 40), 5 "Rate" (Hz, 0 to 20, 0.8), 6 "Depth" (0 to 1, 0.03), 7 "Feedback" (0 to
// 1, 0). The line is sized for the longest swing (twice the longest delay) when the unit is made,
// so a parameter change never allocates on the mixer thread.
#include "Modules/Audio/Kit/DSP.h"

const FMOD_DSP_DESCRIPTION& GetAudioKitChorusDescription();
