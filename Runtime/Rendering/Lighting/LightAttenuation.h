#pragma once
// The falloff of a light over its range that the attenuation lookup texture holds.

/// The light's strength at `t` (the squared distance over the squared range): 1 / (1 + 25t),
/// faded linearly to 0 between t = 0.64 and 1, and 0 beyond. Any thread.
float LightAttenuation(float t);
