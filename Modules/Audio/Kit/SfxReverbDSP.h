#pragma once
// The kit's built-in reverb ("SFX Reverb"): a small network per channel, its levels in millibels
// (mB). Every level L becomes the gain g(L) = 10^(L / 2000), except that -10000 mB (the floor) is
// silence.
//
//   room input   r = g(Room) (l + g(RoomHF) (x - l)), then r += (g(RoomLF) - 1) lo, where l is x
//                through a one-pole low-pass at HFReference and lo is r through one at LFReference
//                (a one-pole at f: s += c (in - s), c = 1 - exp(-2 pi f / Fs));
//   pre-delay    r enters a delay line; the early reflections read it ReflectionsDelay seconds
//                back, the late part ReflectionsDelay + ReverbDelay seconds back;
//   late part    four parallel feedback combs of lengths N_k = round(B_k (0.5 + Density / 200)
//                Fs / 44100) + 23 c for channel c, B = 1116, 1188, 1277, 1356; comb k's feedback
//                f_k = 10^(-3 N_k / (Fs DecayTime)), so that it falls 60 dB in DecayTime; its loop
//                runs through a one-pole damper s += (1 - d)(y - s), d = clamp(1 - DecayHFRatio, 0,
//                0.9), so high frequencies die sooner when the ratio is below 1; the four summed and
//                divided by 4 then pass two series all-passes (lengths round(556 Fs / 44100) and
//                round(441 Fs / 44100), gain a = 0.7 Diffusion / 100: y = -a v + w, w' = v + a y
//                where w is the all-pass line's oldest sample);
//   output       y = g(DryLevel) x + g(ReflectionsLevel) early + g(ReverbLevel) late.
//
// Parameters (index, range, default): 0 "Dry Level" (mB, -10000 to 0, 0), 1 "Room" (mB, -10000 to
// 0, -10000), 2 "Room HF" (mB, -10000 to 0, 0), 3 "Decay Time" (s, 0.1 to 20, 1), 4 "Decay HF
// Ratio" (0.1 to 2, 0.5), 5 "Reflections" (mB, -10000 to 1000, -10000), 6 "Reflect Delay" (s, 0 to
// 0.3, 0.02), 7 "Reverb" (mB, -10000 to 2000, 0), 8 "Reverb Delay" (s, 0 to 0.1, 0.04), 9
// "Diffusion" (%, 0 to 100, 100), 10 "Density" (%, 0 to 100, 100), 11 "HF Reference" (Hz, 20 to
// 20000, 5000), 12 "Room LF" (mB, -10000 to 0, 0), 13 "LF Reference" (Hz, 20 to 10000, 250). All
// lines are sized for their longest settings when the unit is made: a parameter change never
// allocates on the mixer thread.
#include "Modules/Audio/Kit/DSP.h"

/// g(L) above: the gain of a level in millibels.
double AudioKitMillibelGain(double millibels);

const FMOD_DSP_DESCRIPTION& GetAudioKitSfxReverbDescription();
