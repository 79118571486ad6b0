/*
 * Moves stored values toward a target with one per-lane formula and leaves the result in the
 * caller's state, where the next step starts.
 */
#include "Runtime/Animation/StateMachine/ParameterDamping.h"

#include <cmath>

namespace
{
float DampLane(float current, float target, float step, float dampTime)
{
    // The positive damp time keeps the divisor above zero; from 0 toward 10, step 0.1 and damp
    // time 0.3 give 10 * 0.1 / 0.4 = 2.5.
    return dampTime > 0.0f ? current + (target - current) * step / (step + dampTime) : target;
}
}

float DampFloat(FloatDamp& state, float target, float deltaTime)
{
    state.m_Value = DampLane(state.m_Value, target, std::fabs(deltaTime), state.m_DampTime);
    return state.m_Value;
}

BlobFloat4 DampFloat4(Float4Damp& state, const BlobFloat4& target, float deltaTime)
{
    const float step = std::fabs(deltaTime);
    state.m_Value.x = DampLane(state.m_Value.x, target.x, step, state.m_DampTime);
    state.m_Value.y = DampLane(state.m_Value.y, target.y, step, state.m_DampTime);
    state.m_Value.z = DampLane(state.m_Value.z, target.z, step, state.m_DampTime);
    state.m_Value.w = DampLane(state.m_Value.w, target.w, step, state.m_DampTime);
    return state.m_Value;
}
