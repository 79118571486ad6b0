/*
 * Walks the sub-emitter lists below a system for the longest life a particle chain can have, then
 * works out where on the timeline a run up to a given time has to begin. The chain lifetime comes
 * first: ComputeSimulationStart takes it as an argument, steps back that far from the end, adds
 * whole cycles to a negative start and replays the emission alone to seed the accumulator. No
 * particles are made here; the results are the state's time and accumulator and the span to
 * simulate.
 */
#include "Runtime/Particles/System/ParticlePrewarm.h"

#include <cmath>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Particles/Modules/ParticleSystemModules.h"
#include "Runtime/Particles/System/ParticleSystemReadOnlyState.h"
#include "Runtime/Particles/System/ParticleSystemState.h"

namespace
{
constexpr float kPrewarmEndTolerance = 0.0001f;
constexpr const char* kPrewarmPrecisionMessage =
    "Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.";

// One system on the walk's current path down the chain.
struct ChainPathNode
{
    int32_t instanceID;
    const ChainPathNode* parent;
};

bool IsOnPath(const ChainPathNode* path, int32_t instanceID)
{
    for (; path != nullptr; path = path->parent)
    {
        if (path->instanceID == instanceID)
            return true;
    }
    return false;
}

float ChainLifetime(const ChainPathNode& node, const ParticleSystemModules& modules, float time,
    ParticleSubEmitterLookup lookup, void* userData)
{
    float longest = 0.0f;
    const dynamic_array<ParticleSubEmitterEntry>& entries = modules.sub.subEmitters;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const int32_t emitter = entries[i].emitter;
        if (emitter == 0 || emitter == node.instanceID)
            continue;
        const ParticleSubEmitterTarget target = lookup(emitter, userData);
        if (target.modules == nullptr)
            continue;
        if (IsOnPath(node.parent, emitter))
        {
            ReportSubEmitterLoop(target.name, emitter);
            continue;
        }
        const float u = time + target.modules->initial.startLifetime.GetValueRange().maximum;
        // Each node lives in its caller's stack frame and links upward, so the path needs no
        // storage of its own. With `time` 5, a child of at most 2 and a grandchild of at most 1, u
        // is 7, the recursion returns 8 and 8 wins.
        const ChainPathNode child{emitter, &node};
        const float below = ChainLifetime(child, *target.modules, u, lookup, userData);
        const float chain = below > u ? below : u;
        longest = chain > longest ? chain : longest;
    }
    return longest;
}
} // namespace

float GetSubEmitterChainLifetime(int32_t instanceID, const ParticleSystemModules& modules, float time,
    ParticleSubEmitterLookup lookup, void* userData)
{
    const ChainPathNode root{instanceID, nullptr};
    return ChainLifetime(root, modules, time, lookup, userData);
}

bool ComputeSimulationStart(const ParticleSystemReadOnlyState& settings, ParticleSystemState& state,
    const ParticleSystemModules& modules, int32_t instanceID, float fixedStep, float until, float chainLifetime,
    float& span)
{
    span = 0.0f;
    const float dt = fixedStep;
    const float duration = settings.lengthInSec;
    const float maxLifetime = modules.initial.startLifetime.GetValueRange().maximum;
    // A step that does not move time forward would never reach the end.
    if (!(dt > 0.0f) || !(duration > 0.0f))
        return false;
    if (!settings.looping && until > duration + maxLifetime)
        return false;
    float lifetime = maxLifetime;
    if (modules.sub.GetEnabled() && chainLifetime > lifetime)
        lifetime = chainLifetime;

    const float remainder = std::fmod(until, dt);
    span = lifetime + remainder;
    float start = until - lifetime - remainder;
    if (!settings.prewarm)
    {
        start = start > 0.0f ? start : 0.0f;
        span = span < until ? span : until;
    }
    span /= settings.simulationSpeed > 0.001f ? settings.simulationSpeed : 0.001f;

    float end;
    float sign;
    if (start < 0.0f)
    {
        // With until 0, lifetime 3 and duration 5, start is -3: one cycle is added, start becomes
        // 2 and end 3 + 2 = 5, the cycle boundary.
        const float cycles = std::ceil(-start / duration);
        end = -start;
        sign = -1.0f;
        start += cycles * duration;
    }
    else
    {
        end = start;
        sign = 1.0f;
    }
    state.time = std::fmod(start, duration);
    end += start;

    ParticleEmissionState emission;
    emission.random.InitState(settings.randomSeed);
    // The emission loop below ends only if t1 grows. Near 1000000 neighbouring floats lie 0.0625
    // apart, so adding 0.02 changes nothing; the negated comparisons also catch NaN.
    if (!(start + dt > start) || !(end + dt > end))
    {
        ReportLogEntry(kPrewarmPrecisionMessage, 0, "", 0, kLogModeError, instanceID);
        span = 0.0f;
        return false;
    }
    if (end > start + kPrewarmEndTolerance)
    {
        float t0 = start;
        float t1 = start + dt;
        for (;;)
        {
            if (modules.emission.GetEnabled())
            {
                uint64_t rateCount = 0;
                modules.emission.EmitOverTime(emission, rateCount, std::fmod(t0, duration), std::fmod(t1, duration), duration);
            }
            if (end <= t1 + kPrewarmEndTolerance)
                break;
            t0 = t1;
            t1 += dt;
        }
    }
    // For a start before zero the complement is stored: a leftover of 0.25 from here to the
    // boundary gives about 0.75, so the same emission brings the sum to a whole number there.
    state.emissionState.accumulator = (sign > 0.0f ? emission.accumulator : 1.0f - emission.accumulator) + kPrewarmEndTolerance;
    return true;
}
