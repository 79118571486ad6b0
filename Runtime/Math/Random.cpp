#include "Runtime/Math/Random.h"

namespace
{
constexpr uint32_t kRandSeedMultiplier = 1812433253u;
// The float nearest 1/8388607: the largest 23-bit value maps exactly to 1.0.
constexpr float kRandFloatScale = 1.0f / 8388607.0f;
constexpr uint32_t kRandomLaneSeedStep = 367u;
} // namespace

void Rand::InitState(uint32_t seed)
{
    m_State.x = seed;
    m_State.y = m_State.x * kRandSeedMultiplier + 1u;
    m_State.z = m_State.y * kRandSeedMultiplier + 1u;
    m_State.w = m_State.z * kRandSeedMultiplier + 1u;
}

uint32_t Rand::Get()
{
    const uint32_t t = m_State.x ^ (m_State.x << 11);
    m_State.x = m_State.y;
    m_State.y = m_State.z;
    m_State.z = m_State.w;
    m_State.w = m_State.w ^ (m_State.w >> 19) ^ t ^ (t >> 8);
    return m_State.w;
}

float Rand::ToFloat(uint32_t value)
{
    return static_cast<float>(value & 0x7FFFFFu) * kRandFloatScale;
}

float Rand::GetFloat()
{
    return ToFloat(Get());
}

void SeedRandom4(Rand4& out, uint32_t seed)
{
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        const Rand r(seed + kRandomLaneSeedStep * lane);
        const RandState state = r.GetState();
        out.x[lane] = state.x;
        out.y[lane] = state.y;
        out.z[lane] = state.z;
        out.w[lane] = state.w;
    }
}

Rand& GetScriptingRand()
{
    // Created on first use so any unit's static initialiser may reach it; the math start-up
    // (MathConstants.cpp) seeds it from the calendar time before main.
    static Rand s_ScriptingRand;
    return s_ScriptingRand;
}
