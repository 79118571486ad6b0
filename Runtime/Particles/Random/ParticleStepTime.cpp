#include "Runtime/Particles/Random/ParticleStepTime.h"

#include <cmath>

#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The step of a world that is not playing, and the settings' defaults when no time manager is loaded.
constexpr float kParticleIdleFixedStep = 0.02f;
constexpr float kParticleDefaultMaximumStep = 0.03f;
} // namespace

float GetParticleStepTime(bool fixedStep, bool unscaledTime, float deltaTime)
{
    const TimeManager* time = GetTimeManager();
    if (fixedStep)
    {
        if (!IsWorldPlaying() || time == nullptr)
            return kParticleIdleFixedStep;
        return unscaledTime ? time->GetFixedUnscaledDeltaTime() : time->GetFixedDeltaTime();
    }
    const float maximum = time != nullptr ? time->GetMaximumParticleDeltaTime() : kParticleDefaultMaximumStep;
    if (!(deltaTime > maximum))
        return deltaTime;
    // Single precision on purpose: a quotient just above a whole number (0.09 / 0.03) is one more
    // step, and every run must cut a frame the same way.
    const float steps = std::ceil(deltaTime / maximum);
    return deltaTime / steps;
}
