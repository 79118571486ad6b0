#pragma once
// What a light's falloff (its 13 samples and the shared table they came from) is set to. The
// tables come from the light manager; without one the reference stays as it is. Main thread.
#include <cstdint>

struct LightFalloff;

/// Puts the default table in place of the current one (the samples stay as they are).
void SetLightFalloffToDefault(LightFalloff& falloff);
/// The default first, then the 13 `samples` and the manager's shared table of them.
void SetLightFalloffFromSamples(LightFalloff& falloff, const float* samples);
/// Count 0: the default; count 13: SetLightFalloffFromSamples; any other count changes nothing
/// and answers false.
bool SetLightFalloffTable(LightFalloff& falloff, const float* samples, int32_t count);
