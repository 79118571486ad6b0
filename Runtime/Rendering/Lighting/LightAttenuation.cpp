#include "Runtime/Rendering/Lighting/LightAttenuation.h"

namespace
{
// The float just above 0.64, where the fade to 0 starts, and the length of the fade.
constexpr float kAttenuationFadeStart = 0.64000005f;
constexpr float kAttenuationFadeLength = 0.35999995f;
} // namespace

float LightAttenuation(float t)
{
    const float inverse = 1.0f / (25.0f * t + 1.0f);
    if (t < kAttenuationFadeStart)
        return inverse;
    if (t > 1.0f)
        return 0.0f;
    return inverse * (1.0f - (t - kAttenuationFadeStart) / kAttenuationFadeLength);
}
