#pragma once
// One sample of a PCM format as the kit stores it (little-endian) and as a float: integers are
// full scale at ±1 (a sample s of n bits is s / 2^(n-1)). Any thread.
#include <cstdint>

#include "Modules/Audio/Kit/AudioKitTypes.h"

namespace FMOD
{
/// The bytes of one sample of PCM8, PCM16, PCM24, PCM32 or float; 0 for any other format.
int AudioKitBytesPerSample(FMOD_SOUND_FORMAT format);
float AudioKitSampleToFloat(const uint8_t* data, FMOD_SOUND_FORMAT format);
/// The float times full scale, truncated toward zero and saturated to the sample's range (1.0
/// would otherwise wrap to the most negative sample); not-a-number is 0. Float is copied.
void AudioKitFloatToSample(float value, FMOD_SOUND_FORMAT format, uint8_t* data);
}
